/*
 * Loads typed setting events from one EVDS container into a map keyed by name and pushes their
 * values into variables that callers have bound. The constructor publishes the instance, takes a
 * container reference, then runs Load to build the map and Refresh to read the values again. A
 * Bind call copies the current value at once and records the address; each later Refresh writes
 * through that address, so a variable must be unbound before its storage ends. A setting's kind
 * selects the event type, the cell member and the pointer type.
 */
#include "QirGameSettings.h"

#include <cstdlib>
#include <cstring>

#include "NuvAny.h"
#include "NuvEVDS.h"
#include "NuvEVDSContainer.h"
#include "NuvHandleManager.h"
#include "NuvLog.h"

const char* const kQirGameSettingsPath = "game_settings/qir_game_settings.xml";

namespace {
QirGameSettings* s_instance = nullptr;

// Handle width asked of the EVDS manager for the settings container.
const int kContainerHandleBits = 11;

// Indexed by QirGameSettings::Kind, so the order has to stay float, int, bool: Load uses its loop
// counter both as the index here and as the kind it stores.
const char* const kEventTypes[] = {"FloatGameSetting", "IntGameSetting", "BoolGameSetting"};

// A property as text; "Error" when missing or not a text.
NuvString ReadText(const NuvObject* event, const char* name) {
    const NuvAny* value = event ? event->GetProperty(name) : nullptr;
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? *text : NuvString("Error");
}

// A numeric property widened to double; false when missing or not a number.
bool ReadNumber(const NuvAny* value, double& out) {
    // A text goes through strtod, which stops at the first character it cannot use: "12abc" gives
    // 12 and "abc" gives 0, and both still count as a number.
    if (!value) return false;
    if (const float* f = value->Get<float>())
        out = *f;
    else if (const int* i = value->Get<int>())
        out = *i;
    else if (const double* d = value->Get<double>())
        out = *d;
    else if (const bool* b = value->Get<bool>())
        out = *b ? 1.0 : 0.0;
    else if (const unsigned int* u = value->Get<unsigned int>())
        out = *u;
    else if (const short* s = value->Get<short>())
        out = *s;
    else if (const unsigned short* us = value->Get<unsigned short>())
        out = *us;
    else if (const char* c = value->Get<char>())
        out = *c;
    else if (const unsigned char* uc = value->Get<unsigned char>())
        out = *uc;
    else if (const int64_t* l = value->Get<int64_t>())
        out = (double)*l;
    else if (const NuvString* text = value->Get<NuvString>())
        out = std::strtod(text->c_str(), nullptr);
    else
        return false;
    return true;
}

// A property read as the kind's cell; 0 (0.0, false) when missing.
QirGameSettings::Cell ReadCell(const NuvObject* event, const char* name, int32_t kind) {
    QirGameSettings::Cell cell{};
    double number = 0.0;
    const NuvAny* value = event ? event->GetProperty(name) : nullptr;
    if (!value) return cell;
    if (kind == QirGameSettings::KIND_INT) {
        // An int property keeps every bit; other numbers are truncated.
        if (const int* i = value->Get<int>())
            cell.i = *i;
        else if (ReadNumber(value, number))
            cell.i = (int32_t)number;
    } else if (kind == QirGameSettings::KIND_BOOL) {
        if (ReadNumber(value, number)) cell.i = number != 0.0 ? 1 : 0;
        // A text is read a second time for a bool: strtod turns "true" into 0, so the ToBool
        // result has to come last and replace the number's.
        if (const NuvString* text = value->Get<NuvString>()) {
            bool b = false;
            NuvString::ToBool(*text, b);
            cell.i = b ? 1 : 0;
        }
    } else if (ReadNumber(value, number))
        cell.f = (float)number;
    return cell;
}

// The casts rely on the kind alone, so the address must point to a variable of exactly that type.
// The kind check in FindBindable ensures this for the typed Bind methods.
void WriteCell(void* address, int32_t kind, QirGameSettings::Cell cell) {
    if (kind == QirGameSettings::KIND_BOOL)
        *static_cast<bool*>(address) = cell.i != 0;
    else if (kind == QirGameSettings::KIND_INT)
        *static_cast<int32_t*>(address) = cell.i;
    else
        *static_cast<float*>(address) = cell.f;
}

NuvObject* ResolveEvent(NuvHandleManager* manager, const NuvHandle& handle) {
    return manager ? manager->Resolve(handle) : nullptr;
}
}  // namespace

QirGameSettings::QirGameSettings(NuvEVDS* evds, const char* path) : m_evds(evds), m_path(path ? path : "") {
    // Published before loading, so Get returns this instance even when the container cannot be
    // loaded; a later instance takes the place of an earlier one.
    s_instance = this;
    if (m_evds && !m_path.empty())
        m_containerLoaded = m_evds->LoadContainer(m_path.c_str(), kContainerHandleBits, "", 0) != nullptr;
    if (!m_containerLoaded)
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "Game settings: cannot load \"%s\"", m_path.c_str());
    Load();
    Refresh();
}

QirGameSettings::~QirGameSettings() {
    // Only the reference taken here is dropped; another holder of the same
    // path keeps its container.
    if (m_evds && m_containerLoaded) m_evds->FreeContainer(m_path.c_str());
    m_containerLoaded = false;
    m_settings.clear();
    // An older instance destroyed after a newer one was created must leave the newer one
    // published.
    if (s_instance == this) s_instance = nullptr;
}

