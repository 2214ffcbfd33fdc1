/*
 * Turns the text-entry box's callbacks into calls on the editor, which filters typed changes and
 * closes the box on Done or the end of editing.
 */
#include "NuvUIEditableTextFieldDelegate.h"

#include "NuvUIEditableTextFieldImp.h"

NuvUIEditableTextFieldDelegate::NuvUIEditableTextFieldDelegate(NuvUIEditableTextFieldImp* editor,
                                                               const NuvString&)
    : m_editingTextNode(editor) {}

bool NuvUIEditableTextFieldDelegate::ShouldChangeCharacters(NuvTextEntryField*, size_t start, size_t length,
                                                            const char* replacement) {
    return m_editingTextNode->ShouldChangeCharacters(start, length, replacement);
}

bool NuvUIEditableTextFieldDelegate::ShouldReturn(NuvTextEntryField*) {
    // StopEditing takes this delegate off the box before resigning it, so closing here does not
    // come back through DidEndEditing.
    m_editingTextNode->StopEditing();
    return true;
}

void NuvUIEditableTextFieldDelegate::DidEndEditing(NuvTextEntryField*) {
    m_editingTextNode->StopEditing();
}
