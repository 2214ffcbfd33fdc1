#pragma once
// The application's loader of resource-set files: reads a file into a set,
// optionally loads it, and finishes the fonts created meanwhile.

#include "NuvString.h"
#include "NuvVector.h"

class NuvFontResource;

class QirResourceSetLoader {
public:
    QirResourceSetLoader() = default;
    QirResourceSetLoader(const QirResourceSetLoader&) = delete;
    QirResourceSetLoader& operator=(const QirResourceSetLoader&) = delete;

    // Reads the set file (the set on heap, the reader on streamerHeap); with
    // addReference 1 loads the set and flushes pending fonts. Returns the
    // set's name, or the empty text when the file yields no set.
    NuvString Load(int heap, int streamerHeap, const char* path, int addReference);
    // Drops one reference of the named resource of the global set, if any.
    void Unload(const char* name);
    // Unload, only when the set exists and holds a reference: a set read for
    // piecewise loading has none until its loading node has finished it.
    void UnloadIfReferenced(const char* name);
    // Scales the pending fonts that are loaded by the application's reference
    // factors (1 without an application) and empties the list.
    void FlushPendingFonts();
    void AddPendingFont(NuvFontResource* font);
    // Scales one pending font (a font whose set went away is skipped); the
    // font resource instancer of the UI layer hands it over. Without one the
    // flush only empties the list.
    using FontScaler = void (*)(NuvFontResource* font, float x, float y);
    static void SetFontScaler(FontScaler scaler);
    int GetPendingFontCount() const { return (int)m_pendingFonts.size(); }

private:
    NuvVector<NuvFontResource*> m_pendingFonts;
};
