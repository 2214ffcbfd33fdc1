/*
 * Plays named sound events on Linux by mixing PCM voices in software. Project files give groups,
 * events and categories; banks give the samples, either held in memory or streamed from an open
 * file. Create and then Init must run before projects or banks load; a group's data must be loaded
 * before GetEvent reserves a voice, and StartEvent must follow before the next Update, which ends
 * voices still reserved. Update refills streams, while Mix or MixS16 renders the playing voices.
 * One recursive mutex guards the shared state, and one byte budget covers loaded samples and
 * stream buffers.
 */
#include "QirLinuxSoundEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "NuvXMLFlexParser.h"
#include "QirLinuxSoundBank.h"

// ---------------------------------------------------------------------------
// Definitions read from project files

enum QirSoundParameterEffect {
    QIR_SOUND_EFFECT_NONE = 0,
    QIR_SOUND_EFFECT_VOLUME = 1,
    QIR_SOUND_EFFECT_PITCH = 2,
    QIR_SOUND_EFFECT_LOWPASS = 3,
};

struct QirSoundParameterDef {
    std::string name;
    int effect = QIR_SOUND_EFFECT_NONE;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
    std::vector<std::pair<float, float>> curve;  // (value, effect amount), sorted

    // Holds the end values outside the curve and interpolates linearly inside it. With points (0,
    // 0) and (10, 1), the value 2.5 gives t = 0.25 and so the amount 0.25. Two points at one x
    // make a step: at x itself the earlier point counts, just above it the later one. An empty
    // curve passes the value through.
    float Evaluate(float value) const {
        if (curve.empty()) return value;
        if (value <= curve.front().first) return curve.front().second;
        for (size_t i = 1; i < curve.size(); ++i) {
            if (value <= curve[i].first) {
                const auto& a = curve[i - 1];
                const auto& b = curve[i];
                float span = b.first - a.first;
                float t = span > 0.0f ? (value - a.first) / span : 1.0f;
                return a.second + (b.second - a.second) * t;
            }
        }
        return curve.back().second;
    }
};

// An event as read from a project, shared by the voices that play it. The project owns it; groups
// and voices hold plain pointers, so ReleaseProject ends the voices before the definition goes.
struct QirSoundEventDef {
    std::string name;
    std::string path;
    std::string bank;
    std::string sample;
    std::string category;
    // Filled in by LoadProject once the categories exist; the mixer and StopAllEvents follow its
    // parent chain.
    QirSoundCategory* categoryObject = nullptr;
    QirSoundGroup* group = nullptr;
    QirSoundProject* project = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    float minDistance = 1.0f;
    float maxDistance = 0.0f;  // 0: not positioned
    float fadeOut = 0.0f;      // seconds
    std::vector<QirSoundParameterDef> parameters;
};

// ---------------------------------------------------------------------------
// Voices

struct QirLinuxSoundEngine::Voice {
    // GetEvent moves a slot from FREE to RESERVED, StartEvent moves it to PLAYING, and EndVoice
    // returns it to FREE. def, bank and entry are set in the two states other than FREE.
    enum State {
        FREE,
        RESERVED,
        PLAYING,
    };
    // Part of the handle; it changes when the voice ends, so old handles stop matching.
    uint32_t generation = 1;
    State state = FREE;
    QirSoundEventDef* def = nullptr;
    QirSoundBank* bank = nullptr;
    const QirSoundBankEntry* entry = nullptr;
    double position = 0.0;  // whole: source frame; stream: fraction into the ring
    // Relative to the listener: the mixer takes the length of this vector as the distance.
    QirSoundVector place;
    // Current values, matched by index to def->parameters.
    std::vector<float> parameters;
    bool stopping = false;
    // Length of the fade-out and what is left of it, in output frames.
    int fadeTotal = 0;
    int fadeLeft = 0;
    // Last low-pass output per output channel, carried from one Mix call to the next.
    float filter[2] = {0.0f, 0.0f};
    // Streaming state.
    std::vector<int16_t> ring;
    size_t ringRead = 0;   // first buffered frame
    size_t ringCount = 0;  // buffered frames
    // Next source frame to read from the file; it runs ahead of what is heard by the frames in the
    // ring.
    uint32_t streamFrame = 0;
    bool streamDone = false;
    size_t ringBytes = 0;  // counted against the budget while playing
};

// ---------------------------------------------------------------------------
// Result texts

const char* QirSoundErrorString(int result) {
    switch (result) {
        case QIR_SOUND_OK:
            return "No errors.";
        case QIR_SOUND_ERR_INVALID_PARAM:
            return "An invalid parameter was passed.";
        case QIR_SOUND_ERR_UNINITIALIZED:
            return "The sound engine has not been created or initialised.";
        case QIR_SOUND_ERR_INITIALIZED:
            return "The sound engine is already created or initialised.";
        case QIR_SOUND_ERR_MEMORY:
            return "The sample-data budget would be exceeded; nothing was loaded.";
        case QIR_SOUND_ERR_EVENT_NOT_FOUND:
            return "No event of that path.";
        case QIR_SOUND_ERR_EVENT_NOT_LOADED:
            return "The event's data is not loaded.";
        case QIR_SOUND_ERR_NO_VOICE:
            return "Every voice is in use.";
        case QIR_SOUND_ERR_CATEGORY_NOT_FOUND:
            return "No category of that name.";
        case QIR_SOUND_ERR_GROUP_NOT_FOUND:
            return "No event group of that path.";
        case QIR_SOUND_ERR_PARAMETER_NOT_FOUND:
            return "The event has no parameter of that name.";
        case QIR_SOUND_ERR_BAD_PROJECT:
            return "The project file is malformed.";
        case QIR_SOUND_ERR_BAD_BANK:
            return "The sound bank is malformed.";
        case QIR_SOUND_ERR_BANK_NOT_FOUND:
            return "No sound bank of that name is loaded.";
        case QIR_SOUND_ERR_INVALID_HANDLE:
            return "The event handle is stale or invalid.";
        case QIR_SOUND_ERR_ALREADY_LOADED:
            return "Already loaded under that name.";
        case QIR_SOUND_ERR_SAMPLE_NOT_FOUND:
            return "The sound bank has no sample of that name.";
        case QIR_SOUND_ERR_FILE_BAD:
            return "Error loading file.";
        case QIR_SOUND_ERR_FILE_COULDNOTSEEK:
            return "Could not seek in the file.";
        case QIR_SOUND_ERR_FILE_READ:
            return "Error reading the file.";
        case QIR_SOUND_ERR_FILE_EOF:
            return "The file ended before the expected data.";
        case QIR_SOUND_ERR_FILE_NOTFOUND:
            return "File not found.";
        default:
            break;
    }
    if (result > 0 && result <= 95) return "Unspecified error.";
    return "Unknown error.";
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Reduces a path to the name banks are registered under: "audio/sfx.fsb" and "sfx" both give
// "sfx". A name that is just ".fsb" is left as it is.
std::string BankKey(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    std::string key = slash == std::string::npos ? name : name.substr(slash + 1);
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".fsb") == 0) key.resize(key.size() - 4);
    return key;
}