QirGameSettings* QirGameSettings::Get() {
    return s_instance;
}

void QirGameSettings::Load() {
    NuvEVDSContainer* container =
        m_evds && m_containerLoaded ? m_evds->FindContainer(m_path.c_str()) : nullptr;
    if (!container) return;
    // The kinds are read in the order float, int, bool into one map, so a name used by two event
    // types ends with the later kind: an int and a bool event both named "x" leave a bool setting.
    for (int32_t kind = KIND_FLOAT; kind <= KIND_BOOL; ++kind) {
        NuvVector<NuvEVDSEventRef> events;
        container->FindEvents(kEventTypes[kind], events, "");
        for (const NuvEVDSEventRef& ref : events) {
            const NuvObject* event = ResolveEvent(ref.m_HandleManager, ref.m_Handle);
            // Read as the file lists them; the menu texts are not kept.
            ReadText(event, "menu_name");
            ReadText(event, "display_name");
            NuvString name = ReadText(event, "name");
            // Creates the entry or reuses the one of that name, which is why every field is set
            // again below. Events without a name share the key "Error".
            Setting& setting = m_settings[name];
            setting.m_handle = ref.m_Handle;
            setting.m_handleManager = ref.m_HandleManager;
            setting.m_bindings.clear();
            setting.m_kind = kind;
            setting.m_value = ReadCell(event, "value", kind);
            if (kind == KIND_BOOL) {
                setting.m_min = Cell{};
                setting.m_max = Cell{};
            } else {
                setting.m_min = ReadCell(event, "min", kind);
                setting.m_max = ReadCell(event, "max", kind);
            }
        }
    }
}

namespace {
bool IsBound(const QirGameSettings::Setting& setting, const QirGameSettings::Binding& binding) {
    for (const QirGameSettings::Binding& b : setting.m_bindings)
        if (b.m_address == binding.m_address && b.m_callback == binding.m_callback) return true;
    return false;
}
}  // namespace

void QirGameSettings::Refresh() {
    for (auto& entry : m_settings) {
        Setting& setting = entry.second;
        const NuvObject* event = ResolveEvent(setting.m_handleManager, setting.m_handle);
        const Cell previous = setting.m_value;
        setting.m_value = ReadCell(event, "value", setting.m_kind);
        // Comparing the bits lets one test serve the three kinds. For a float, going from 0.0 to
        // -0.0 counts as a change, while a NaN with the same bits does not.
        const bool changed = setting.m_value.bits != previous.bits;
        // Over a copy: a callback may bind or unbind (its own variable or
        // another). A binding removed meanwhile is skipped; one added meanwhile
        // already holds the value.
        const NuvVector<Binding> bindings(setting.m_bindings);
        for (const Binding& binding : bindings) {
            if (!IsBound(setting, binding)) continue;
            // Written even when the value is unchanged, so a refresh overwrites whatever the game
            // stored in the variable meanwhile; only the callback depends on the change. It runs
            // before the setting's later bindings are written.
            WriteCell(binding.m_address, setting.m_kind, setting.m_value);
            if (changed && binding.m_callback) binding.m_callback(binding.m_address);
        }
    }
}

// The kind has to match exactly, as there is no conversion: BindInt on a float setting finds
// nothing here.
QirGameSettings::Setting* QirGameSettings::FindBindable(const char* name, int32_t kind) {
    if (!name) return nullptr;
    auto it = m_settings.find(NuvString(name));
    if (it == m_settings.end() || it->second.m_kind != kind) return nullptr;
    return &it->second;
}

void QirGameSettings::BindFloat(const char* name, float* variable, QirGameSettingCallback callback) {
    Setting* setting = variable ? FindBindable(name, KIND_FLOAT) : nullptr;
    if (!setting) return;
    *variable = setting->m_value.f;
    setting->m_bindings.push_back(Binding{variable, callback});
}

void QirGameSettings::BindInt(const char* name, int* variable, QirGameSettingCallback callback) {
    Setting* setting = variable ? FindBindable(name, KIND_INT) : nullptr;
    if (!setting) return;
    *variable = setting->m_value.i;
    setting->m_bindings.push_back(Binding{variable, callback});
}

void QirGameSettings::BindBool(const char* name, bool* variable, QirGameSettingCallback callback) {
    Setting* setting = variable ? FindBindable(name, KIND_BOOL) : nullptr;
    if (!setting) return;
    *variable = setting->m_value.i != 0;
    setting->m_bindings.push_back(Binding{variable, callback});
}

void QirGameSettings::Unbind(const void* variable) {
    for (auto& entry : m_settings) {
        NuvVector<Binding>& bindings = entry.second.m_bindings;
        for (auto it = bindings.begin(); it != bindings.end(); ++it) {
            if (it->m_address == variable) {
                // The erase invalidates the iterator, so the inner loop must end here. A variable
                // bound twice to one setting therefore needs two Unbind calls.
                bindings.erase(it);
                break;
            }
        }
    }
}

const QirGameSettings::Setting* QirGameSettings::FindSetting(const char* name) const {
    if (!name) return nullptr;
    auto it = m_settings.find(NuvString(name));
    return it == m_settings.end() ? nullptr : &it->second;
}
