#include "NuvUIEditableTextFieldImp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "NuvFont.h"
#include "NuvTextEntryLayer.h"
#include "NuvUIEditableTextField.h"
#include "NuvUIEditableTextFieldDelegate.h"
#include "NuvUITextEntryOverlay.h"
#include "NuvUTF8.h"

namespace {
// Blocker alpha behind a box at its fixed place, and behind a box in place.
constexpr float kBlockerAlpha = 0.6f;
constexpr float kBlockerAlphaInPlace = 0.0f;
constexpr float kBoxAlpha = 0.35f;
// The box is never wider than this share of the view frame's width.
constexpr float kMaxBoxWidthShare = 0.8f;
}  // namespace

NuvUIEditableTextFieldImp::~NuvUIEditableTextFieldImp() {
    StopEditing();
    delete m_delegate;
    delete m_overlay;
}

void NuvUIEditableTextFieldImp::StartEditing() {
    if (m_editing) return;
    m_editing = true;
    m_caretClock = 0.0f;
    NuvTextEntryLayer* layer = NuvTextEntryLayer::Get();
    float viewWidth = 0.0f, viewHeight = 0.0f;
    layer->GetViewFrameSize(viewWidth, viewHeight);

    if (m_backgroundBlockerEnabled) {
        // Over the whole view: the window's frame is in the contents' own axes.
        const float alpha = m_node->GetEditInPlace() ? kBlockerAlphaInPlace : kBlockerAlpha;
        m_blocker = layer->CreateBlocker({0.0f, 0.0f, viewWidth, viewHeight}, {0.0f, 0.0f, 0.0f, alpha});
        m_blocker->AddToView();
    }

    const NuvString& startText = m_node->GetDisplayText();
    m_textField = layer->CreateField();
    m_textField->SetText(startText);
    m_textField->SetTextColour(m_node->GetColour());
    m_textField->SetBackgroundColour({0.0f, 0.0f, 0.0f, kBoxAlpha});
    m_textField->SetFont(kFontName, kFontSize);
    PlaceTextField(viewWidth, viewHeight);

    m_textField->SetAutocorrectionType(NuvTextEntryField::AUTOCORRECTION_NO);
    m_textField->SetReturnKeyType(NuvTextEntryField::RETURN_KEY_DONE);
    m_textField->SetBorderStyle(NuvTextEntryField::BORDER_ROUNDED_RECT);
    m_textField->SetKeyboardType(NuvTextEntryField::KEYBOARD_DEFAULT);
    // Exact and case-sensitive.
    const NuvString& kind = m_node->GetKeyboardType();
    if (std::strcmp(kind.c_str(), "EMAIL") == 0)
        m_textField->SetKeyboardType(NuvTextEntryField::KEYBOARD_EMAIL);
    else if (std::strcmp(kind.c_str(), "PHONE") == 0)
        m_textField->SetKeyboardType(NuvTextEntryField::KEYBOARD_NAME_PHONE_PAD);

    delete m_delegate;
    m_delegate = new NuvUIEditableTextFieldDelegate(this, startText);
    m_textField->SetDelegate(m_delegate);
    m_textField->AddToView();
    m_textField->BecomeFirstResponder();
}

void NuvUIEditableTextFieldImp::PlaceTextField(float viewWidth, float viewHeight) {
    NuvTextEntryLayer* layer = NuvTextEntryLayer::Get();
    if (m_node->GetEditInPlace()) {
        // Exactly over the node, hidden: the node shows the text as it is typed.
        const NuvMatrix4& world = m_node->GetWorldTransform();
        NuvVector3 p0, p1;
        NuvMatrix4::TransformPoint(p0, world, {0.0f, 0.0f, 0.0f});
        NuvMatrix4::TransformPoint(p1, world, m_node->GetDimensions());
        const float scale = layer->GetContentScale();
        const float k = scale > 0.0f ? 1.0f / scale : 1.0f;
        m_textField->SetFrame({p0.x * k, p0.y * k, (p1.x - p0.x) * k, (p1.y - p0.y) * k});
        m_textField->SetHidden(true);
        return;
    }
    // Half-way across the view and three tenths down it.
    const float centreX = 0.5f * viewWidth, centreY = 0.3f * viewHeight;
    NuvVector2 size = layer->MeasureText(kSizingText, kFontName, kFontSize);
    if (size.x > kMaxBoxWidthShare * viewWidth) size.x = kMaxBoxWidthShare * viewWidth;
    m_textField->SetFrame({centreX - size.x / 2.0f, centreY - size.y / 2.0f, size.x, size.y});
}

