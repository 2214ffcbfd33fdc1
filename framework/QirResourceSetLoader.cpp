/*
 * Reads resource-set files and gives callers the set's name, by which they release it later. A
 * load with a reference ends by scaling the fonts queued through AddPendingFont. The queue belongs
 * to one loader, while the scaler is shared by all of them.
 */
#include "QirResourceSetLoader.h"

#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamFile.h"
#include "NuvStreamerXML.h"
#include "QirApplication.h"

namespace {
QirResourceSetLoader::FontScaler s_fontScaler = nullptr;
}  // namespace

NuvString QirResourceSetLoader::Load(int heap, int streamerHeap, const char* path, int addReference) {
    NuvResourceSet* set = NuvResourceSetResource::ReadSetFile(NuvFilePath(path), path, streamerHeap, heap);
    if (!set) return NuvString();
    NuvString name(set->GetName());
    if (addReference == 1) {
        set->AddReference(0);
        // Comes after AddReference so that fonts queued while the set loads are covered by this
        // same call.
        FlushPendingFonts();
    }
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Resource set %s read from %s (%d resources%s)", name.c_str(),
           path, set->GetCount(), addReference == 1 ? ", loaded" : "");
    return name;
}

void QirResourceSetLoader::Unload(const char* name) {
    if (!name || !name[0]) return;
    NuvResourceBase* resource = NuvResourceSet::FindGlobal(name);
    if (!resource) return;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Resource set %s released", name);
    resource->RemoveReference();
}

void QirResourceSetLoader::UnloadIfReferenced(const char* name) {
    if (!name || !name[0]) return;
    NuvResourceBase* set = NuvResourceSet::FindGlobal(name);
    // The count is tested here because Unload removes a reference without looking at it.
    if (set && set->GetReferenceCount() > 0) Unload(name);
}

void QirResourceSetLoader::FlushPendingFonts() {
    float x = 1.0f, y = 1.0f;
    if (const QirApplication* application = QirApplication::Get()) {
        x = application->m_parameters.m_referenceFactorX;
        y = application->m_parameters.m_referenceFactorY;
    }
    if (s_fontScaler) {
        for (NuvFontResource* resource : m_pendingFonts) s_fontScaler(resource, x, y);
    }
    // Emptied after the scaling so that the next flush does not scale the same entries a second
    // time.
    m_pendingFonts.clear();
}

void QirResourceSetLoader::SetFontScaler(FontScaler scaler) {
    s_fontScaler = scaler;
}

void QirResourceSetLoader::AddPendingFont(NuvFontResource* font) {
    if (font) m_pendingFonts.push_back(font);
}
