#pragma once
// Layout of compiled popup definition images, as popup definitions
// resources load them (whole files, little-endian, 4-byte fields). Every
// reference is a self-relative offset (0 = none; a text that is none reads
// as ""):
//
//     header            +0 first popup record, +4 record count
//     popup record (44) name, template resource name, title, main text,
//                       help text, priority, default button index,
//                       properties (+count), buttons (+count)
//     property (68)     64-byte NUL-terminated name, value text
//     button (12)       text, properties (+count)
//
// The structs below are views over the image; the image belongs to its
// resource. QirUIPopupDefinitionImage::Check walks every reference before a
// popup window is given the records.

#include <cstddef>
#include <cstdint>

#include "NuvControlActionManager.h"

struct QirUIPopupProperty {
    char m_name[64];
    NuvSelfRelativeOffset m_value;

    const char* GetValue() const { return Text(m_value); }
    static const char* Text(const NuvSelfRelativeOffset& field) {
        const char* text = field.GetText();
        return text ? text : "";
    }
};
static_assert(sizeof(QirUIPopupProperty) == 68, "popup property entries are 68 bytes");

struct QirUIPopupButton {
    NuvSelfRelativeOffset m_text;
    NuvSelfRelativeOffset m_properties;
    uint32_t m_propertyCount;

    const char* GetText() const { return QirUIPopupProperty::Text(m_text); }
    const QirUIPopupProperty* GetProperties() const { return m_properties.Get<QirUIPopupProperty>(); }
    // The value of the first property of that name, or null.
    const char* FindProperty(const char* name) const;
};
static_assert(sizeof(QirUIPopupButton) == 12, "popup button entries are 12 bytes");

struct QirUIPopupRecord {
    NuvSelfRelativeOffset m_name;
    NuvSelfRelativeOffset m_template;
    NuvSelfRelativeOffset m_title;
    NuvSelfRelativeOffset m_mainText;
    NuvSelfRelativeOffset m_helpText;
    int32_t m_priority;
    int32_t m_defaultButton;
    NuvSelfRelativeOffset m_properties;
    uint32_t m_propertyCount;
    NuvSelfRelativeOffset m_buttons;
    uint32_t m_buttonCount;

    const char* GetName() const { return QirUIPopupProperty::Text(m_name); }
    const char* GetTemplate() const { return QirUIPopupProperty::Text(m_template); }
    const char* GetTitle() const { return QirUIPopupProperty::Text(m_title); }
    const char* GetMainText() const { return QirUIPopupProperty::Text(m_mainText); }
    const char* GetHelpText() const { return QirUIPopupProperty::Text(m_helpText); }
    const QirUIPopupProperty* GetProperties() const { return m_properties.Get<QirUIPopupProperty>(); }
    const QirUIPopupButton* GetButtons() const { return m_buttons.Get<QirUIPopupButton>(); }
};
static_assert(sizeof(QirUIPopupRecord) == 44, "popup records are 44 bytes");

struct QirUIPopupDefinitionImage {
    // The first record and the record count of a whole image, when every
    // reference in it stays inside the image and every text ends inside it;
    // false otherwise (a damaged or foreign file).
    static bool Check(const void* image, size_t size, const QirUIPopupRecord** records, uint32_t* count);
};