void NuvUIEditableTextFieldImp::StopEditing() {
    if (!m_editing) return;
    m_editing = false;
    // Taken off the editor first, so that a handler that starts editing again
    // gets a box of its own.
    NuvTextEntryField* field = m_textField;
    NuvTextEntryBlocker* blocker = m_blocker;
    m_textField = nullptr;
    m_blocker = nullptr;
    if (!m_node->GetEditInPlace()) m_node->SetText(field->GetText());
    if (INuvUIEventHandler* handler = m_node->GetEventHandler()) handler->OnTextChanged(m_node, nullptr);
    // The end of editing it would report finds editing stopped: it is not asked.
    field->SetDelegate(nullptr);
    field->ResignFirstResponder();
    field->RemoveFromView();
    delete field;
    if (blocker) {
        blocker->RemoveFromView();
        delete blocker;
    }
    delete m_overlay;
    m_overlay = nullptr;
}

void NuvUIEditableTextFieldImp::Draw(NuvUIDrawArguments& arguments) {
    if (!m_editing || !m_textField) return;
    if (!m_overlay) m_overlay = new NuvUITextEntryOverlay();
    if (m_textField->IsHidden()) {
        if (m_node->GetEditInPlace() && IsCaretOn()) DrawCaretInPlace(arguments);
        return;
    }
    m_overlay->Draw(m_blocker, *m_textField, m_node->GetFont(), NuvTextEntryLayer::Get()->GetContentScale(),
                    IsCaretOn(), arguments);
}

void NuvUIEditableTextFieldImp::Tick(float seconds) {
    if (m_editing && seconds > 0.0f)
        m_caretClock = std::fmod(m_caretClock + seconds, 2.0f * kCaretBlinkSeconds);
}

bool NuvUIEditableTextFieldImp::IsCaretOn() const {
    return m_editing && m_caretClock < kCaretBlinkSeconds;
}

void NuvUIEditableTextFieldImp::DrawCaretInPlace(NuvUIDrawArguments& arguments) {
    if (!m_node->IsVisible() || !m_node->GetFont()) return;
    // Where the node's line ends, in the node's space: after the laid-out
    // glyphs, or at the justification point of an empty line.
    const float frame = m_node->GetDimensions().x;
    const NuvUITypes::TextHorizontalJustification justification = m_node->GetHorizontalJustification();
    float pivot = 0.0f;
    if (justification == NuvUITypes::NUV_TEXT_HORI_JUSTIFY_CENTER)
        pivot = frame * 0.5f;
    else if (justification == NuvUITypes::NUV_TEXT_HORI_JUSTIFY_RIGHT)
        pivot = frame;
    float end = pivot;
    if (!m_node->GetDisplayText().empty()) {
        const NuvTextLayout& layout = m_node->GetLayout();
        end = layout.origin.x + layout.width;
    }
    const float height = m_node->GetTextHeight();
    const NuvMatrix4& world = m_node->GetWorldTransform();
    NuvVector3 top, bottom;
    NuvMatrix4::TransformPoint(top, world, {end, 0.0f, 0.0f});
    NuvMatrix4::TransformPoint(bottom, world, {end, height, 0.0f});
    m_overlay->DrawCaret(top, bottom.y - top.y, m_node->GetFinalColour(), arguments);
}

bool NuvUIEditableTextFieldImp::ShouldChangeCharacters(size_t start, size_t length, const char* replacement) {
    if (!m_textField) return false;
    const NuvString before = m_textField->GetText();
    const NuvString candidate = NuvTextEntryField::Replaced(before, start, length, replacement);

    // Compared as unsigned: a negative limit lets any length through.
    const bool fits = (uint32_t)candidate.size() <= (uint32_t)m_node->GetMaxCharacters();
    const NuvString& taken = fits && CanDisplayText(candidate) ? candidate : before;
    m_caretClock = 0.0f;
    m_node->SetText(taken);
    // The node's handler may have stopped editing.
    if (m_textField) m_textField->SetText(taken);
    return false;
}

bool NuvUIEditableTextFieldImp::CanDisplayText(const NuvString& text) const {
    if (text.empty()) return true;
    NuvFont* font = m_node->GetFont();
    if (!font || font->GetPageCount() <= 0) return false;
    // The whole last character, however many bytes its UTF-8 form takes.
    const int length = (int)text.size();
    int start = length - 1;
    while (start > 0 && ((unsigned char)text[(size_t)start] & 0xC0u) == 0x80u) --start;
    int next = length;
    const uint32_t code = NuvUTF8DecodeAt(text.c_str(), length, start, next);
    if (code == 0 || next != length) return false;
    for (int page = 0; page < font->GetPageCount(); ++page)
        if (font->FindGlyph(code, (uint32_t)page)) return true;
    return false;
}
