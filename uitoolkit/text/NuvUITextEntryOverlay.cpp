/*
 * Keeps four child nodes under one root and re-aims them on each call instead of building nodes
 * per frame. Draw places blocker, box and text, syncs the private manager so that the text is laid
 * out, sets the caret from the resulting width, then syncs again and submits. DrawCaret reuses the
 * same tree with the other three nodes hidden. Both write the image opacities after their last
 * sync and before the manager's Draw.
 */
#include "NuvUITextEntryOverlay.h"

#include <algorithm>

#include "GryMaterial.h"
#include "NuvTextEntryBlocker.h"
#include "NuvTextEntryField.h"
#include "NuvUIImage.h"
#include "NuvUIRenderData.h"
#include "NuvUITextLine.h"

namespace {
void Place(NuvUINode* node, const NuvTextEntryRect& frame, float scale) {
    node->SetPosition({frame.x * scale, frame.y * scale, 0.0f});
    node->SetDimensions({frame.width * scale, frame.height * scale, 0.0f});
}

void Paint(NuvUINode* node, const NuvColour& colour) {
    // Alpha goes in through SetAlpha alone, so the colour itself is set opaque.
    node->SetColour({colour.r, colour.g, colour.b, 1.0f});
    node->SetAlpha(colour.a);
}

// Untextured images draw with their material's alpha alone, which UI files
// never change: the rectangles of the overlay set it themselves.
void SetOpacity(NuvUIImage* image, float alpha) {
    const NuvUIImageRenderData* data = image->GetRenderData();
    // An image without render data or a material has nothing to write to and is passed over.
    if (!data || !data->material) return;
    data->material->SetValue(data->material->GetParameterHandle("AlphaMaterialScalar"), &alpha);
}
}  // namespace

NuvUITextEntryOverlay::NuvUITextEntryOverlay()
    : m_manager(0, 8),
      m_root(new NuvUINode()),
      m_blocker(new NuvUIImage()),
      m_box(new NuvUIImage()),
      m_text(new NuvUITextLine()),
      m_caret(new NuvUIImage()) {
    m_root->SetNodeName("TextEntryOverlay");
    m_blocker->SetNodeName("TextEntryBlocker");
    m_box->SetNodeName("TextEntryBox");
    m_text->SetNodeName("TextEntryText");
    m_caret->SetNodeName("TextEntryCaret");
    // Typed text shows as typed, never as a string id.
    m_text->SetTranslationEnabled(false);
    for (NuvUINode* node :
         {(NuvUINode*)m_blocker, (NuvUINode*)m_box, (NuvUINode*)m_text, (NuvUINode*)m_caret}) {
        node->SetRenderLayer(kRenderLayer);
        m_root->AddChild(node);
    }
    m_manager.AddRoot(m_root);
}

NuvUITextEntryOverlay::~NuvUITextEntryOverlay() {
    // The manager owns the root, so the node pointers must not be used after this.
    m_manager.DeleteAllRoots();
}

void NuvUITextEntryOverlay::Draw(const NuvTextEntryBlocker* blocker, const NuvTextEntryField& box,
                                 NuvFont* font, float contentScale, bool caretOn,
                                 const NuvUIDrawArguments& arguments) {
    if (box.IsHidden()) return;
    // An earlier DrawCaret leaves these two hidden.
    m_box->SetVisible(true);
    m_text->SetVisible(true);
    const float scale = contentScale > 0.0f ? contentScale : 1.0f;
    m_blocker->SetVisible(blocker && blocker->GetColour().a > 0.0f);
    if (blocker) {
        Place(m_blocker, blocker->GetFrame(), scale);
        Paint(m_blocker, blocker->GetColour());
    }
    Place(m_box, box.GetFrame(), scale);
    Paint(m_box, box.GetBackgroundColour());
    NuvTextEntryRect inset = box.GetFrame();
    inset.x += kTextInset;
    // A frame 100 wide leaves 84 for the text; at 16 or less the width stops at 0 rather than
    // going negative.
    inset.width = inset.width > kTextInset * 2 ? inset.width - kTextInset * 2 : 0.0f;
    Place(m_text, inset, scale);
    Paint(m_text, box.GetTextColour());
    m_text->SetFont(font);
    if (box.GetText() != m_text->GetText()) m_text->SetText(box.GetText());
    // SetText and SetFont only mark work; the text width read below is current once this pass has
    // laid the line out.
    m_manager.SyncUpdate();
    // After the text, as far as the box shows it.
    const float boxHeight = box.GetFrame().height * scale;
    const float caretHeight = boxHeight * kCaretHeightShare;
    // At scale 2, a frame at x 10 and 100 wide puts the text at pixel 36 with 168 to fill; a text
    // 200 wide therefore gets its caret at 204, not 236.
    const float textEnd = std::min(m_text->GetTextWidth(), inset.width * scale);
    m_caret->SetVisible(caretOn);
    m_caret->SetPosition(
        {inset.x * scale + textEnd, box.GetFrame().y * scale + (boxHeight - caretHeight) * 0.5f, 0.0f});
    m_caret->SetDimensions({kCaretWidth, caretHeight, 0.0f});
    Paint(m_caret, box.GetTextColour());
    m_manager.SyncUpdate();
    if (blocker) SetOpacity(m_blocker, blocker->GetColour().a);
    SetOpacity(m_box, box.GetBackgroundColour().a);
    SetOpacity(m_caret, box.GetTextColour().a);
    m_manager.Draw(arguments.m_drawArgument);
}

void NuvUITextEntryOverlay::DrawCaret(const NuvVector3& top, float height, const NuvColour& colour,
                                      const NuvUIDrawArguments& arguments) {
    for (NuvUINode* node : {(NuvUINode*)m_blocker, (NuvUINode*)m_box, (NuvUINode*)m_text})
        node->SetVisible(false);
    m_caret->SetVisible(true);
    m_caret->SetPosition(top);
    m_caret->SetDimensions({kCaretWidth, height, 0.0f});
    Paint(m_caret, colour);
    m_manager.SyncUpdate();
    SetOpacity(m_caret, colour.a);
    m_manager.Draw(arguments.m_drawArgument);
}
