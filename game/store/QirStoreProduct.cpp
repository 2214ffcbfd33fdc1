/*
 * Carries the game's own product fields between a catalogue record, the C++ object and the type
 * registry. The factory makes a product that knows its store and id, ReadExtraFields then fills in
 * the rest, and WriteExtraFields puts the same keys back in the same order. A key is spelled out
 * separately for reading, writing and registering, so a renamed or added field has to be changed
 * in each place that uses it.
 */
#include "QirStoreProduct.h"

#include "NuvParseTree.h"
#include "NuvTypeRegistry.h"

QirStoreProduct::QirStoreProduct(NuvStore* store, const NuvString& productId)
    : NuvStoreProduct(store, productId) {}

NuvString QirStoreProduct::GetAppStoreId() const {
    // With m_costIap at 99 this gives m_itunesProductId, at 0 it gives m_productId. An empty
    // m_itunesProductId is returned as it is, with no fall back to m_productId.
    return m_costIap > 0 ? m_itunesProductId : m_productId;
}

bool QirStoreProduct::HasUnlock(const char* id) const {
    // Unused slots are empty strings and take part in the comparison, so an empty id would match
    // one of them.
    for (const NuvString& unlock : m_payloadUnlock)
        if (unlock == id) return true;
    return false;
}

void QirStoreProduct::ReadExtraFields(const NuvParseTreeNode& record) {
    ReadStringField(record, "type", m_type);
    ReadStringField(record, "category", m_category);
    ReadIntField(record, "category_sort_order", m_categorySortOrder);
    ReadStringField(record, "name_string", m_nameString);
    ReadStringField(record, "description_string", m_descriptionString);
    ReadStringField(record, "additional_description_string", m_additionalDescriptionString);
    ReadStringField(record, "unlock_prerequisite", m_unlockPrerequisite);
    ReadIntField(record, "cost_currency", m_costCurrency);
    ReadIntField(record, "cost_iap", m_costIap);
    ReadStringField(record, "itunes_product_id", m_itunesProductId);
    ReadIntField(record, "payload_currency_value", m_payloadCurrencyValue);
    // Slots count from 0 but their keys from 1: index 0 reads "payload_unlock_1" and index 4 reads
    // "payload_unlock_5". The bound 5 must stay equal to the size of m_payloadUnlock.
    for (int i = 0; i < 5; ++i) {
        const NuvString name(32, "payload_unlock_%d", i + 1);
        ReadStringField(record, name.c_str(), m_payloadUnlock[i]);
    }
    ReadStringField(record, "image_resource_name", m_imageResourceName);
    ReadStringField(record, "resourceset_name", m_resourcesetName);
    ReadStringField(record, "resourceset_path", m_resourcesetPath);
    ReadStringField(record, "game_resourceset_name", m_gameResourcesetName);
    ReadStringField(record, "game_resourceset_path", m_gameResourcesetPath);
}

void QirStoreProduct::WriteExtraFields(NuvString& out) const {
    // Whatever the caller had in out is dropped, so this text has to be joined to other output
    // afterwards.
    out.clear();
    // The opening member is the one call that passes true; if another field is put ahead of it,
    // that argument has to move along.
    WriteMember(out, "type", m_type, true);
    WriteMember(out, "category", m_category);
    // Integers are turned into text first, since WriteMember is handed strings throughout.
    WriteMember(out, "category_sort_order", NuvString::FromInt(m_categorySortOrder));
    WriteMember(out, "name_string", m_nameString);
    WriteMember(out, "description_string", m_descriptionString);
    WriteMember(out, "additional_description_string", m_additionalDescriptionString);
    WriteMember(out, "unlock_prerequisite", m_unlockPrerequisite);
    WriteMember(out, "cost_currency", NuvString::FromInt(m_costCurrency));
    WriteMember(out, "cost_iap", NuvString::FromInt(m_costIap));
    WriteMember(out, "itunes_product_id", m_itunesProductId);
    WriteMember(out, "payload_currency_value", NuvString::FromInt(m_payloadCurrencyValue));
    // Uses the same keys, counted from 1, as ReadExtraFields. All five are handed over, the empty
    // ones included, so a slot keeps its position when the record is read again.
    for (int i = 0; i < 5; ++i) {
        const NuvString name(32, "payload_unlock_%d", i + 1);
        WriteMember(out, name.c_str(), m_payloadUnlock[i]);
    }
    WriteMember(out, "image_resource_name", m_imageResourceName);
    WriteMember(out, "resourceset_name", m_resourcesetName);
    WriteMember(out, "resourceset_path", m_resourcesetPath);
    WriteMember(out, "game_resourceset_name", m_gameResourcesetName);
    WriteMember(out, "game_resourceset_path", m_gameResourcesetPath);
    // The last game member is followed by one blank.
    out += ' ';
}

// Binds each key to a member pointer, so the registry works on the fields themselves. The
// payload_unlock slots are not among the variables; C++ code asks for them through HasUnlock. A
// null registry is ignored.
void QirStoreProduct::RegisterFields(NuvTypeRegistry* registry) {
    if (!registry) return;
    NuvLuaClassBinder::Begin<QirStoreProduct>(registry, "NuvObject")
        .AddVariable("type", &QirStoreProduct::m_type)
        .AddVariable("category", &QirStoreProduct::m_category)
        .AddVariable("category_sort_order", &QirStoreProduct::m_categorySortOrder)
        .AddVariable("name_string", &QirStoreProduct::m_nameString)
        .AddVariable("description_string", &QirStoreProduct::m_descriptionString)
        .AddVariable("additional_description_string", &QirStoreProduct::m_additionalDescriptionString)
        .AddVariable("unlock_prerequisite", &QirStoreProduct::m_unlockPrerequisite)
        .AddVariable("cost_currency", &QirStoreProduct::m_costCurrency)
        .AddVariable("cost_iap", &QirStoreProduct::m_costIap)
        .AddVariable("itunes_product_id", &QirStoreProduct::m_itunesProductId)
        .AddVariable("payload_currency_value", &QirStoreProduct::m_payloadCurrencyValue)
        .AddVariable("image_resource_name", &QirStoreProduct::m_imageResourceName)
        .AddVariable("resourceset_name", &QirStoreProduct::m_resourcesetName)
        .AddVariable("resourceset_path", &QirStoreProduct::m_resourcesetPath)
        .AddVariable("game_resourceset_name", &QirStoreProduct::m_gameResourcesetName)
        .AddVariable("game_resourceset_path", &QirStoreProduct::m_gameResourcesetPath);
}

NuvStoreProduct* CreateQirStoreProduct(void*, NuvStore* store, const NuvString& productId) {
    // The context argument is not used. The object comes from new, and its game fields hold only
    // their defaults until ReadExtraFields runs.
    return new QirStoreProduct(store, productId);
}
