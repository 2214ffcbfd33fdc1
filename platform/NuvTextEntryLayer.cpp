/*
 * Keeps the fields and blockers on view, the field that holds the keyboard, and the layer in use.
 * Fields and blockers attach and detach themselves, and CatchesPoint searches both lists for a
 * touch. The lists hold borrowed pointers, so an item must detach before it is deleted.
 */
#include "NuvTextEntryLayer.h"

#include <cstring>

#include "NuvSDLTextEntryLayer.h"
#include "NuvUTF8.h"

namespace {
NuvTextEntryLayer* s_installed = nullptr;

// Returns right after erasing, since erase invalidates the iterator; an item that is not listed
// changes nothing.
template <class T>
void Remove(NuvVector<T*>& list, T* item) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == item) {
            list.erase(it);
            return;
        }
    }
}
}  // namespace

NuvTextEntryLayer::~NuvTextEntryLayer() {
    // Destroying a layer that is not the installed one leaves the installed one in place.
    if (s_installed == this) s_installed = nullptr;
}

NuvTextEntryLayer* NuvTextEntryLayer::Get() {
    return s_installed ? s_installed : NuvSDLTextEntryLayer::Get();
}

void NuvTextEntryLayer::Install(NuvTextEntryLayer* layer) {
    s_installed = layer;
}

NuvVector2 NuvTextEntryLayer::MeasureText(const char* text, const NuvString& fontName, float size) const {
    (void)fontName;
    if (!text) text = "";
    const int length = (int)std::strlen(text);
    int characters = 0;
    for (int at = 0; at < length; ++characters) {
        int next = length;
        NuvUTF8DecodeAt(text, length, at, next);
        // Moves on by at least one byte, so the loop ends even if decoding makes no progress.
        at = next > at ? next : at + 1;
    }
    // Width counts characters, not bytes: "Ada" at size 10 is 30 * kFontAdvance wide. Empty text
    // has no width but keeps one line's height.
    return {(float)characters * size * kFontAdvance, size * kFontLineHeight};
}

NuvTextEntryField* NuvTextEntryLayer::CreateField() {
    return new NuvTextEntryField(this);
}

NuvTextEntryBlocker* NuvTextEntryLayer::CreateBlocker(const NuvTextEntryRect& frame,
                                                      const NuvColour& colour) {
    return new NuvTextEntryBlocker(this, frame, colour);
}

bool NuvTextEntryLayer::CatchesPoint(float x, float y) const {
    for (const NuvTextEntryBlocker* blocker : m_blockers)
        if (blocker->GetFrame().Contains(x, y)) return true;
    for (const NuvTextEntryField* field : m_fields)
        if (!field->IsHidden() && field->GetFrame().Contains(x, y)) return true;
    return false;
}

void NuvTextEntryLayer::Attach(NuvTextEntryField* field) {
    m_fields.push_back(field);
}

void NuvTextEntryLayer::Detach(NuvTextEntryField* field) {
    Remove(m_fields, field);
}

void NuvTextEntryLayer::Attach(NuvTextEntryBlocker* blocker) {
    m_blockers.push_back(blocker);
}

void NuvTextEntryLayer::Detach(NuvTextEntryBlocker* blocker) {
    Remove(m_blockers, blocker);
}

void NuvTextEntryLayer::SetFirstResponder(NuvTextEntryField* field) {
    if (m_firstResponder == field) return;
    // The old field gives up the keyboard and its delegate hears DidEndEditing before the new
    // field takes over.
    if (m_firstResponder) m_firstResponder->ResignFirstResponder();
    m_firstResponder = field;
    if (field) ShowKeyboard(field);
}

void NuvTextEntryLayer::ClearFirstResponder(NuvTextEntryField* field) {
    // A field that does not hold the keyboard cannot hide it from the one that does.
    if (!field || m_firstResponder != field) return;
    m_firstResponder = nullptr;
    HideKeyboard();
}
