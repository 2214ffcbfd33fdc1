#pragma once
// Receives what an editable text field's text-entry box reports and passes
// it on to the field's editor (borrowed).

#include "INuvTextEntryDelegate.h"
#include "NuvString.h"

class NuvUIEditableTextFieldImp;

class NuvUIEditableTextFieldDelegate : public INuvTextEntryDelegate {
public:
    // The start text is not kept.
    NuvUIEditableTextFieldDelegate(NuvUIEditableTextFieldImp* editor, const NuvString& startText);

    // The editor's change filter; always false.
    bool ShouldChangeCharacters(NuvTextEntryField* field, size_t start, size_t length,
                                const char* replacement) override;
    // Done: stops editing; true.
    bool ShouldReturn(NuvTextEntryField* field) override;
    // Stops editing (nothing when it already stopped).
    void DidEndEditing(NuvTextEntryField* field) override;

private:
    NuvUIEditableTextFieldImp* m_editingTextNode;
};