// A sound file that cannot be read, or is no valid project or bank: logged
// with the file's name where the failure is understood, then returned.
int FileFailure(int result, const std::string& file) {
    if (result != QIR_SOUND_OK)
        NuvLog(LOGCHANNEL_SOUND, LOGTYPE_ERROR, "Sound file '%s' cannot be loaded: %s", file.c_str(),
               QirSoundErrorString(result));
    return result;
}

// Takes the number if the whole text parses and is finite, so "1.5x" and "inf" give the fallback
// just as a missing attribute does.
float AttrFloat(const NuvParseTreeNode* node, const char* name, float fallback) {
    const char* text = node->GetAttribute(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    float v = std::strtof(text, &end);
    return (end && *end == '\0' && std::isfinite(v)) ? v : fallback;
}

std::string AttrText(const NuvParseTreeNode* node, const char* name, const char* fallback = "") {
    const char* text = node->GetAttribute(name);
    return text ? std::string(text) : std::string(fallback);
}

// Maps the ways to name a category onto one form: "master" and null become empty, "master/sfx"
// becomes "sfx".
std::string NormaliseCategory(const char* name) {
    std::string n = name ? name : "";
    if (n == "master") return "";
    if (n.compare(0, 7, "master/") == 0) n = n.substr(7);
    return n;
}

// A category setting read or written under the engine's lock.
template <class T>
int ReadLocked(std::recursive_mutex& mutex, const T& setting, T* out) {
    if (!out) return QIR_SOUND_ERR_INVALID_PARAM;
    // setting comes in by reference so that it is read after the lock is taken, not at the call.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    *out = setting;
    return QIR_SOUND_OK;
}

template <class T>
int WriteLocked(std::recursive_mutex& mutex, T& setting, T value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    setting = value;
    return QIR_SOUND_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// Categories

bool QirSoundCategory::IsWithin(const QirSoundCategory* ancestor) const {
    // Counts a category as inside itself. The parent chain ends at the master category, so a test
    // against master succeeds for each category in the tree.
    for (const QirSoundCategory* c = this; c; c = c->m_parent)
        if (c == ancestor) return true;
    return false;
}

int QirSoundCategory::SetVolume(float volume) {
    // std::clamp lets NaN through, and a NaN volume would spread through the gain into the whole
    // mix.
    if (!std::isfinite(volume)) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_engine->m_mutex);
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    return QIR_SOUND_OK;
}

int QirSoundCategory::GetVolume(float* volume) const {
    return ReadLocked(m_engine->m_mutex, m_volume, volume);
}

int QirSoundCategory::SetMute(bool mute) {
    return WriteLocked(m_engine->m_mutex, m_mute, mute);
}

int QirSoundCategory::GetMute(bool* mute) const {
    return ReadLocked(m_engine->m_mutex, m_mute, mute);
}

// Freezes the voices at or below this category: the mixer returns before it moves their positions
// or fades. Muted voices, by contrast, go on advancing in silence.
int QirSoundCategory::SetPaused(bool paused) {
    return WriteLocked(m_engine->m_mutex, m_paused, paused);
}

int QirSoundCategory::GetPaused(bool* paused) const {
    return ReadLocked(m_engine->m_mutex, m_paused, paused);
}

int QirSoundCategory::StopAllEvents() {
    // The match function is a plain function pointer and cannot capture, so this category travels
    // as the context argument. Sub-categories match too, through IsWithin.
    m_engine->StopVoicesWhere(
        [](const QirLinuxSoundEngine::Voice& v, const void* c) {
            return v.def->categoryObject->IsWithin(static_cast<const QirSoundCategory*>(c));
        },
        this);
    return QIR_SOUND_OK;
}

// ---------------------------------------------------------------------------
// Groups

int QirSoundGroup::LoadEventData() {
    return m_engine->LoadGroup(this);
}

// Balances LoadEventData: the data goes when the count falls from 1 to 0, and a call at 0 does
// nothing.
int QirSoundGroup::FreeEventData() {
    std::lock_guard<std::recursive_mutex> lock(m_engine->m_mutex);
    if (m_loadCount == 0) return QIR_SOUND_OK;
    if (--m_loadCount == 0) m_engine->FreeGroup(this);
    return QIR_SOUND_OK;
}

// ---------------------------------------------------------------------------
// Engine

QirLinuxSoundEngine::QirLinuxSoundEngine() = default;

// Voices end first because they point into event definitions and banks. Projects go next and drop
// the banks their groups hold.
QirLinuxSoundEngine::~QirLinuxSoundEngine() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (Voice& v : m_voices)
        if (v.state != Voice::FREE) EndVoice(v);
    while (!m_projects.empty()) ReleaseProject(m_projects.back().get());
    // Group-owned banks went with their groups; callers' banks go here.
    std::vector<QirSoundBank*> left(m_callerBanks.begin(), m_callerBanks.end());
    // Works on a copy because ReleaseBank erases from m_callerBanks.
    for (QirSoundBank* bank : left) ReleaseBank(bank);
}

// Sets the byte budget and makes the master category, the root of the category tree. The budget is
// fixed from here on, since a second call is refused.
int QirLinuxSoundEngine::Create(size_t sampleBudget) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_created) return QIR_SOUND_ERR_INITIALIZED;
    if (sampleBudget == 0) return QIR_SOUND_ERR_INVALID_PARAM;
    m_budget = sampleBudget;
    m_created = true;
    m_master.reset(new QirSoundCategory(this, "", nullptr));
    return QIR_SOUND_OK;
}

int QirLinuxSoundEngine::Init(int maxVoices) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_created) return QIR_SOUND_ERR_UNINITIALIZED;
    if (m_initialised) return QIR_SOUND_ERR_INITIALIZED;
    // A handle keeps slot + 1 in its low 8 bits, so 255 is the highest number of voices that fits.
    if (maxVoices < 1 || maxVoices > 255) return QIR_SOUND_ERR_INVALID_PARAM;
    m_maxVoices = maxVoices;
    // Sized once and not again, so pointers and references to voices stay valid while the engine
    // lives.
    m_voices.resize(size_t(maxVoices));
    m_initialised = true;
    return QIR_SOUND_OK;
}

void QirLinuxSoundEngine::SetFileSystem(const QirSoundFileCallbacks& callbacks, int /*blockAlign*/) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_files = callbacks;
}

// The path goes before project files and the banks that groups load; LoadBank uses its own path as
// given. A closing '/' is added because file names are appended directly.
int QirLinuxSoundEngine::SetMediaPath(const char* path) {
    if (!path) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mediaPath = path;
    if (!m_mediaPath.empty() && m_mediaPath.back() != '/') m_mediaPath += '/';
    return QIR_SOUND_OK;
}

size_t QirLinuxSoundEngine::GetSampleMemoryUsed() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_used;
}

// Counts reserved voices as well as playing ones, since both occupy a slot.
int QirLinuxSoundEngine::GetActiveVoiceCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int count = 0;
    for (const Voice& v : m_voices) count += v.state != Voice::FREE ? 1 : 0;
    return count;
}

