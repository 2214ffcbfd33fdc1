/*
 * Checks a loaded popup image before its structs are read in place. Check validates the header and
 * the record table, then CheckRecord follows each record's texts, properties and buttons through
 * an ImageView. An array's extent is checked before its entries are read, because the entries hold
 * further offsets. The accessors do no bounds checks, so an image has to pass here first.
 */
#include "QirUIPopupDefinition.h"

#include <cstring>

namespace {

// Resolves self-relative references against the bounds of one image.
class ImageView {
public:
    ImageView(const void* image, size_t size) : m_begin(static_cast<const char*>(image)), m_size(size) {}

    // The target of the field when `bytes` bytes fit there (4-aligned);
    // null for an absent field or one that leaves the image.
    const char* Block(const NuvSelfRelativeOffset& field, uint64_t bytes) const {
        // The start is tested first so that the subtraction cannot wrap. In a 96-byte image, two
        // 44-byte records at position 8 need 88 bytes and just fit; a third would not.
        const int64_t position = Position(field);
        if (position < 0 || (uint64_t)position > m_size || bytes > m_size - (uint64_t)position ||
            position % 4)
            return nullptr;
        return m_begin + position;
    }
    // True for an absent text or one that ends inside the image.
    bool Text(const NuvSelfRelativeOffset& field) const {
        if (field.offset == 0) return true;
        const int64_t position = Position(field);
        // A start exactly at the end is refused too, since even an empty text needs its NUL.
        if (position < 0 || (uint64_t)position >= m_size) return false;
        return std::memchr(m_begin + position, 0, m_size - (size_t)position) != nullptr;
    }
    // Count entries of T at the field: none needed when count is 0.
    template <class T>
    bool Entries(const NuvSelfRelativeOffset& field, uint32_t count) const {
        // The product is taken in 64 bits, so a huge count cannot wrap to a small size.
        return count == 0 || Block(field, (uint64_t)count * sizeof(T)) != nullptr;
    }
    bool Properties(const NuvSelfRelativeOffset& field, uint32_t count) const {
        if (!Entries<QirUIPopupProperty>(field, count)) return false;
        const QirUIPopupProperty* entries = count ? field.Get<QirUIPopupProperty>() : nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            // The name must end inside its own 64 bytes, because FindProperty compares it with
            // strcmp.
            if (!std::memchr(entries[i].m_name, 0, sizeof(entries[i].m_name))) return false;
            if (!Text(entries[i].m_value)) return false;
        }
        return true;
    }

private:
    int64_t Position(const NuvSelfRelativeOffset& field) const {
        if (field.offset == 0) return -1;
        // Offsets count from the field itself: a field at byte 20 holding 100 refers to byte 120.
        // The field must therefore lie inside the image.
        return (reinterpret_cast<const char*>(&field) - m_begin) + (int64_t)field.offset;
    }

    const char* m_begin;
    size_t m_size;
};

bool CheckRecord(const ImageView& view, const QirUIPopupRecord& record) {
    for (const NuvSelfRelativeOffset* text :
         {&record.m_name, &record.m_template, &record.m_title, &record.m_mainText, &record.m_helpText})
        if (!view.Text(*text)) return false;
    if (!view.Properties(record.m_properties, record.m_propertyCount)) return false;
    if (!view.Entries<QirUIPopupButton>(record.m_buttons, record.m_buttonCount)) return false;
    const QirUIPopupButton* buttons = record.m_buttonCount ? record.GetButtons() : nullptr;
    for (uint32_t i = 0; i < record.m_buttonCount; ++i) {
        if (!view.Text(buttons[i].m_text)) return false;
        if (!view.Properties(buttons[i].m_properties, buttons[i].m_propertyCount)) return false;
    }
    return true;
}

}  // namespace

// The match is case-sensitive. A property without a value text gives "", so null means that no
// such property exists.
const char* QirUIPopupButton::FindProperty(const char* name) const {
    const QirUIPopupProperty* entries = m_propertyCount ? GetProperties() : nullptr;
    for (uint32_t i = 0; entries && i < m_propertyCount; ++i)
        if (std::strcmp(entries[i].m_name, name) == 0) return entries[i].GetValue();
    return nullptr;
}

bool QirUIPopupDefinitionImage::Check(const void* image, size_t size, const QirUIPopupRecord** records,
                                      uint32_t* count) {
    if (!image || size < 8) return false;
    const ImageView view(image, size);
    const NuvSelfRelativeOffset* first = static_cast<const NuvSelfRelativeOffset*>(image);
    uint32_t n = 0;
    // The count sits in the second four bytes, which the size test above guarantees.
    std::memcpy(&n, static_cast<const char*>(image) + 4, sizeof(n));
    const QirUIPopupRecord* table = nullptr;
    if (first->offset != 0) {
        table = reinterpret_cast<const QirUIPopupRecord*>(
            view.Block(*first, (uint64_t)n * sizeof(QirUIPopupRecord)));
        if (!table) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!CheckRecord(view, table[i])) return false;
    } else {
        n = 0;  // no table: nothing to count
    }
    // The outputs are written only on success; a failed check leaves the caller's variables as
    // they were.
    if (records) *records = table;
    if (count) *count = n;
    return true;
}
