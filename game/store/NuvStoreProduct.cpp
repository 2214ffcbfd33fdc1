/*
 * Turns a store product into one flat JSON record and back. ReadFields copies the members a record
 * holds into the product and its two payloads, so a partial record works as an update, and then
 * calls ReadExtraFields. WriteFields emits every value as a quoted string, flags and numbers
 * included, and appends what WriteExtraFields returns. The readers parse that text again, so a key
 * has to be spelled alike on both sides to survive a save and a reload.
 */
#include "NuvStoreProduct.h"

#include <cstdio>
#include <cstring>

#include "NuvDataTree.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvTypeRegistry.h"

NuvStoreProduct::NuvStoreProduct(NuvStore* store, const NuvString& productId)
    : m_store(store), m_productId(productId) {}

NuvString NuvStoreProduct::GetAppStoreId() const {
    return m_productId;
}

void NuvStoreProduct::ReadExtraFields(const NuvParseTreeNode&) {}

// An override replaces the content of out, and its first member must come without a leading comma,
// because WriteFields adds that one itself.
void NuvStoreProduct::WriteExtraFields(NuvString& out) const {
    out.clear();
}

void NuvStoreProduct::ReadStringField(const NuvParseTreeNode& record, const char* name, NuvString& field) {
    const NuvParseTreeNode* member = record.FindChild(name);
    if (!member) return;
    // A refused text leaves the field at its former value, just as an absent member does.
    if (HasNul(*member)) {
        // The JSON writer cannot give such a text back as it was: it is refused.
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvStoreProduct: %s of %s holds a NUL byte, ignored", name,
               record.FindChild("product_id") ? record.FindChild("product_id")->GetText() : "?");
        return;
    }
    field = member->GetText();
}

bool NuvStoreProduct::HasNul(const NuvParseTreeNode& member) {
    // strlen stops at the first NUL while the node's length counts the whole text: five bytes with
    // a NUL in third place give 2 against 5.
    return std::strlen(member.GetText()) != size_t(member.GetTextLength());
}

void NuvStoreProduct::ReadIntField(const NuvParseTreeNode& record, const char* name, int& field) {
    const NuvParseTreeNode* member = record.FindChild(name);
    if (!member) return;
    // Zeroed first because sscanf leaves the target untouched when nothing parses; a present but
    // unreadable member thus gives 0, not the old value. Trailing text is ignored, so "12abc"
    // gives 12.
    field = 0;
    std::sscanf(member->GetText(), "%d", &field);
}

void NuvStoreProduct::ReadBoolField(const NuvParseTreeNode& record, const char* name, bool& field) {
    const NuvParseTreeNode* member = record.FindChild(name);
    if (!member) return;
    const NuvString text(member->GetText());
    // The match is exact and case-sensitive: a present member with any other text, such as "True"
    // or an empty one, clears the flag.
    field = text == "true" || text == "1";
}

void NuvStoreProduct::ReadFloatField(const NuvParseTreeNode& record, const char* name, float& field) {
    const NuvParseTreeNode* member = record.FindChild(name);
    if (!member) return;
    field = 0.0f;
    std::sscanf(member->GetText(), "%f", &field);
}

void NuvStoreProduct::ReadInt64Field(const NuvParseTreeNode& record, const char* name, int64_t& field) {
    const NuvParseTreeNode* member = record.FindChild(name);
    if (!member) return;
    // "%lld" needs a long long, which int64_t need not be on every platform, hence the local
    // variable.
    long long value = 0;
    std::sscanf(member->GetText(), "%lld", &value);
    field = value;
}

