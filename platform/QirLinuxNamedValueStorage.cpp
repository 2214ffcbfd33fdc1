/*
 * Converts between the engine's value types and the stored values of a user defaults object, which
 * every accessor reaches through m_defaults. A setter checks the key, wraps the value in its
 * stored kind and calls Set. A getter checks the key, calls Find and narrows what it gets to the
 * type asked for, with a zero value when nothing is found. Dictionaries pass through
 * FromDictionary and ToDictionary, which must stay in step: a kind written by one has to be read
 * back by the other.
 */
#include "QirLinuxNamedValueStorage.h"

#include <cfloat>
#include <cmath>

#include "NuvNamedValue.h"
#include "QirLinuxUserDefaults.h"

namespace {
std::string ToKey(const NuvString& key) {
    // The length is passed explicitly, so a zero byte inside the key does not end it.
    return std::string(key.data(), key.length());
}

// A 64-bit integer read as an int keeps its low 32 bits.
int LowWord(int64_t value) {
    // Wraps rather than clamps: 4294967301 (2^32 + 5) gives 5, and 2147483648 gives -2147483648.
    return int(int32_t(uint32_t(uint64_t(value))));
}

float ToFloat(double value) {
    // Casting a finite double beyond float's range is undefined, so 1e39 becomes infinity and
    // -1e39 minus infinity here. NaN and the infinities fail the isfinite test and go through the
    // plain cast.
    if (std::isfinite(value) && std::fabs(value) > double(FLT_MAX)) return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return float(value);
}

QirLinuxStoredValue FromDictionary(const QirNamedValueDictionary& dictionary) {
    QirLinuxStoredValue stored;
    stored.kind = QirLinuxStoredValue::KIND_DICTIONARY;
    // The loop takes its entries by non-const reference, hence the cast; it must not assign to
    // them, as callers pass a const dictionary.
    QirNamedValueDictionary& list = const_cast<QirNamedValueDictionary&>(dictionary);
    for (int i = 0; i < list.GetCount(); ++i) {
        NuvNamedValue& entry = list.GetByIndex(i);
        const char* name = entry.GetName();
        // An entry without a name has no key to be stored under, so it is left out.
        if (!name) continue;
        QirLinuxStoredValue value;
        switch (entry.GetBaseType()) {
            case NuvVariant::TYPE_BOOL:
                value = QirLinuxStoredValue::Bool(NuvVariant(entry).GetBool());
                break;
            case NuvVariant::TYPE_INT:
                value = QirLinuxStoredValue::Integer(NuvVariant(entry).GetInt());
                break;
            case NuvVariant::TYPE_INT64:
                // Both integer widths share one stored kind, so the width is lost: a 64-bit 5
                // comes back from ToDictionary as an int.
                value = QirLinuxStoredValue::Integer(NuvVariant(entry).GetInt64());
                break;
            case NuvVariant::TYPE_FLOAT:
                value = QirLinuxStoredValue::Real(NuvVariant(entry).GetFloat());
                break;
            // Every other type is kept as its text and so comes back as a string.
            default: {
                const NuvString text = entry.GetAsString();
                value = QirLinuxStoredValue::String(std::string(text.data(), text.length()));
                break;
            }
        }
        // Entries keep the list's order, and a repeated name is appended again, not merged.
        stored.entries.emplace_back(name, value);
    }
    return stored;
}

QirNamedValueDictionary ToDictionary(const QirLinuxStoredValue* stored) {
    QirNamedValueDictionary dictionary;
    // Accepting null lets GetDictionary hand over the result of Find unchecked.
    if (!stored || stored->kind != QirLinuxStoredValue::KIND_DICTIONARY) return dictionary;
    for (const auto& entry : stored->entries) {
        const char* name = entry.key.c_str();
        const QirLinuxStoredValue& value = entry.value;
        switch (value.kind) {
            case QirLinuxStoredValue::KIND_BOOL:
                dictionary.SetValue(name, value.integer != 0);
                break;
            case QirLinuxStoredValue::KIND_INTEGER:
                // The width is chosen by value: 5 survives the trip through int32_t and is set as
                // an int, while 3000000000 turns into -1294967296, differs, and stays 64-bit.
                if (value.integer == int64_t(int32_t(value.integer)))
                    dictionary.SetValue(name, int(value.integer));
                else
                    dictionary.SetValue(name, value.integer);
                break;
            case QirLinuxStoredValue::KIND_REAL:
                dictionary.SetValue(name, ToFloat(value.real));
                break;
            default:
                // Passed as a C string, so the text ends at its first zero byte.
                dictionary.SetValue(name, NuvString(value.text.c_str()));
                break;
        }
    }
    return dictionary;
}
}  // namespace

