#pragma once
// A one-line text that scrolls horizontally while it is on the focus chain
// (or always, with "scroll_always"), pausing "scroll_delay" seconds at its
// start and turning points. At rest the text is truncated with an ellipsis;
// while it scrolls both are off.
//
//     <QirUIScrollingTextLine><scroll_style>BOUNCE</scroll_style>
//       <scroll_speed>100</scroll_speed><scroll_delay>0.1</scroll_delay> ...
//
// Styles: BOUNCE swings a wider text between its two ends; TICKER_TAPE runs
// the text out to the left and in again from the right (also when it fits);
// TICKER_TAPE_CONTINUOUS runs a wider text out to the left and restarts it;
// LEFT_RESET repeats the text with three blanks between copies and scrolls
// the repetition endlessly. "never_scroll_if_shorter" keeps a text that fits
// still. Speeds are text-offset units per second; Update expects one call per
// frame with the UI's frame time. Unlike a plain text line, a wider text is
// clipped at the node's left and right sides.

#include <cstdint>

#include "NuvString.h"
#include "NuvUITextLine.h"

class NuvTypeRegistry;

class QirUIScrollingTextLine : public NuvUITextLine {
    NUV_RUNTIME_TYPE(QirUIScrollingTextLine, NuvUITextLine)
public:
    enum ScrollStyle : int32_t { BOUNCE = 0, TICKER_TAPE = 1, TICKER_TAPE_CONTINUOUS = 2, LEFT_RESET = 3 };
    static constexpr uint32_t kTypeIdScrollStyle = 1510;
    static const char* const kScrollStyleNames[4];

    QirUIScrollingTextLine();
    ~QirUIScrollingTextLine() override;

    // Registers the enumeration's text serialiser, the class and its
    // attributes (after NuvUITextLine).
    static void RegisterClass(NuvTypeRegistry* registry);

    void Update(const NuvTimeStep& step) override;
    // Losing focus without "scroll_always" resets the scroll and truncates again.
    void OnFocusChanged(bool gained, bool suppress) override;
    void CopyFrom(const NuvUINode& other) override;
    // A different text resets the scroll.
    void SetText(const NuvString& text) override;
    // The node's width when it is above 0 and narrower than the text, else the text's width.
    virtual float GetVisibleWidth();

    // Back to the start position, still, with the pause ahead.
    void ResetScroll();

    float GetScrollSpeed() const { return m_scrollSpeed; }
    void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
    bool GetScrollAlways() const { return m_scrollAlways; }
    void SetScrollAlways(bool on) { m_scrollAlways = on; }
    bool GetNeverScrollIfShorter() const { return m_neverScrollIfShorter; }
    void SetNeverScrollIfShorter(bool on) { m_neverScrollIfShorter = on; }
    ScrollStyle GetScrollStyle() const { return m_scrollStyle; }
    void SetScrollStyle(ScrollStyle style) { m_scrollStyle = style; }
    float GetScrollDelay() const { return m_scrollDelay; }
    void SetScrollDelay(float seconds) { m_scrollDelay = seconds; }

    float GetOffset() const { return m_offset; }
    int32_t GetDirection() const { return m_direction; }
    bool IsStarted() const { return m_started; }
    float GetDelayTimer() const { return m_delayTimer; }

protected:
    // The text is cut at the node's sides while it scrolls through.
    bool KeepsTextAtFrame() const override { return true; }

private:
    // The x of the layout's justification shift.
    float JustificationOffset() const { return GetLayout().lineOffset.x; }
    void Move(float seconds);
    void StepBounce(float seconds);
    void StepTickerTape(float seconds);
    void StepTickerTapeContinuous(float seconds);
    void StepLeftReset(float seconds);

    float m_scrollSpeed = 100.0f;
    bool m_scrollAlways = false;
    bool m_neverScrollIfShorter = false;
    ScrollStyle m_scrollStyle = BOUNCE;
    float m_scrollDelay = 0.1f;
    float m_offset = 0.0f;
    int32_t m_direction = 0;  // -1 text moves left, 0 still, +1 right
    bool m_started = false;
    float m_delayTimer = 0.0f;
    float m_sourceWidth = 0.0f;  // LEFT_RESET: width of the source text
    float m_period = 0.0f;       // LEFT_RESET: width of one repetition
    bool m_justReset = false;
    NuvString m_sourceText;
};
