#pragma once
// The engine's record of something the store sells: its App Store price,
// state flags and two downloadable payloads. The game derives its own product
// (QirStoreProduct) and fills the extra members through the two hooks.
//
// Products are made by the store's factory and owned by the store:
//
//     NuvStoreProduct* CreateStoreProduct(void* context, NuvStore* store, const NuvString& id);

#include "NuvObject.h"
#include "NuvStoreProductPayload.h"
#include "NuvString.h"

class NuvIAPTransaction;
class NuvParseTreeNode;
class NuvStore;
class NuvTypeRegistry;

class NuvStoreProduct : public NuvObject {
    NUV_RUNTIME_TYPE(NuvStoreProduct, NuvObject)
public:
    NuvStoreProduct(NuvStore* store, const NuvString& productId);
    ~NuvStoreProduct() override = default;

    // The id the App Store knows the product by; the base answers product_id.
    virtual NuvString GetAppStoreId() const;
    // Whether the App Store sells the product, so that its price is asked
    // there; the base answers true.
    virtual bool IsSoldThroughAppStore() const { return true; }
    // Reads the product's own members of one catalogue record (called last by
    // ReadFields); the base has none.
    virtual void ReadExtraFields(const NuvParseTreeNode& record);
    // Fills out with the product's own members, without braces; the base
    // leaves it empty.
    virtual void WriteExtraFields(NuvString& out) const;

    // Applies the members of one catalogue or server record; absent members
    // keep their values.
    void ReadFields(const NuvParseTreeNode& record);
    // Appends the product's record to out.
    void WriteFields(NuvString& out) const;

    // Whether a member's text holds a NUL byte (texts with one are refused).
    static bool HasNul(const NuvParseTreeNode& member);
    // Member readers: absent members leave the field alone. A flag is true for
    // "true" or "1"; numbers are parsed as "%d", "%f" and "%lld" (0 when the
    // text does not parse).
    static void ReadStringField(const NuvParseTreeNode& record, const char* name, NuvString& field);
    static void ReadIntField(const NuvParseTreeNode& record, const char* name, int& field);
    static void ReadBoolField(const NuvParseTreeNode& record, const char* name, bool& field);
    static void ReadFloatField(const NuvParseTreeNode& record, const char* name, float& field);
    static void ReadInt64Field(const NuvParseTreeNode& record, const char* name, int64_t& field);
    // Appends "name":"value" (value JSON-escaped), with a leading comma unless
    // first.
    static void WriteMember(NuvString& out, const char* name, const NuvString& value, bool first = false);

    static void RegisterFields(NuvTypeRegistry* registry);

    NuvStore* m_store;
    NuvStoreProductPayload m_payload;
    NuvStoreProductPayload m_storePayload;
    NuvString m_productId;
    NuvString m_localisedPriceString;
    float m_currencyValue = 0.0f;
    NuvString m_currencyCode;
    bool m_isUnlocked = false;
    bool m_isNew = false;
    bool m_isDiscontinued = false;
    bool m_isInBundle = false;
    bool m_isDownloadOnly = false;
    bool m_isConsumable = false;
    float m_progress = 0.0f;       // running total of the current download or installation
    bool m_priceReceived = false;  // an App Store price arrived in this run; never stored
    const NuvIAPTransaction* m_currentTransaction = nullptr;  // only while a delegate call about it runs
};

// The default product factory: a plain NuvStoreProduct.
NuvStoreProduct* CreateStoreProduct(void* context, NuvStore* store, const NuvString& productId);
