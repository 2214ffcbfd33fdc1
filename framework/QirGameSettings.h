#pragma once
// Designer-tuned gameplay constants, read from one EVDS container of typed
// setting events and handed out by binding:
//
//     float zoom = 1.0f;                     // kept when the setting is absent
//     QirGameSettings::Get()->BindFloat("camera_zoom_initial", &zoom, nullptr);
//     ...
//     QirGameSettings::Get()->Unbind(&zoom); // before 'zoom' goes away
//
// Every event of the types "FloatGameSetting", "IntGameSetting" and
// "BoolGameSetting" is one setting; its properties "name", "value", "min" and
// "max" give the setting (a missing text reads "Error", a missing number 0).
// A later Refresh reads every value again from its event, writes it into the
// bound variables and calls a binding's callback when the value changed.
// Main thread only.

#include <cstdint>

#include "NuvMap.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvEVDS;
class NuvHandleManager;

// The settings file of the game, a path of the engine file system.
extern const char* const kQirGameSettingsPath;

// Called with the address of the bound variable after a refresh changed it.
typedef void (*QirGameSettingCallback)(void* variable);

class QirGameSettings {
public:
    enum Kind {
        KIND_FLOAT = 0,
        KIND_INT = 1,
        KIND_BOOL = 2,
    };

    // One 32-bit value, read as float, signed int or bool by the kind (a bool
    // is stored as 0 or 1 in the int).
    union Cell {
        float f;
        int32_t i;
        uint32_t bits;
    };

    struct Binding {
        void* m_address = nullptr;
        QirGameSettingCallback m_callback = nullptr;
    };

    struct Setting {
        // The container event the setting came from.
        NuvHandle m_handle;
        NuvHandleManager* m_handleManager = nullptr;
        NuvVector<Binding> m_bindings;
        int32_t m_kind = KIND_FLOAT;
        Cell m_value{};
        Cell m_min{};
        Cell m_max{};
    };

    // Publishes this instance, loads the container at the path through the
    // EVDS manager, then Load and Refresh. Without a manager, or when the file
    // does not give a container, the settings stay empty (one error logged).
    explicit QirGameSettings(NuvEVDS* evds, const char* path = kQirGameSettingsPath);
    // Releases the container reference taken by the constructor and empties
    // the map; clears the published pointer when it is this instance.
    ~QirGameSettings();
    QirGameSettings(const QirGameSettings&) = delete;
    QirGameSettings& operator=(const QirGameSettings&) = delete;

    // The published instance, or null.
    static QirGameSettings* Get();

    // Copies the value of the setting with that name and kind into the
    // variable and records the binding; an absent name or another kind leaves
    // the variable untouched and records nothing.
    void BindFloat(const char* name, float* variable, QirGameSettingCallback callback);
    void BindInt(const char* name, int* variable, QirGameSettingCallback callback);
    void BindBool(const char* name, bool* variable, QirGameSettingCallback callback);
    // In every setting, removes the first binding of that address.
    void Unbind(const void* variable);

    // Rebuilds the map from the loaded container's setting events (bindings
    // of re-read settings are dropped); the last event of a name wins.
    void Load();
    // Reads every value again from its event (a vanished event reads 0) and
    // writes it into the bound variables.
    void Refresh();

    // Inspection.
    int GetSettingCount() const { return (int)m_settings.size(); }
    const Setting* FindSetting(const char* name) const;
    const NuvString& GetPath() const { return m_path; }
    bool IsContainerLoaded() const { return m_containerLoaded; }

private:
    Setting* FindBindable(const char* name, int32_t kind);

    NuvMap<NuvString, Setting> m_settings;
    NuvEVDS* m_evds = nullptr;
    NuvString m_path;
    // Whether the constructor holds a reference on the container.
    bool m_containerLoaded = false;
};