// Closes the file whether or not the read worked. Fewer bytes than open reported count as
// FILE_EOF. A file of size 0 skips the read and gives an empty buffer, which ParseTable then
// rejects.
int QirLinuxSoundEngine::ReadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
    if (!m_files.open || !m_files.read || !m_files.close) return QIR_SOUND_ERR_FILE_NOTFOUND;
    unsigned int size = 0;
    void* handle = nullptr;
    int r = m_files.open(name.c_str(), &size, &handle);
    if (r != QIR_SOUND_OK) return r;
    out.resize(size);
    unsigned int got = 0;
    r = size ? m_files.read(handle, out.data(), size, &got) : QIR_SOUND_OK;
    m_files.close(handle);
    if (r == QIR_SOUND_OK && got != size) r = QIR_SOUND_ERR_FILE_EOF;
    return r;
}

// Walks down one path part at a time and compares full names: for "sfx/game" it looks for "sfx"
// under master, then for "sfx/game" under that. An empty name means master, and a missing part
// gives null.
QirSoundCategory* QirLinuxSoundEngine::FindCategory(const std::string& name) {
    if (!m_master) return nullptr;
    QirSoundCategory* c = m_master.get();
    if (name.empty()) return c;
    size_t start = 0;
    while (c && start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string full = name.substr(0, slash);
        QirSoundCategory* next = nullptr;
        for (auto& child : c->m_children)
            if (child->m_name == full) next = child.get();
        c = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return c;
}

// Returns the category if it exists, else creates it and first, through recursion, its missing
// parents. Needs the master category, so Create must have run.
QirSoundCategory* QirLinuxSoundEngine::AddCategory(const std::string& fullName) {
    QirSoundCategory* c = FindCategory(fullName);
    if (c) return c;
    size_t slash = fullName.rfind('/');
    QirSoundCategory* parent =
        slash == std::string::npos ? m_master.get() : AddCategory(fullName.substr(0, slash));
    parent->m_children.emplace_back(new QirSoundCategory(this, fullName, parent));
    return parent->m_children.back().get();
}

int QirLinuxSoundEngine::GetCategory(const char* name, QirSoundCategory** category) {
    if (!category) return QIR_SOUND_ERR_INVALID_PARAM;
    *category = nullptr;
    if (!name) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialised) return QIR_SOUND_ERR_UNINITIALIZED;
    *category = FindCategory(NormaliseCategory(name));
    return *category ? QIR_SOUND_OK : QIR_SOUND_ERR_CATEGORY_NOT_FOUND;
}

// ---------------------------------------------------------------------------
// Projects

struct QirSoundProjectReader {
    // Full paths in file order, parents before their children, with the volume at the same index
    // in volumes. They are collected here and not added to the engine, so a project that fails
    // later leaves no categories behind.
    std::vector<std::string> categories;
    std::vector<float> volumes;
    std::string error;

    // Reports failure through error, which stays set when the recursion returns; LoadProject tests
    // it after the whole walk.
    void ReadCategories(const NuvParseTreeNode* node, const std::string& prefix) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const NuvParseTreeNode* child = node->GetChild(i);
            if (!(child->GetName() == "category")) continue;
            std::string name = AttrText(child, "name");
            // '/' joins path parts and '.' does the same in event attributes, so neither may occur
            // in a name; "master" is taken by the root.
            if (name.empty() || name.find_first_of("/.") != std::string::npos || name == "master") {
                error = "bad category name";
                return;
            }
            std::string full = prefix.empty() ? name : prefix + "/" + name;
            categories.push_back(full);
            volumes.push_back(std::clamp(AttrFloat(child, "volume", 1.0f), 0.0f, 1.0f));
            ReadCategories(child, full);
        }
    }

    // Fills def from one event element and its parameter children. Volume, pitch and distances out
    // of range are clamped rather than refused, while a missing name, bank or sample fails the
    // whole project.
    bool ReadEvent(const NuvParseTreeNode* node, QirSoundEventDef& def) {
        def.name = AttrText(node, "name");
        def.bank = BankKey(AttrText(node, "bank"));
        def.sample = AttrText(node, "sample");
        // The file writes category paths with '.' ("sfx.game" is "sfx/game").
        std::string category = AttrText(node, "category", "master");
        std::replace(category.begin(), category.end(), '.', '/');
        def.category = NormaliseCategory(category.c_str());
        def.volume = std::clamp(AttrFloat(node, "volume", 1.0f), 0.0f, 1.0f);
        // A pitch of 0 would keep the voice from advancing, so the factor is held between 1/16 and
        // 16.
        def.pitch = std::clamp(AttrFloat(node, "pitch", 1.0f), 0.0625f, 16.0f);
        def.loop = AttrText(node, "loop") == "1" || AttrText(node, "loop") == "true";
        def.minDistance = std::max(0.0f, AttrFloat(node, "mindistance", 1.0f));
        def.maxDistance = std::max(0.0f, AttrFloat(node, "maxdistance", 0.0f));
        def.fadeOut = std::max(0.0f, AttrFloat(node, "fadeout", 0.0f));
        if (def.name.empty() || def.name.find('/') != std::string::npos || def.bank.empty() ||
            def.sample.empty()) {
            error = "event needs name, bank and sample";
            return false;
        }
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const NuvParseTreeNode* p = node->GetChild(i);
            if (!(p->GetName() == "parameter")) continue;
            QirSoundParameterDef param;
            param.name = AttrText(p, "name");
            std::string effect = AttrText(p, "effect");
            param.effect = effect == "volume"    ? QIR_SOUND_EFFECT_VOLUME
                           : effect == "pitch"   ? QIR_SOUND_EFFECT_PITCH
                           : effect == "lowpass" ? QIR_SOUND_EFFECT_LOWPASS
                                                 : QIR_SOUND_EFFECT_NONE;
            param.minimum = AttrFloat(p, "min", 0.0f);
            param.maximum = AttrFloat(p, "max", 1.0f);
            // std::clamp needs minimum <= maximum, both for the default below and later in
            // SetEventParameter.
            if (param.name.empty() || param.maximum < param.minimum) {
                error = "bad parameter of event " + def.name;
                return false;
            }
            param.initial = std::clamp(AttrFloat(p, "default", param.minimum), param.minimum, param.maximum);
            for (int k = 0; k < p->GetChildCount(); ++k) {
                const NuvParseTreeNode* point = p->GetChild(k);
                if (point->GetName() == "point")
                    param.curve.emplace_back(AttrFloat(point, "x", 0.0f), AttrFloat(point, "y", 0.0f));
            }
            // Evaluate needs ascending x. The stable sort keeps points of equal x in file order,
            // which decides the side of a step that each one gives.
            std::stable_sort(param.curve.begin(), param.curve.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            def.parameters.push_back(std::move(param));
        }
        return true;
    }

    // Builds the group tree depth first. Events go into the project's list, which owns them, and
    // point back to their group; the groups' own event lists are filled later by LoadProject.
    // Paths start with the project name, as in "game/ui/click".
    bool ReadGroups(const NuvParseTreeNode* node, QirSoundProject& project, QirSoundGroup* parent,
                    std::vector<std::unique_ptr<QirSoundGroup>>& into, const std::string& prefix,
                    QirLinuxSoundEngine* engine) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const NuvParseTreeNode* child = node->GetChild(i);
            if (!(child->GetName() == "group")) continue;
            std::string name = AttrText(child, "name");
            if (name.empty() || name.find('/') != std::string::npos) {
                error = "bad group name";
                return false;
            }
            into.emplace_back(new QirSoundGroup());
            // Stays valid while the list grows, because the vector moves the unique_ptr and not
            // the group.
            QirSoundGroup* group = into.back().get();
            std::string path = prefix + "/" + name;
            group->m_engine = engine;
            group->m_path = path;
            group->m_parent = parent;
            for (int k = 0; k < child->GetChildCount(); ++k) {
                const NuvParseTreeNode* e = child->GetChild(k);
                if (!(e->GetName() == "event")) continue;
                std::unique_ptr<QirSoundEventDef> def(new QirSoundEventDef());
                if (!ReadEvent(e, *def)) return false;
                def->path = path + "/" + def->name;
                def->group = group;
                def->project = &project;
                project.m_events.push_back(std::move(def));
            }
            if (!ReadGroups(child, project, group, group->m_children, path, engine)) return false;
        }
        return true;
    }
};

