#include "NuvStoreServerInterface.h"

#include "NuvStore.h"
#include "NuviOSStoreJSONConnection.h"

NuvStoreServerInterface::~NuvStoreServerInterface() {
    delete m_connection;
}

void NuvStoreServerInterface::FetchProductList() {
    delete m_connection;
    m_connection = nullptr;
    m_connection = NuviOSStoreJSONConnection::Create(this, m_store->GetCatalogueURL());
}

void NuvStoreServerInterface::OnConnectionFinished(const NuvParseTree* tree, const NuvString& error,
                                                   const NuvString&) {
    if (!tree || !error.empty())
        m_store->OnServerListFailed();
    else
        m_store->OnReceivedProductListFromServer(*tree);
}
