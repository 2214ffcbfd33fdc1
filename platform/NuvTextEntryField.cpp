#include "NuvTextEntryField.h"

#include <cstring>

#include "INuvTextEntryDelegate.h"
#include "NuvTextEntryLayer.h"

NuvTextEntryField::~NuvTextEntryField() {
    // Gone without a word to the delegate: whoever deletes the field is the
    // one that would be told.
    if (m_layer && m_onView) {
        m_layer->ClearFirstResponder(this);
        m_layer->Detach(this);
    }
}

void NuvTextEntryField::AddToView() {
    if (m_onView || !m_layer) return;
    m_onView = true;
    m_layer->Attach(this);
}

void NuvTextEntryField::RemoveFromView() {
    if (!m_onView) return;
    ResignFirstResponder();
    m_onView = false;
    m_layer->Detach(this);
}

bool NuvTextEntryField::BecomeFirstResponder() {
    if (!m_onView) return false;
    m_layer->SetFirstResponder(this);
    return true;
}

void NuvTextEntryField::ResignFirstResponder() {
    if (!IsFirstResponder()) return;
    INuvTextEntryDelegate* delegate = m_delegate;
    m_layer->ClearFirstResponder(this);
    // The delegate may delete the field: nothing of it is touched afterwards.
    if (delegate) delegate->DidEndEditing(this);
}

bool NuvTextEntryField::IsFirstResponder() const {
    return m_layer && m_layer->GetFirstResponder() == this;
}

void NuvTextEntryField::ReplaceCharacters(size_t start, size_t length, const char* replacement) {
    if (!replacement) replacement = "";
    if (start > m_text.size()) start = m_text.size();
    if (length > m_text.size() - start) length = m_text.size() - start;
    if (m_delegate && !m_delegate->ShouldChangeCharacters(this, start, length, replacement)) return;
    SetText(Replaced(m_text, start, length, replacement));
}

NuvString NuvTextEntryField::Replaced(const NuvString& text, size_t start, size_t length,
                                      const char* replacement) {
    if (start > text.size()) start = text.size();
    if (length > text.size() - start) length = text.size() - start;
    NuvString changed(text, 0, start);
    changed.append(replacement ? replacement : "");
    changed.append(text.c_str() + start + length);
    return changed;
}

void NuvTextEntryField::InsertText(const char* text) {
    ReplaceCharacters(m_text.size(), 0, text);
}

void NuvTextEntryField::DeleteBackward() {
    if (m_text.empty()) return;
    size_t start = m_text.size() - 1;
    // Back over continuation bytes to the first byte of the character.
    while (start > 0 && (static_cast<unsigned char>(m_text[start]) & 0xC0u) == 0x80u) --start;
    ReplaceCharacters(start, m_text.size() - start, "");
}

void NuvTextEntryField::Return() {
    // The delegate may end editing and delete the field.
    if (m_delegate) m_delegate->ShouldReturn(this);
}