// Reads and checks the whole file before it changes the engine, so a failing project leaves the
// categories and the project list as they were. Projects are told apart by the name inside the
// file, not by the file name.
int QirLinuxSoundEngine::LoadProject(const char* fileName, QirSoundProject** project) {
    if (!fileName || !project) return QIR_SOUND_ERR_INVALID_PARAM;
    *project = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialised) return QIR_SOUND_ERR_UNINITIALIZED;
    const std::string file = m_mediaPath + fileName;
    std::vector<uint8_t> bytes;
    int r = ReadWholeFile(file, bytes);
    if (r != QIR_SOUND_OK) return FileFailure(r, file);

    NuvStreamMemory stream(0);
    stream.Write(bytes.data(), bytes.size());
    stream.Rewind();
    NuvParseTree tree(0);
    NuvXMLFlexParser::Parse(&stream, &tree, 0);
    NuvParseTreeNode* root = tree.GetRoot();
    if (!root || !(root->GetName() == "soundproject") || tree.GetUnclosedNode())
        return FileFailure(QIR_SOUND_ERR_BAD_PROJECT, file);

    std::unique_ptr<QirSoundProject> made(new QirSoundProject());
    made->m_name = AttrText(root, "name");
    // The name is the first part of group and event paths, so it must not contain '/', and
    // FindGroup relies on it being unique.
    if (made->m_name.empty() || made->m_name.find('/') != std::string::npos)
        return FileFailure(QIR_SOUND_ERR_BAD_PROJECT, file);
    for (auto& p : m_projects)
        if (p->m_name == made->m_name) return QIR_SOUND_ERR_ALREADY_LOADED;

    QirSoundProjectReader reader;
    reader.ReadCategories(root, "");
    if (!reader.error.empty()) return FileFailure(QIR_SOUND_ERR_BAD_PROJECT, file);
    if (!reader.ReadGroups(root, *made, nullptr, made->m_groups, made->m_name, this))
        return FileFailure(QIR_SOUND_ERR_BAD_PROJECT, file);

    // Every event's category must exist already or come with this project.
    for (auto& def : made->m_events) {
        bool known = def->category.empty() || FindCategory(def->category) ||
                     std::find(reader.categories.begin(), reader.categories.end(), def->category) !=
                         reader.categories.end();
        if (!known) return FileFailure(QIR_SOUND_ERR_BAD_PROJECT, file);
    }
    // Categories new to the engine take the file's volume; known ones keep
    // their current settings.
    for (size_t i = 0; i < reader.categories.size(); ++i)
        if (!FindCategory(reader.categories[i]))
            AddCategory(reader.categories[i])->m_volume = reader.volumes[i];
    for (auto& def : made->m_events) {
        def->categoryObject = FindCategory(def->category);
        def->group->m_events.push_back(def.get());
    }
    *project = made.get();
    m_projects.push_back(std::move(made));
    return QIR_SOUND_OK;
}

// Ends the project's voices, then frees the data of its loaded groups whatever their count.
// Categories that came with the project stay in the engine.
int QirLinuxSoundEngine::ReleaseProject(QirSoundProject* project) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it =
        std::find_if(m_projects.begin(), m_projects.end(),
                     [project](const std::unique_ptr<QirSoundProject>& p) { return p.get() == project; });
    if (it == m_projects.end()) return QIR_SOUND_ERR_INVALID_PARAM;
    StopVoicesWhere([](const Voice& v, const void* p) { return v.def->project == p; }, project);
    // A stack in place of recursion. Parents and children are freed separately because each may
    // have its own load count and held banks.
    std::vector<QirSoundGroup*> pending;
    for (auto& g : project->m_groups) pending.push_back(g.get());
    while (!pending.empty()) {
        QirSoundGroup* g = pending.back();
        pending.pop_back();
        if (g->m_loadCount > 0) {
            g->m_loadCount = 0;
            FreeGroup(g);
        }
        for (auto& c : g->m_children) pending.push_back(c.get());
    }
    // Destroys the groups and event definitions, so it must come after the voices have ended and
    // FreeGroup has run.
    m_projects.erase(it);
    return QIR_SOUND_OK;
}

// The first path part picks the project, and the rest is matched level by level against full group
// paths: for "game/ui/menu" it looks for "game/ui" and then for "game/ui/menu".
QirSoundGroup* QirLinuxSoundEngine::FindGroup(const std::string& path) {
    for (auto& project : m_projects) {
        const std::string& name = project->m_name;
        // The size test asks for at least one character after the slash, and the slash test keeps
        // project "game" from matching "game2/ui".
        if (path.size() <= name.size() + 1 || path.compare(0, name.size(), name) != 0 ||
            path[name.size()] != '/')
            continue;
        const std::vector<std::unique_ptr<QirSoundGroup>>* level = &project->m_groups;
        QirSoundGroup* found = nullptr;
        size_t start = name.size() + 1;
        for (;;) {
            size_t slash = path.find('/', start);
            std::string prefix = path.substr(0, slash);
            QirSoundGroup* next = nullptr;
            for (auto& g : *level)
                if (g->m_path == prefix) next = g.get();
            // Ends the search outright: project names are unique, so no other project can match.
            if (!next) return nullptr;
            found = next;
            if (slash == std::string::npos) return found;
            level = &found->m_children;
            start = slash + 1;
        }
    }
    return nullptr;
}

int QirLinuxSoundEngine::GetGroup(const char* path, QirSoundGroup** group) {
    if (!path || !group) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialised) return QIR_SOUND_ERR_UNINITIALIZED;
    *group = FindGroup(path);
    return *group ? QIR_SOUND_OK : QIR_SOUND_ERR_GROUP_NOT_FOUND;
}

