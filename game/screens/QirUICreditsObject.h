#pragma once
// The credits: a list of styled text lines from a credits data resource that
// scrolls upwards through the text window so that the whole list passes in
// "display_time" seconds at speed 1. Up and down actions change the speed in
// steps of 0.5 between -5 and 5 (negative scrolls back down and brings earlier
// lines back at the top). When the last line has left, the windows get the
// system event {"system_event" = "credits_end"}, once per reset.
//
//     <QirUICreditsObject><name>credits</name>
//         <starting_position>0,520,0</starting_position>
//         <text_top>0,0,0</text_top><text_bottom>0,640,0</text_bottom>
//         <display_time>45</display_time><data_resource>credits</data_resource>
//     </QirUICreditsObject>
//     credits:ResetCreditsDisplay()   -- from the window's script
//
// Sixty text lines are pooled and recycled, so the list may be far longer
// than the screen. A line's place is its text offset below the node's top (y)
// and beside its anchor (x), in units of the line's scale. The text window
// (text_top to text_bottom) is the parent's: a drag that moves the node (the
// credits window's pane) moves the lines through it, and a drag down brings
// back the lines before the first. The node's per-frame Update comes
// from the window system's node updater. Main thread only.
//
// Credits data (little-endian): int32 offset of the entry table (0: none),
// int32 entry count, then 40-byte entries whose string fields are int32
// offsets relative to the field itself (0: none) to NUL-terminated texts:
//   0 text, 4 font resource, 8 colour "r,g,b,a", 12 float scale,
//   16 anchor "x,y,z", 20 draw point "x,y,z", 24 float gap before,
//   28 float gap after, 32..39 unused.
// Every offset is checked against the buffer; an entry that points outside
// it, or at a text without its NUL inside it, is left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NuvMath.h"
#include "NuvString.h"
#include "NuvUINode.h"

class NuvTypeRegistry;
class NuvUITextLine;
class QirWindowSystem;

struct QirCreditsEntry {
    static constexpr size_t kSize = 40;

    bool hasText = false;
    std::string text;
    std::string font;
    std::string colour;
    float scale = 1.0f;
    std::string anchor;
    std::string drawPoint;
    float gapBefore = 0.0f;
    float gapAfter = 0.0f;
};

// The entries of a credits data buffer; false when the header itself is
// unreadable (shorter than 8 bytes, a table or count outside the buffer).
// A table that runs past the end keeps the entries that fit.
bool ParseCreditsData(const uint8_t* data, size_t size, std::vector<QirCreditsEntry>& entries);

class QirUICreditsObject : public NuvUINode {
    NUV_RUNTIME_TYPE(QirUICreditsObject, NuvUINode)
public:
    static constexpr int kPoolSize = 60;
    // Added to the list's height: the distance the list travels in display time.
    static constexpr float kScrollExtra = 480.0f;
    static constexpr float kSpeedStep = 0.5f;
    static constexpr float kSpeedLimit = 5.0f;

    QirUICreditsObject();
    ~QirUICreditsObject() override;

    // The class, its attributes and "ResetCreditsDisplay" (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);
    // The class and its instancer in the window system's UI factory: what the
    // application hands to SetCreditsClassRegistrar.
    static void Register(QirWindowSystem* windowSystem, NuvTypeRegistry* registry);

    void Update(const NuvTimeStep& step) override;
    void PrepareForRender() override;
    bool ProcessActions(const NuvUIActionList& actions) override;

    void ResetCreditsDisplay();

    // Finds the named memory resource and reads its entries; a missing
    // resource keeps the previous entries.
    void SetDataResource(const NuvString& name);
    const NuvString& GetDataResource() const { return m_dataResource; }
    // The same from a buffer (tests, tools).
    void SetData(const uint8_t* data, size_t size);

    void SetStartingPosition(const NuvVector3& p) { m_startingPosition = p; }
    void SetTextTop(const NuvVector3& p) { m_textTop = p; }
    void SetTextBottom(const NuvVector3& p) { m_textBottom = p; }
    void SetDisplayTime(float seconds) { m_displayTime = seconds; }

    int GetEntryCount() const { return int(m_entries.size()); }
    float GetScrollRate() const { return m_scrollRate; }
    float GetSpeedFactor() const { return m_speedFactor; }
    bool IsFinished() const { return m_finished; }
    const std::vector<NuvUITextLine*>& GetActiveLines() const { return m_active; }
    int GetFirstIndex() const { return m_firstIndex; }
    int GetNextIndex() const { return m_nextIndex; }
    // A line's place in pixels is its text offset times its units: the
    // line's own scale (the offset is drawn scaled with the text).
    static NuvVector3 LineUnits(const NuvUITextLine* line);
    static NuvVector3 LinePosition(const NuvUITextLine* line);
    static void SetLinePosition(NuvUITextLine* line, const NuvVector3& position);
    // Top of a line and its height, in pixels.
    static float LineTop(const NuvUITextLine* line);
    static float LineHeight(NuvUITextLine* line);

private:
    NuvUITextLine* TakeFreeLine();
    void FreeLine(NuvUITextLine* line);
    void ApplyEntryStyle(NuvUITextLine* line, int index);
    void PlaceLine(int index, bool append);
    void SendEnd();

    NuvVector3 m_startingPosition;
    NuvVector3 m_finalPosition;
    NuvVector3 m_textTop;
    NuvVector3 m_textBottom;
    float m_displayTime = 60.0f;
    NuvString m_dataResource;

    NuvUITextLine* m_pool[kPoolSize] = {};
    bool m_free[kPoolSize] = {};
    std::vector<NuvUITextLine*> m_active;
    int m_nextIndex = 0;
    int m_firstIndex = -1;
    std::vector<QirCreditsEntry> m_entries;
    float m_scrollRate = 0.0f;
    float m_speedFactor = 1.0f;
    bool m_moved = false;
    bool m_finished = false;
};
