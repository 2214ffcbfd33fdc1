/*
 * Answers price requests from the sandbox price table on the main loop. UpdateFromServer only
 * queues the ids and registers Pump, which takes the whole queue and has Answer write the records
 * into the catalogue. The loaded event fires after the last record, so its handlers see the full
 * result; a refused request fires only the error event.
 */
#include "NuvIAPProductCatalogueImpl.h"

#include "NuvIAPProductCatalogue.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvPriceFormatter.h"
#include "NuvSandboxPriceTable.h"
#include "NuvSandboxStoreConfig.h"

NuvIAPProductCatalogueImpl::~NuvIAPProductCatalogueImpl() {
    // The registered source captures this, so it must not outlive the object.
    NuvMainRunLoop::RemoveSource(this);
}

void NuvIAPProductCatalogueImpl::UpdateFromServer(const NuvVector<NuvString>& identifiers) {
    m_requests.push_back(identifiers);
    NuvMainRunLoop::AddSource(this, [this] { Pump(); });
}

void NuvIAPProductCatalogueImpl::Pump() {
    NuvVector<NuvVector<NuvString>> requests;
    std::swap(requests, m_requests);
    // Must come before the answers: a handler that asks again registers the source anew, and
    // removing it afterwards would leave that request waiting.
    NuvMainRunLoop::RemoveSource(this);
    // Answers may start new requests; those wait for the next turn.
    for (const NuvVector<NuvString>& request : requests) Answer(request);
}

void NuvIAPProductCatalogueImpl::Answer(const NuvVector<NuvString>& identifiers) {
    NuvSandboxStoreConfig config;
    config.Load();
    const NuvSandboxStoreConfig::Answer& outcome = config.GetPriceRequestAnswer();
    if (outcome.outcome != NuvSandboxStoreConfig::OUTCOME_APPROVE) {
        m_wrapper->ProductInfoErrorEvent.Fire(outcome.message);
        return;
    }
    NuvSandboxPriceTable table;
    table.Load();
    NuvVector<NuvString> invalid;
    for (const NuvString& id : identifiers) {
        const NuvSandboxPriceTable::Row* row = table.Find(id);
        if (!row) {
            invalid.push_back(id);
            continue;
        }
        NuvLogPrintf("NuvIAPProductCatalogue::UpdatedFromServer %s", id.c_str());
        NuvIAPProductInfo info;
        info.productId = id;
        info.available = true;
        info.title = row->title;
        info.description = row->description;
        // Without a price locale the device's own one formats the price.
        NuvString currency = row->currencyCode;
        if (currency.empty()) {
            currency = NuvPriceFormatter::GetCurrentCurrencyCode();
            // The price text is still filled in below, but NuvStore skips records that are not
            // available.
            info.available = false;
        }
        if (row->hasPrice) {
            NuvPriceFormatter::Format(info.priceText, row->price, currency);
            info.priceValue = row->price;
            info.currencyCode = currency;
        } else {
            info.available = false;
        }
        m_wrapper->UpdatedFromServer(info);
    }
    for (const NuvString& id : invalid) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "%s is an invalid product ID", id.c_str());
        NuvIAPProductInfo info;
        info.productId = id;
        // Set together with invalid so that NuvStore reads the record and marks the product as
        // discontinued.
        info.available = true;
        info.invalid = true;
        m_wrapper->UpdatedFromServer(info);
    }
    m_wrapper->ProductInfoLoadedEvent.Fire();
}