// Splits at the last '/': "game/ui/click" is the event "click" in the group "game/ui".
QirSoundEventDef* QirLinuxSoundEngine::FindEvent(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    QirSoundGroup* group = FindGroup(path.substr(0, slash));
    if (!group) return nullptr;
    std::string name = path.substr(slash + 1);
    for (QirSoundEventDef* def : group->m_events)
        if (def->name == name) return def;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Banks

QirSoundBank* QirLinuxSoundEngine::FindBank(const std::string& key) {
    auto it = m_banks.find(key);
    return it == m_banks.end() ? nullptr : it->second;
}

// Loads a bank that belongs to the caller until ReleaseBank. A whole bank is charged to the budget
// and stays invisible to events until PreloadBank. A streaming bank keeps its file open, is
// registered at once under its file name, and costs budget per voice instead.
int QirLinuxSoundEngine::LoadBank(const char* path, bool streaming, QirSoundBank** bank) {
    if (!path || !bank) return QIR_SOUND_ERR_INVALID_PARAM;
    *bank = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialised) return QIR_SOUND_ERR_UNINITIALIZED;
    std::unique_ptr<QirSoundBank> made(new QirSoundBank());
    made->m_key = BankKey(path);
    made->m_external = true;
    if (!streaming) {
        std::vector<uint8_t> bytes;
        int r = ReadWholeFile(path, bytes);
        if (r != QIR_SOUND_OK) return FileFailure(r, path);
        if (!made->ParseTable(bytes.data(), bytes.size(), bytes.size()))
            return FileFailure(QIR_SOUND_ERR_BAD_BANK, path);
        size_t need = made->SampleBytes();
        // m_used never exceeds m_budget, because each addition to it passes a check like this one,
        // so the subtraction cannot wrap. Testing before TakeSamples means a refused bank changes
        // nothing.
        if (need > m_budget - m_used) return QIR_SOUND_ERR_MEMORY;
        made->TakeSamples(bytes.data());
        m_used += need;
        *bank = made.release();
        m_callerBanks.insert(*bank);
        return QIR_SOUND_OK;
    }

    if (FindBank(made->m_key)) return QIR_SOUND_ERR_ALREADY_LOADED;
    if (!m_files.open || !m_files.read || !m_files.close || !m_files.seek) return QIR_SOUND_ERR_FILE_NOTFOUND;
    unsigned int size = 0;
    void* file = nullptr;
    int r = m_files.open(path, &size, &file);
    if (r != QIR_SOUND_OK) return FileFailure(r, path);
    // The table must fit in the first 1 MiB; a longer one makes TableBytes return 0, and the bank
    // is refused.
    std::vector<uint8_t> head(std::min<size_t>(size, 1u << 20));
    unsigned int got = 0;
    r = head.empty() ? QIR_SOUND_ERR_FILE_EOF : m_files.read(file, head.data(), unsigned(head.size()), &got);
    // ParseTable gets the real file size as its last argument, since sample offsets reach past the
    // part read here. A short read that reports success is treated as a bad bank.
    if (r != QIR_SOUND_OK || got != head.size() || QirSoundBank::TableBytes(head.data(), head.size()) == 0 ||
        !made->ParseTable(head.data(), head.size(), size)) {
        m_files.close(file);
        return FileFailure(r != QIR_SOUND_OK ? r : QIR_SOUND_ERR_BAD_BANK, path);
    }
    made->m_streaming = true;
    made->m_file = file;
    made->m_registered = true;
    m_banks[made->m_key] = made.get();
    *bank = made.release();
    m_callerBanks.insert(*bank);
    return QIR_SOUND_OK;
}

// The set lookup comes first and uses just the pointer value, so a bank already released or owned
// by a group is refused without being dereferenced.
int QirLinuxSoundEngine::ReleaseBank(QirSoundBank* bank) {
    if (!bank) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_callerBanks.erase(bank) == 0) return QIR_SOUND_ERR_INVALID_PARAM;
    // Voices hold pointers to the bank and its entry, so they must end before the delete.
    StopVoicesWhere([](const Voice& v, const void* b) { return v.bank == b; }, bank);
    if (bank->m_registered) {
        auto it = m_banks.find(bank->m_key);
        if (it != m_banks.end() && it->second == bank) m_banks.erase(it);
    }
    // Streaming banks were not charged at loading; their voices give back their own ring bytes in
    // EndVoice.
    if (!bank->m_streaming) m_used -= std::min(m_used, bank->SampleBytes());
    if (bank->m_file && m_files.close) m_files.close(bank->m_file);
    delete bank;
    return QIR_SOUND_OK;
}

// Makes a caller's whole bank visible to events under name, which may differ from the file it came
// from. A bank has one registered name at a time, and a name already taken is refused.
int QirLinuxSoundEngine::PreloadBank(const char* name, QirSoundBank* bank) {
    if (!name || !bank) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_callerBanks.count(bank) || bank->m_streaming) return QIR_SOUND_ERR_INVALID_PARAM;
    std::string key = BankKey(name);
    if (bank->m_registered || FindBank(key)) return QIR_SOUND_ERR_ALREADY_LOADED;
    bank->m_key = key;
    bank->m_registered = true;
    m_banks[key] = bank;
    return QIR_SOUND_OK;
}

// Removes the name but keeps the bank: it still counts against the budget and can be preloaded
// again, until ReleaseBank frees it. Streaming banks and banks owned by groups are reported as not
// found.
int QirLinuxSoundEngine::UnloadBank(const char* name) {
    if (!name) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QirSoundBank* bank = FindBank(BankKey(name));
    if (!bank || !bank->m_external || bank->m_streaming) return QIR_SOUND_ERR_BANK_NOT_FOUND;
    StopVoicesWhere([](const Voice& v, const void* b) { return v.bank == b; }, bank);
    m_banks.erase(bank->m_key);
    bank->m_registered = false;
    return QIR_SOUND_OK;
}

