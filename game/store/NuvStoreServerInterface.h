#pragma once
// Fetches the store's server product list from its catalogue URL and hands
// the answer to the store. One connection at a time: a new fetch deletes the
// earlier one, so only the newest answer arrives. An empty URL (no server)
// asks nothing and answers nothing.

#include "NuvStoreConnectionDelegate.h"

class NuvStore;
class NuvStoreJSONConnection;

class NuvStoreServerInterface : public NuvStoreConnectionDelegate {
public:
    explicit NuvStoreServerInterface(NuvStore* store) : m_store(store) {}
    ~NuvStoreServerInterface() override;
    NuvStoreServerInterface(const NuvStoreServerInterface&) = delete;
    NuvStoreServerInterface& operator=(const NuvStoreServerInterface&) = delete;

    void FetchProductList();
    void OnConnectionFinished(const NuvParseTree* tree, const NuvString& error,
                              const NuvString& detail) override;

private:
    NuvStore* m_store;                               // borrowed
    NuvStoreJSONConnection* m_connection = nullptr;  // owned
};
