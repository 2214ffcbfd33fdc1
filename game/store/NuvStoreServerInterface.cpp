#include "NuvStoreServerInterface.h"

#include "NuvStore.h"
#include "NuviOSStoreJSONConnection.h"

NuvStoreServerInterface::~NuvStoreServerInterface() {
    delete m_connection;
}

void NuvStoreServerInterface::FetchProductList() {
    delete m_connection;
    m_connection = nullptr;
    // Without a server (the game's own did not start) there is no list to ask
    // for: the store keeps the catalogue it read.
    if (m_store->GetCatalogueURL().empty()) return;
    m_connection = NuviOSStoreJSONConnection::Create(this, m_store->GetCatalogueURL());
}

void NuvStoreServerInterface::OnConnectionFinished(const NuvParseTree* tree, const NuvString& error,
                                                   const NuvString&) {
    if (!tree || !error.empty())
        m_store->OnServerListFailed();
    else
        m_store->OnReceivedProductListFromServer(*tree);
}