// Loads the banks needed by the group and its sub-groups, or just raises the count if the group is
// loaded already. An error return leaves the registered banks and m_used as they were.
int QirLinuxSoundEngine::LoadGroup(QirSoundGroup* group) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!group) return QIR_SOUND_ERR_INVALID_PARAM;
    if (group->m_loadCount > 0) {
        ++group->m_loadCount;
        return QIR_SOUND_OK;
    }
    // The banks of the group's events (sub-groups included), each once.
    std::vector<std::string> keys;
    std::vector<QirSoundGroup*> pending{group};
    while (!pending.empty()) {
        QirSoundGroup* g = pending.back();
        pending.pop_back();
        for (QirSoundEventDef* def : g->m_events)
            if (std::find(keys.begin(), keys.end(), def->bank) == keys.end()) keys.push_back(def->bank);
        for (auto& c : g->m_children) pending.push_back(c.get());
    }
    // Read the missing ones first; commit only when all fit the budget.
    std::vector<std::unique_ptr<QirSoundBank>> loaded;
    // Running total for the new banks; m_used stays put until the end. With a budget of 100, 60
    // used and two banks of 30 and 20, the second brings need to 50, above the 40 left, so the
    // load fails and m_used is still 60.
    size_t need = 0;
    for (const std::string& key : keys) {
        // A bank registered by another group or by a caller is used as it is and costs nothing
        // more.
        if (FindBank(key)) continue;
        std::vector<uint8_t> bytes;
        const std::string file = m_mediaPath + key + ".fsb";
        int r = ReadWholeFile(file, bytes);
        if (r != QIR_SOUND_OK) return FileFailure(r, file);
        std::unique_ptr<QirSoundBank> bank(new QirSoundBank());
        if (!bank->ParseTable(bytes.data(), bytes.size(), bytes.size()))
            return FileFailure(QIR_SOUND_ERR_BAD_BANK, file);
        need += bank->SampleBytes();
        if (need > m_budget - m_used) return QIR_SOUND_ERR_MEMORY;
        bank->TakeSamples(bytes.data());
        bank->m_key = key;
        loaded.push_back(std::move(bank));
    }
    m_used += need;
    for (auto& bank : loaded) {
        bank->m_registered = true;
        QirSoundBank* kept = bank.release();
        m_banks[kept->m_key] = kept;
    }
    for (const std::string& key : keys) {
        // Caller-owned banks get no reference, as their lifetime is the caller's business. The
        // group notes the keys it counted, so that FreeGroup drops exactly those.
        QirSoundBank* bank = FindBank(key);
        if (bank && !bank->m_external) {
            ++bank->m_groupReferences;
            group->m_heldBanks.push_back(key);
        }
    }
    group->m_loadCount = 1;
    return QIR_SOUND_OK;
}

// Voices in the group and below it end first, then each held bank loses one reference. A bank
// shared with another loaded group stays in memory.
void QirLinuxSoundEngine::FreeGroup(QirSoundGroup* group) {
    StopVoicesWhere(
        [](const Voice& v, const void* g) {
            for (const QirSoundGroup* p = v.def->group; p; p = p->m_parent)
                if (p == g) return true;
            return false;
        },
        group);
    for (const std::string& key : group->m_heldBanks) DropBankReference(key);
    group->m_heldBanks.clear();
}

// Frees a group-owned bank when its last reference goes. Voices still using it end before the
// delete, because they point into it.
void QirLinuxSoundEngine::DropBankReference(const std::string& key) {
    QirSoundBank* bank = FindBank(key);
    if (!bank || bank->m_external || --bank->m_groupReferences > 0) return;
    StopVoicesWhere([](const Voice& v, const void* b) { return v.bank == b; }, bank);
    m_banks.erase(key);
    m_used -= std::min(m_used, bank->SampleBytes());
    delete bank;
}

// ---------------------------------------------------------------------------
// Events

QirSoundEvent QirLinuxSoundEngine::MakeHandle(int slot) const {
    // Generation above, slot + 1 in the low 8 bits: slot 2 with generation 5 gives 0x503. The + 1
    // keeps a handle from being null.
    uintptr_t value = (uintptr_t(m_voices[size_t(slot)].generation) << 8) | uintptr_t(slot + 1);
    return reinterpret_cast<QirSoundEvent>(value);
}

// Undoes MakeHandle and refuses a handle whose slot is out of range or free, or whose generation
// has moved on. The voice can change once the mutex is released, so callers lock first and keep
// the lock while they use the pointer.
QirLinuxSoundEngine::Voice* QirLinuxSoundEngine::Resolve(QirSoundEvent event) {
    uintptr_t value = reinterpret_cast<uintptr_t>(event);
    size_t slot = size_t(value & 0xFF);
    if (slot == 0 || slot > m_voices.size()) return nullptr;
    Voice& v = m_voices[slot - 1];
    if (v.state == Voice::FREE || uintptr_t(v.generation) != (value >> 8)) return nullptr;
    return &v;
}

// Returns the ring's bytes to the budget and frees the slot. def, bank and entry are null
// afterwards, so the mixer must leave the voice right after this call.
void QirLinuxSoundEngine::EndVoice(Voice& voice) {
    m_used -= std::min(m_used, voice.ringBytes);
    voice.ringBytes = 0;
    voice.state = Voice::FREE;
    voice.def = nullptr;
    voice.bank = nullptr;
    voice.entry = nullptr;
    // A new generation makes every handle of the ended voice stale.
    voice.generation = (voice.generation + 1) & 0x00FFFFFFu;
    // The 24-bit count fits above the slot byte even in a 32-bit pointer; after 0xFFFFFF it
    // restarts at 1.
    if (voice.generation == 0) voice.generation = 1;
}

void QirLinuxSoundEngine::StopVoicesWhere(bool (*match)(const Voice&, const void*), const void* context) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (Voice& v : m_voices)
        if (v.state != Voice::FREE && match(v, context)) EndVoice(v);
}

// Loading a group covers its sub-groups, so one loaded ancestor is enough.
bool QirLinuxSoundEngine::EventDataLoaded(const QirSoundEventDef& def) {
    bool groupLoaded = false;
    for (const QirSoundGroup* g = def.group; g && !groupLoaded; g = g->m_parent)
        groupLoaded = g->m_loadCount > 0;
    return groupLoaded;
}

// Reserves a voice without starting it. The steps that can return an error come before the voice
// or the budget is touched, so a failed call leaves both unchanged.
int QirLinuxSoundEngine::GetEvent(const char* path, int mode, QirSoundEvent* event) {
    if (!path || !event || mode != QIR_SOUND_EVENT_DONTLOAD) return QIR_SOUND_ERR_INVALID_PARAM;
    *event = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialised) return QIR_SOUND_ERR_UNINITIALIZED;
    QirSoundEventDef* def = FindEvent(path);
    if (!def) return QIR_SOUND_ERR_EVENT_NOT_FOUND;
    if (!EventDataLoaded(*def)) return QIR_SOUND_ERR_EVENT_NOT_LOADED;
    QirSoundBank* bank = FindBank(def->bank);
    // A loaded group does not guarantee the bank: a caller may have unloaded one that it supplied.
    if (!bank) return QIR_SOUND_ERR_EVENT_NOT_LOADED;
    const QirSoundBankEntry* entry = bank->Find(def->sample);
    if (!entry) return QIR_SOUND_ERR_SAMPLE_NOT_FOUND;
    int slot = -1;
    for (size_t i = 0; i < m_voices.size() && slot < 0; ++i)
        if (m_voices[i].state == Voice::FREE) slot = int(i);
    if (slot < 0) return QIR_SOUND_ERR_NO_VOICE;
    Voice& v = m_voices[size_t(slot)];
    if (bank->m_streaming) {
        size_t bytes = size_t(kStreamFrames) * entry->channels * sizeof(int16_t);
        if (bytes > m_budget - m_used) return QIR_SOUND_ERR_MEMORY;
        m_used += bytes;
        v.ringBytes = bytes;
        v.ring.assign(size_t(kStreamFrames) * entry->channels, 0);
    }
    v.state = Voice::RESERVED;
    v.def = def;
    v.bank = bank;
    v.entry = entry;
    v.position = 0.0;
    v.place = QirSoundVector();
    v.parameters.clear();
    // Starts from the defaults, in the order of the definitions, since the other methods match the
    // two lists by index.
    for (const QirSoundParameterDef& p : def->parameters) v.parameters.push_back(p.initial);
    v.stopping = false;
    v.fadeTotal = v.fadeLeft = 0;
    v.filter[0] = v.filter[1] = 0.0f;
    v.ringRead = v.ringCount = 0;
    v.streamFrame = 0;
    v.streamDone = false;
    *event = MakeHandle(slot);
    return QIR_SOUND_OK;
}

