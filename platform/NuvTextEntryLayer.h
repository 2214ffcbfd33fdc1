#pragma once
// The layer of text-entry boxes over the game's view (the platform's text
// fields and the views that sit with them). It knows the root view's frame
// and content scale, makes boxes and touch blockers, keeps the ones on the
// view, hands the keyboard to one box at a time and measures texts in the
// boxes' fonts.
//
//     NuvTextEntryLayer* layer = NuvTextEntryLayer::Get();   // the SDL layer unless a test installed one
//     float w = 0, h = 0;
//     layer->GetViewFrameSize(w, h);
//     NuvTextEntryField* field = layer->CreateField();
//
// View frame: the window's width and height in points, the axes of the
// view's contents, in which the frames of boxes and blockers are given too.
// Main thread only.

#include "NuvMath.h"
#include "NuvTextEntryBlocker.h"
#include "NuvTextEntryField.h"
#include "NuvVector.h"

class NuvTextEntryLayer {
public:
    NuvTextEntryLayer() = default;
    // Boxes and blockers still on the view are forgotten (they stay owned by
    // whoever created them and must not outlive the layer).
    virtual ~NuvTextEntryLayer();
    NuvTextEntryLayer(const NuvTextEntryLayer&) = delete;
    NuvTextEntryLayer& operator=(const NuvTextEntryLayer&) = delete;

    // The installed layer, else the process's SDL layer.
    static NuvTextEntryLayer* Get();
    // Installs a layer (borrowed; tests install fakes); null restores the SDL one.
    static void Install(NuvTextEntryLayer* layer);

    // ---- view --------------------------------------------------------------
    virtual void GetViewFrameSize(float& width, float& height) const = 0;
    // Drawable pixels per view point.
    virtual float GetContentScale() const = 0;
    // The size a one-line text takes in a box's font: a fixed metric, every
    // character (code point) kFontAdvance of the size wide, lines
    // kFontLineHeight of the size high.
    static constexpr float kFontAdvance = 0.6f;
    static constexpr float kFontLineHeight = 1.25f;
    virtual NuvVector2 MeasureText(const char* text, const NuvString& fontName, float size) const;

    // ---- views on the layer ---------------------------------------------------
    // New objects of this layer; the caller deletes them.
    virtual NuvTextEntryField* CreateField();
    NuvTextEntryBlocker* CreateBlocker(const NuvTextEntryRect& frame, const NuvColour& colour);

    const NuvVector<NuvTextEntryField*>& GetFields() const { return m_fields; }
    const NuvVector<NuvTextEntryBlocker*>& GetBlockers() const { return m_blockers; }
    NuvTextEntryField* GetFirstResponder() const { return m_firstResponder; }
    // Whether a touch at the point (view points) lands on a blocker or a shown box.
    bool CatchesPoint(float x, float y) const;

    // ---- called by fields and blockers ------------------------------------------
    void Attach(NuvTextEntryField* field);
    void Detach(NuvTextEntryField* field);
    void Attach(NuvTextEntryBlocker* blocker);
    void Detach(NuvTextEntryBlocker* blocker);
    // Makes the field first responder (the previous one resigns first).
    void SetFirstResponder(NuvTextEntryField* field);
    void ClearFirstResponder(NuvTextEntryField* field);

protected:
    // The keyboard comes up for a field / goes away.
    virtual void ShowKeyboard(NuvTextEntryField* field) { (void)field; }
    virtual void HideKeyboard() {}

private:
    NuvVector<NuvTextEntryField*> m_fields;
    NuvVector<NuvTextEntryBlocker*> m_blockers;
    NuvTextEntryField* m_firstResponder = nullptr;
};
