#pragma once
// Single typed values kept in the platform's user defaults (QirLinuxUserDefaults:
// a file under the home root). Keys are engine strings; a key that is not
// well-formed UTF-8 is never written and reads as the zero value. A missing
// key reads false, 0, 0.0 or "". A value stored with another type is read
// through the stored value's conversion.

#include <cstdint>
#include <memory>

#include "NuvEvent.h"
#include "NuvNamedValueList.h"
#include "NuvString.h"

class QirLinuxUserDefaults;
struct QirLinuxStoredValue;

// The platform dictionary a storage reads and writes whole: named values of
// the types bool, int, 64-bit int, float and text.
typedef NuvNamedValueList QirNamedValueDictionary;

class QirLinuxNamedValueStorage {
public:
    // Over the standard user defaults of the home root.
    QirLinuxNamedValueStorage();
    // Over the user defaults kept in this file.
    explicit QirLinuxNamedValueStorage(const char* preferencesFile);
    virtual ~QirLinuxNamedValueStorage();
    QirLinuxNamedValueStorage(const QirLinuxNamedValueStorage&) = delete;
    QirLinuxNamedValueStorage& operator=(const QirLinuxNamedValueStorage&) = delete;

    // Writes the user defaults to their file.
    virtual void Synchronise();
    virtual void SetBool(const NuvString& key, bool value);
    virtual bool GetBool(const NuvString& key);
    virtual void SetInt(const NuvString& key, int value);
    virtual int GetInt(const NuvString& key);
    virtual void SetInt64(const NuvString& key, int64_t value);
    virtual int64_t GetInt64(const NuvString& key);
    virtual void SetFloat(const NuvString& key, float value);
    virtual float GetFloat(const NuvString& key);
    virtual void SetString(const NuvString& key, const NuvString& value);
    virtual NuvString GetString(const NuvString& key);
    virtual void SetDictionary(const NuvString& key, const QirNamedValueDictionary& value);
    virtual QirNamedValueDictionary GetDictionary(const NuvString& key);

    QirLinuxUserDefaults* GetUserDefaults() const { return m_defaults.get(); }

    // True when the key can be used with the platform stores.
    static bool IsValidKey(const NuvString& key);

protected:
    // A dictionary in stored form and back (a value of another kind gives an
    // empty dictionary).
    static QirLinuxStoredValue ToStoredDictionary(const QirNamedValueDictionary& dictionary);
    static QirNamedValueDictionary FromStoredDictionary(const QirLinuxStoredValue* stored);

    // Kept for listeners; no storage fires it.
    NuvEvent<const NuvString&> m_event;
    std::shared_ptr<QirLinuxUserDefaults> m_defaults;
};