int QirLinuxSoundEngine::StartEvent(QirSoundEvent event) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (!v) return QIR_SOUND_ERR_INVALID_HANDLE;
    if (v->state == Voice::RESERVED) {
        // Fills the ring now, so that the first Mix has data without waiting for an Update.
        // Starting a voice that already plays skips this and changes nothing.
        if (v->bank->m_streaming) RefillStream(*v);
        v->state = Voice::PLAYING;
    }
    return QIR_SOUND_OK;
}

// Ends the voice at once unless it is playing and its event has a fade-out. In that case the mixer
// runs the fade and ends the voice, and the handle stays valid until then. A second call during
// the fade does not restart it.
int QirLinuxSoundEngine::StopEvent(QirSoundEvent event, bool immediate) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (!v) return QIR_SOUND_ERR_INVALID_HANDLE;
    int fadeFrames = int(v->def->fadeOut * float(kSampleRate));
    if (immediate || v->state != Voice::PLAYING || fadeFrames <= 0) {
        EndVoice(*v);
        return QIR_SOUND_OK;
    }
    if (!v->stopping) {
        v->stopping = true;
        v->fadeTotal = v->fadeLeft = fadeFrames;
    }
    return QIR_SOUND_OK;
}

int QirLinuxSoundEngine::SetEventPosition(QirSoundEvent event, const QirSoundVector& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (!v) return QIR_SOUND_ERR_INVALID_HANDLE;
    v->place = position;
    return QIR_SOUND_OK;
}

int QirLinuxSoundEngine::GetEventPosition(QirSoundEvent event, QirSoundVector* position) {
    if (!position) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (!v) return QIR_SOUND_ERR_INVALID_HANDLE;
    *position = v->place;
    return QIR_SOUND_OK;
}

// Stores the value clamped to the parameter's range; the curve is applied later, in the mixer.
int QirLinuxSoundEngine::SetEventParameter(QirSoundEvent event, const char* name, float value) {
    if (!name || !std::isfinite(value)) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (!v) return QIR_SOUND_ERR_INVALID_HANDLE;
    for (size_t i = 0; i < v->def->parameters.size(); ++i) {
        const QirSoundParameterDef& p = v->def->parameters[i];
        if (p.name == name) {
            v->parameters[i] = std::clamp(value, p.minimum, p.maximum);
            return QIR_SOUND_OK;
        }
    }
    return QIR_SOUND_ERR_PARAMETER_NOT_FOUND;
}

int QirLinuxSoundEngine::GetEventParameter(QirSoundEvent event, const char* name, float* value) {
    if (!name || !value) return QIR_SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (!v) return QIR_SOUND_ERR_INVALID_HANDLE;
    for (size_t i = 0; i < v->def->parameters.size(); ++i)
        if (v->def->parameters[i].name == name) {
            *value = v->parameters[i];
            return QIR_SOUND_OK;
        }
    return QIR_SOUND_ERR_PARAMETER_NOT_FOUND;
}

// playing may be null. A stale handle sets it to false and returns INVALID_HANDLE, while a
// reserved voice gives false with OK.
int QirLinuxSoundEngine::GetEventState(QirSoundEvent event, bool* playing) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Voice* v = Resolve(event);
    if (playing) *playing = v && v->state == Voice::PLAYING;
    return v ? QIR_SOUND_OK : QIR_SOUND_ERR_INVALID_HANDLE;
}

// ---------------------------------------------------------------------------
// Per-frame work and streams

void QirLinuxSoundEngine::RefillStream(Voice& voice) {
    // Tops up the voice's ring from the bank file until it is full or the source ends. A looping
    // event goes back to frame 0 and keeps filling, so the loop seam lies inside the ring without
    // a gap.
    const QirSoundBankEntry& e = *voice.entry;
    const size_t capacity = size_t(kStreamFrames);
    const size_t channels = e.channels;
    std::vector<uint8_t> chunk;
    while (!voice.streamDone && voice.ringCount < capacity) {
        // Without this, a looping entry with no frames would keep reading 0 frames and not leave
        // the loop.
        if (e.frames == 0) {
            voice.streamDone = true;
            break;
        }
        size_t writeAt = (voice.ringRead + voice.ringCount) % capacity;
        // Takes the smallest of the free space, the run up to the end of the ring, the frames left
        // in the source and 4096. With a capacity of 10, ringRead 4 and ringCount 3, writing
        // starts at 7 and fits 3 frames; the next round writes the other 4 from 0.
        size_t count = std::min({capacity - voice.ringCount, capacity - writeAt,
                                 size_t(e.frames - voice.streamFrame), size_t(4096)});
        chunk.resize(count * channels * 2);
        unsigned int got = 0;
        unsigned int at = e.offset + voice.streamFrame * unsigned(channels) * 2u;
        // Seeks before each read because the voices of one bank share its file handle.
        if (m_files.seek(voice.bank->m_file, at) != QIR_SOUND_OK ||
            m_files.read(voice.bank->m_file, chunk.data(), unsigned(chunk.size()), &got) != QIR_SOUND_OK ||
            got != chunk.size()) {
            // A failing stream plays out what it has.
            voice.streamDone = true;
            break;
        }
        int16_t* dst = voice.ring.data() + writeAt * channels;
        for (size_t i = 0; i < count * channels; ++i)
            dst[i] = int16_t(uint16_t(chunk[2 * i] | (chunk[2 * i + 1] << 8)));
        voice.ringCount += count;
        voice.streamFrame += uint32_t(count);
        if (voice.streamFrame >= e.frames) {
            if (voice.def->loop)
                voice.streamFrame = 0;
            else
                voice.streamDone = true;
        }
    }
}

// Has to run often enough that the rings do not run dry between calls. Ending reserved voices here
// keeps handles that were fetched but not started from holding slots.
int QirLinuxSoundEngine::Update() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialised) return QIR_SOUND_ERR_UNINITIALIZED;
    for (Voice& v : m_voices) {
        if (v.state == Voice::RESERVED)
            EndVoice(v);
        else if (v.state == Voice::PLAYING && v.bank->m_streaming)
            RefillStream(v);
    }
    return QIR_SOUND_OK;
}

// ---------------------------------------------------------------------------
// Mixer

