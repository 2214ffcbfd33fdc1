/*
 * Loads and frees FMOD sound data for resource sets. The instancer turns a parameter text into a
 * project resource or an audio resource, judged by the extension of the value. Allocate then loads
 * through the sound engine, and Deallocate undoes it in reverse. The engine is looked up afresh
 * for each operation and may be null. Event groups and banks share one class: a bank's handle is
 * kept in the resource, while a group is found again by name each time.
 */
#include "QirAudioResource.h"

#include <strings.h>

#include <cstring>

#include "NuvCentralTypeDatabase.h"
#include "NuvFilePath.h"
#include "NuvResourceFactory.h"
#include "QirAudio.h"
#include "QirLinuxSoundBank.h"
#include "QirLinuxSoundEngine.h"

// Instance returns null unless both starred entries are given; streaming falls back to false.
const char* const QirAudioResourceInstancer::kSpec =
    "name*,String,nameofit|value*,String,eventgrouporwavebank|streaming,Boolean,streaming";

namespace {

// Null when there is no audio object, so callers test the result before using it.
QirLinuxSoundEngine* Engine() {
    QirAudio* audio = QirAudio::Get();
    return audio ? audio->GetEngine() : nullptr;
}

// The length test keeps the start pointer inside the text: for "a.fsb" and ".fsb" the comparison
// starts at offset 5 - 4 = 1. Case matters here.
bool EndsWith(const NuvString& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && std::strcmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

QirAudioResource::QirAudioResource(int heap, const char* name, const char* value, bool streaming,
                                   bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_value(value ? value : ""), m_streaming(streaming) {}

QirAudioResource::~QirAudioResource() {
    // A bank still open when the resource goes is released with it.
    if (m_sound) {
        // Without an engine there is nothing to release the bank through, so the handle is just
        // dropped.
        if (QirLinuxSoundEngine* engine = Engine()) engine->ReleaseBank(m_sound);
        m_sound = nullptr;
    }
}

// The names written here are the ones Instance reads, so the list describes the resource in the
// instancer's own terms.
void QirAudioResource::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvResourceBase::GetCreationParameters(parameters);
    parameters.SetValue("value", m_value);
    parameters.SetValue("streaming", m_streaming);
}

bool QirAudioResource::IsBank() const {
    return EndsWith(m_value, ".fsb");
}

bool QirAudioResource::Allocate(int /*heap*/, int /*flag*/) {
    QirLinuxSoundEngine* engine = Engine();
    if (!engine) return false;
    if (IsBank()) {
        // A bank that is already open is kept, so a repeated call does not load it twice and lose
        // the first handle.
        if (m_sound) return true;
        // A streamed bank is only opened. Any other bank is also preloaded, but only once opening
        // it has succeeded.
        if (m_streaming) {
            QIR_FMOD_ERRCHECK(engine->LoadBank(m_value.c_str(), true, &m_sound), m_value.c_str());
        } else if (QIR_FMOD_ERRCHECK(engine->LoadBank(m_value.c_str(), false, &m_sound), m_value.c_str())) {
            // Preloading goes by the file name rather than the whole value; Deallocate has to
            // unload under the same name.
            NuvFilePath path(m_value);
            QIR_FMOD_ERRCHECK(engine->PreloadBank(path.GetFileName(), m_sound), path.GetFileName());
        }
        return true;
    }
    // The group pointer is not stored; Deallocate asks the engine for it again by the same value.
    QirSoundGroup* group = nullptr;
    if (!QIR_FMOD_ERRCHECK(engine->GetGroup(m_value.c_str(), &group), m_value.c_str())) return false;
    return QIR_FMOD_ERRCHECK(group->LoadEventData(), m_value.c_str());
}

void QirAudioResource::Deallocate() {
    if (m_value.empty()) return;
    QirLinuxSoundEngine* engine = Engine();
    if (!IsBank()) {
        QirSoundGroup* group = nullptr;
        if (engine && QIR_FMOD_ERRCHECK(engine->GetGroup(m_value.c_str(), &group), m_value.c_str()))
            QIR_FMOD_ERRCHECK(group->FreeEventData(), m_value.c_str());
        return;
    }
    if (!m_sound) return;
    if (engine) {
        // Only banks that are not streamed were preloaded, so only they are unloaded, and that
        // happens while the bank is still open.
        if (!m_streaming) {
            NuvFilePath path(m_value);
            QIR_FMOD_ERRCHECK(engine->UnloadBank(path.GetFileName()), path.GetFileName());
        }
        QIR_FMOD_ERRCHECK(engine->ReleaseBank(m_sound), m_value.c_str());
    }
    // Cleared even without an engine, so that the destructor does not release the bank again and a
    // later Allocate can load it anew.
    m_sound = nullptr;
}

// ---------------------------------------------------------------------------

QirFMODProjectResource::QirFMODProjectResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path ? path : "") {}

QirFMODProjectResource::~QirFMODProjectResource() {
    if (m_project) {
        if (QirLinuxSoundEngine* engine = Engine()) engine->ReleaseProject(m_project);
        m_project = nullptr;
    }
}

void QirFMODProjectResource::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvResourceBase::GetCreationParameters(parameters);
    parameters.SetValue("value", m_path);
}

bool QirFMODProjectResource::Allocate(int /*heap*/, int /*flag*/) {
    QirLinuxSoundEngine* engine = Engine();
    if (!engine) return false;
    NuvFilePath path(m_path);
    // The media path must be set first, because LoadProject is given only the file name.
    if (!QIR_FMOD_ERRCHECK(engine->SetMediaPath(path.GetDirectory()), path.GetDirectory())) return false;
    return QIR_FMOD_ERRCHECK(engine->LoadProject(path.GetFileName(), &m_project), path.GetFileName());
}

void QirFMODProjectResource::Deallocate() {
    QirLinuxSoundEngine* engine = Engine();
    if (engine && m_project) QIR_FMOD_ERRCHECK(engine->ReleaseProject(m_project), m_path.c_str());
    // A null handle keeps the destructor from releasing the project a second time.
    m_project = nullptr;
}

// ---------------------------------------------------------------------------

NuvResourceBase* QirAudioResourceInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    ParseParameters(parameters, list);
    if (!HasParameter(list, "name") || !HasParameter(list, "value")) return nullptr;
    NuvString name = GetStringParameter(list, "name", "");
    NuvString value = GetStringParameter(list, "value", "");
    NuvString extension = NuvFilePath(value).GetExtension();
    // A project takes neither streaming nor auto_delete from the list; its constructor passes
    // false for automatic deletion.
    if (strcasecmp(extension.c_str(), "fev") == 0)
        return new QirFMODProjectResource(heap, name.c_str(), value.c_str());
    return new QirAudioResource(heap, name.c_str(), value.c_str(), GetBoolParameter(list, "streaming", false),
                                GetBoolParameter(list, "auto_delete", false));
}

void QirAudioRegisterResourceTypes(int heap) {
    if (NuvCentralTypeDatabase* types = NuvCentralTypeDatabase::Get())
        types->RegisterType("QirAudioResource", "Sound Resource", "NuvResourceBase", nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        QirAudioResourceInstancer* instancer = new QirAudioResourceInstancer(heap);
        // A refused instancer still belongs to this function and is deleted here; an accepted one
        // must stay alive for the factory.
        if (!factory->RegisterInstancer("QirAudioResource", instancer)) delete instancer;
    }
}
