#include "QirResourceSetLoader.h"

#include "NuvFilePath.h"
#include "NuvFont.h"
#include "NuvFontResource.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamFile.h"
#include "NuvStreamerXML.h"
#include "QirApplication.h"

NuvString QirResourceSetLoader::Load(int heap, int streamerHeap, const char* path, int addReference) {
    NuvResourceSet* set = NuvResourceSetResource::ReadSetFile(NuvFilePath(path), path, streamerHeap, heap);
    if (!set) return NuvString();
    NuvString name(set->GetName());
    if (addReference == 1) {
        set->AddReference(0);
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
    if (set && set->GetReferenceCount() > 0) Unload(name);
}

void QirResourceSetLoader::FlushPendingFonts() {
    float x = 1.0f, y = 1.0f;
    if (const QirApplication* application = QirApplication::Get()) {
        x = application->m_parameters.m_referenceFactorX;
        y = application->m_parameters.m_referenceFactorY;
    }
    for (NuvFontResource* resource : m_pendingFonts) {
        // A font whose set went away before this flush is no longer there.
        if (!NuvResourceIsLive(resource)) continue;
        if (NuvFont* font = resource->GetFont()) font->SetScale(x, y, 1.0f);
    }
    m_pendingFonts.clear();
}

void QirResourceSetLoader::AddPendingFont(NuvFontResource* font) {
    if (font) m_pendingFonts.push_back(font);
}