void QirLinuxSoundEngine::MixVoice(Voice& v, float* out, int frames) {
    // Adds one voice to out, interleaved stereo that Mix has zeroed. Gain, pitch and cutoff are
    // worked out once per call, so a changed setting is heard from the next call on.
    const QirSoundEventDef& def = *v.def;
    float gain = def.volume;
    bool paused = false;
    // Volumes multiply up the chain: an event at 0.5 in a category at 0.5 under a master at 1
    // gives 0.25. A mute at one level is enough to give 0, and a pause at one level is enough to
    // hold the voice.
    for (const QirSoundCategory* c = def.categoryObject; c; c = c->m_parent) {
        gain *= c->m_mute ? 0.0f : c->m_volume;
        paused = paused || c->m_paused;
    }
    // Returns before position, fade and ring move, so the voice later resumes where it was.
    if (paused) return;

    float pitch = def.pitch;
    float cutoff = -1.0f;
    // Several volume or pitch parameters multiply; of several low-pass parameters the last one
    // counts.
    for (size_t i = 0; i < def.parameters.size(); ++i) {
        const QirSoundParameterDef& p = def.parameters[i];
        float amount = p.Evaluate(v.parameters[i]);
        if (p.effect == QIR_SOUND_EFFECT_VOLUME)
            gain *= std::clamp(amount, 0.0f, 1.0f);
        else if (p.effect == QIR_SOUND_EFFECT_PITCH)
            pitch *= std::clamp(amount, 0.0625f, 16.0f);
        else if (p.effect == QIR_SOUND_EFFECT_LOWPASS)
            cutoff = amount;
    }
    // Skipped when maxDistance is not above minDistance, which also rules out a division by 0.
    // With a range of 2 to 10, a distance of 4 scales the gain by 1 - 2 / 8 = 0.75.
    if (def.maxDistance > def.minDistance) {
        float d = std::sqrt(v.place.x * v.place.x + v.place.y * v.place.y + v.place.z * v.place.z);
        if (d >= def.maxDistance)
            gain = 0.0f;
        else if (d > def.minDistance)
            gain *= 1.0f - (d - def.minDistance) / (def.maxDistance - def.minDistance);
    }
    // One-pole low-pass; off at or above the Nyquist frequency.
    float alpha = 1.0f;
    // With alpha at 1 the filter copies its input, so its state stays current while it is off. A
    // negative cutoff, the starting value, leaves it off; a cutoff of 0 is treated as 1 Hz.
    if (cutoff >= 0.0f && cutoff < 0.5f * float(kSampleRate))
        alpha = 1.0f - std::exp(-2.0f * float(M_PI) * std::max(cutoff, 1.0f) / float(kSampleRate));

    const QirSoundBankEntry& e = *v.entry;
    const int channels = e.channels;
    // Source frames per output frame: an entry at half the output rate with pitch 1 gives 0.5, so
    // each source frame spans two output frames.
    const double step = double(e.sampleRate) / double(kSampleRate) * double(pitch);
    const bool streaming = v.bank->m_streaming;
    const size_t capacity = size_t(kStreamFrames);

    for (int f = 0; f < frames; ++f) {
        float s[2];
        if (streaming) {
            // An empty ring ends the voice if the source is done. Otherwise the voice adds nothing
            // for the rest of this call and goes on after the next refill.
            if (v.ringCount == 0) {
                if (v.streamDone) {
                    EndVoice(v);
                    return;
                }
                return;  // starved until the next refill
            }
            const int16_t* a = v.ring.data() + v.ringRead * size_t(channels);
            // The neighbour for interpolation may sit at the start of the ring; if just one frame
            // is buffered, that frame is used twice.
            const int16_t* b =
                v.ringCount > 1 ? v.ring.data() + ((v.ringRead + 1) % capacity) * size_t(channels) : a;
            float t = float(v.position);
            for (int c = 0; c < channels; ++c)
                s[c] = (float(a[c]) + (float(b[c]) - float(a[c])) * t) * (1.0f / 32768.0f);
        } else {
            if (e.frames == 0) {
                EndVoice(v);
                return;
            }
            size_t i0 = size_t(v.position);
            // The last frame blends into frame 0 when looping, else into itself, so the read stays
            // inside the samples.
            size_t i1 = i0 + 1 < e.frames ? i0 + 1 : (def.loop ? 0 : i0);
            float t = float(v.position - double(i0));
            const int16_t* a = e.samples.data() + i0 * size_t(channels);
            const int16_t* b = e.samples.data() + i1 * size_t(channels);
            for (int c = 0; c < channels; ++c)
                s[c] = (float(a[c]) + (float(b[c]) - float(a[c])) * t) * (1.0f / 32768.0f);
        }
        if (channels == 1) s[1] = s[0];

        float g = gain;
        if (v.stopping) {
            // With fadeTotal 4, three frames are heard at 1, 0.75 and 0.5 of the gain; on the
            // fourth, fadeLeft reaches 0 and the voice ends without adding to out.
            g *= float(v.fadeLeft) / float(v.fadeTotal);
            if (--v.fadeLeft <= 0) {
                EndVoice(v);
                return;
            }
        }
        for (int c = 0; c < 2; ++c) {
            v.filter[c] += alpha * (s[c] - v.filter[c]);
            out[2 * f + c] += v.filter[c] * g;
        }

        v.position += step;
        if (streaming) {
            // Whole frames leave the ring and the fraction stays: 0.75 + 1.5 = 2.25 drops 2 frames
            // and leaves 0.25. The cap matters when a step passes the end of the buffered data.
            size_t consumed = std::min(size_t(v.position), v.ringCount);
            v.ringRead = (v.ringRead + consumed) % capacity;
            v.ringCount -= consumed;
            v.position -= double(consumed);
            if (v.ringCount == 0) v.position = 0.0;
        } else if (v.position >= double(e.frames)) {
            if (!def.loop) {
                EndVoice(v);
                return;
            }
            // fmod rather than one subtraction, as a step may be longer than a short loop. A
            // position of 100.5 in 100 frames becomes 0.5.
            v.position = std::fmod(v.position, double(e.frames));
        }
    }
}

// Clears the buffer, then lets the playing voices add themselves. The sum is not limited here and
// can go beyond 1 when voices overlap; MixS16 handles that for its own output.
void QirLinuxSoundEngine::Mix(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + size_t(frames) * kOutputChannels, 0.0f);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (Voice& v : m_voices)
        if (v.state == Voice::PLAYING) MixVoice(v, out, frames);
}

void QirLinuxSoundEngine::MixS16(int16_t* out, int frames) {
    if (!out || frames <= 0) return;
    // Grows once per thread; the device calls with a steady size.
    static thread_local std::vector<float> buffer;
    buffer.resize(size_t(frames) * kOutputChannels);
    Mix(buffer.data(), frames);
    m_limiter.Process(buffer.data(), frames);
    // The clamp keeps the conversion in range whatever the limiter returns; 1.0 becomes 32767 and
    // -1.0 becomes -32767.
    for (size_t i = 0; i < size_t(frames) * kOutputChannels; ++i)
        out[i] = int16_t(std::lrint(std::clamp(buffer[i], -1.0f, 1.0f) * 32767.0f));
}