void NuvStoreProduct::ReadFields(const NuvParseTreeNode& record) {
    ReadStringField(record, "product_id", m_productId);
    ReadBoolField(record, "is_unlocked", m_isUnlocked);
    ReadBoolField(record, "has_payload", m_payload.m_hasPayload);
    ReadBoolField(record, "is_downloaded", m_payload.m_isDownloaded);
    ReadBoolField(record, "is_new", m_isNew);
    ReadBoolField(record, "is_in_bundle", m_isInBundle);
    // A price read here does not set m_priceReceived, so a stored price doesn't count as one
    // received in this run.
    ReadStringField(record, "localised_price_string", m_localisedPriceString);
    ReadFloatField(record, "currency_value", m_currencyValue);
    ReadStringField(record, "currency_code", m_currencyCode);
    ReadStringField(record, "payload_destination_path", m_payload.m_destinationPath);
    ReadInt64Field(record, "payload_timestamp", m_payload.m_localTimestamp);
    ReadInt64Field(record, "server_payload_timestamp", m_payload.m_serverTimestamp);
    ReadBoolField(record, "is_download_only", m_isDownloadOnly);
    ReadBoolField(record, "has_store_payload", m_storePayload.m_hasPayload);
    ReadStringField(record, "store_payload_server_path", m_storePayload.m_serverPath);
    ReadStringField(record, "store_payload_destination_path", m_storePayload.m_destinationPath);
    ReadBoolField(record, "is_consumable", m_isConsumable);
    // Only the server list carries these; the file never keeps them.
    ReadStringField(record, "payload_server_path", m_payload.m_serverPath);
    ReadStringField(record, "payload_md5", m_payload.m_md5);
    ReadStringField(record, "store_payload_md5", m_storePayload.m_md5);
    ReadBoolField(record, "is_discontinued", m_isDiscontinued);
    // Runs last, so an override already sees the base members updated from this record.
    ReadExtraFields(record);
}

// Only the value is escaped; name goes out as it is and must hold no quote or backslash. With
// "is_new" and "true" this appends ,"is_new":"true".
void NuvStoreProduct::WriteMember(NuvString& out, const char* name, const NuvString& value, bool first) {
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
    NuvDataTree::AppendQuoted(out, value);
}

namespace {
const char* Flag(bool value) {
    return value ? "true" : "false";
}
}  // namespace

void NuvStoreProduct::WriteFields(NuvString& out) const {
    out += '{';
    WriteMember(out, "product_id", m_productId, true);
    WriteMember(out, "is_unlocked", Flag(m_isUnlocked));
    WriteMember(out, "has_payload", Flag(m_payload.m_hasPayload));
    WriteMember(out, "is_downloaded", Flag(m_payload.m_isDownloaded));
    WriteMember(out, "is_new", Flag(m_isNew));
    WriteMember(out, "is_in_bundle", Flag(m_isInBundle));
    WriteMember(out, "localised_price_string", m_localisedPriceString);
    // "%f" keeps six decimals, so 0.5 is stored as "0.500000".
    WriteMember(out, "currency_value", NuvString(32, "%f", double(m_currencyValue)));
    WriteMember(out, "currency_code", m_currencyCode);
    WriteMember(out, "payload_destination_path", m_payload.m_destinationPath);
    WriteMember(out, "payload_timestamp", NuvString::FromInt64(m_payload.m_localTimestamp));
    WriteMember(out, "server_payload_timestamp", NuvString::FromInt64(m_payload.m_serverTimestamp));
    WriteMember(out, "is_download_only", Flag(m_isDownloadOnly));
    WriteMember(out, "has_store_payload", Flag(m_storePayload.m_hasPayload));
    WriteMember(out, "store_payload_server_path", m_storePayload.m_serverPath);
    WriteMember(out, "store_payload_destination_path", m_storePayload.m_destinationPath);
    WriteMember(out, "is_consumable", Flag(m_isConsumable));
    // Collected in a string of its own, since WriteExtraFields clears its argument and would wipe
    // the record built so far. The comma is added only when there is something to follow it; a
    // trailing one would make the JSON invalid.
    NuvString extra;
    WriteExtraFields(extra);
    if (!extra.empty()) {
        out += ',';
        out += extra;
    }
    out += '}';
}

// Without a registry nothing is registered. Of the fields declared here, only product_id is
// exposed.
void NuvStoreProduct::RegisterFields(NuvTypeRegistry* registry) {
    if (!registry) return;
    NuvLuaClassBinder::Begin<NuvStoreProduct>(registry, "NuvObject")
        .AddVariable("product_id", &NuvStoreProduct::m_productId);
}

// Ignores the context, which is there to fit NuvStoreProductFactory.
NuvStoreProduct* CreateStoreProduct(void*, NuvStore* store, const NuvString& productId) {
    return new NuvStoreProduct(store, productId);
}