QirLinuxNamedValueStorage::QirLinuxNamedValueStorage()
    : m_defaults(QirLinuxUserDefaults::Open(QirLinuxUserDefaults::GetStandardPath())) {}

QirLinuxNamedValueStorage::QirLinuxNamedValueStorage(const char* preferencesFile)
    : m_defaults(QirLinuxUserDefaults::Open(preferencesFile ? preferencesFile : "")) {}

QirLinuxNamedValueStorage::~QirLinuxNamedValueStorage() = default;

bool QirLinuxNamedValueStorage::IsValidKey(const NuvString& key) {
    return QirLinuxKeyValueFile::IsValidUTF8(key.data(), key.length());
}

void QirLinuxNamedValueStorage::Synchronise() {
    m_defaults->Synchronise();
}

void QirLinuxNamedValueStorage::SetBool(const NuvString& key, bool value) {
    if (IsValidKey(key)) m_defaults->Set(ToKey(key), QirLinuxStoredValue::Bool(value));
}

bool QirLinuxNamedValueStorage::GetBool(const NuvString& key) {
    // The found pointer is used at once and never kept, so no later change to the defaults can
    // leave it dangling here.
    const QirLinuxStoredValue* stored = IsValidKey(key) ? m_defaults->Find(ToKey(key)) : nullptr;
    return stored ? stored->AsBool() : false;
}

void QirLinuxNamedValueStorage::SetInt(const NuvString& key, int value) {
    if (IsValidKey(key)) m_defaults->Set(ToKey(key), QirLinuxStoredValue::Integer(value));
}

int QirLinuxNamedValueStorage::GetInt(const NuvString& key) {
    const QirLinuxStoredValue* stored = IsValidKey(key) ? m_defaults->Find(ToKey(key)) : nullptr;
    return stored ? LowWord(stored->AsInteger()) : 0;
}

void QirLinuxNamedValueStorage::SetInt64(const NuvString& key, int64_t value) {
    if (IsValidKey(key)) m_defaults->Set(ToKey(key), QirLinuxStoredValue::Integer(value));
}

int64_t QirLinuxNamedValueStorage::GetInt64(const NuvString& key) {
    const QirLinuxStoredValue* stored = IsValidKey(key) ? m_defaults->Find(ToKey(key)) : nullptr;
    return stored ? stored->AsInteger() : 0;
}

void QirLinuxNamedValueStorage::SetFloat(const NuvString& key, float value) {
    if (IsValidKey(key)) m_defaults->Set(ToKey(key), QirLinuxStoredValue::Real(value));
}

float QirLinuxNamedValueStorage::GetFloat(const NuvString& key) {
    const QirLinuxStoredValue* stored = IsValidKey(key) ? m_defaults->Find(ToKey(key)) : nullptr;
    return stored ? ToFloat(stored->AsReal()) : 0.0f;
}

void QirLinuxNamedValueStorage::SetString(const NuvString& key, const NuvString& value) {
    // A bad key drops the write without any sign to the caller, as in the other setters.
    if (IsValidKey(key))
        m_defaults->Set(ToKey(key), QirLinuxStoredValue::String(std::string(value.data(), value.length())));
}

NuvString QirLinuxNamedValueStorage::GetString(const NuvString& key) {
    const QirLinuxStoredValue* stored = IsValidKey(key) ? m_defaults->Find(ToKey(key)) : nullptr;
    if (!stored) return NuvString();
    // The local string keeps the characters alive while the engine string is built from pointer
    // and length.
    const std::string text = stored->AsString();
    return NuvString(text.data(), text.size());
}

void QirLinuxNamedValueStorage::SetDictionary(const NuvString& key, const QirNamedValueDictionary& value) {
    if (IsValidKey(key)) m_defaults->Set(ToKey(key), FromDictionary(value));
}

QirNamedValueDictionary QirLinuxNamedValueStorage::GetDictionary(const NuvString& key) {
    // A bad key, a missing one and a value of another kind all give an empty dictionary, which a
    // caller cannot tell from a stored empty one.
    return ToDictionary(IsValidKey(key) ? m_defaults->Find(ToKey(key)) : nullptr);
}

// Gives derived classes the same conversion as SetDictionary, since FromDictionary is visible only
// in this source file.
QirLinuxStoredValue QirLinuxNamedValueStorage::ToStoredDictionary(const QirNamedValueDictionary& dictionary) {
    return FromDictionary(dictionary);
}

QirNamedValueDictionary QirLinuxNamedValueStorage::FromStoredDictionary(const QirLinuxStoredValue* stored) {
    return ToDictionary(stored);
}
