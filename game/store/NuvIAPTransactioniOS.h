#pragma once
// A transaction of the device's payment queue (the sandbox queue on this
// platform), held for the wrapper's life.

#include "NuvIAPTransaction.h"
#include "NuvSandboxPaymentQueue.h"

class NuvIAPTransactioniOS : public NuvIAPTransaction {
    NUV_RUNTIME_TYPE(NuvIAPTransactioniOS, NuvIAPTransaction)
public:
    explicit NuvIAPTransactioniOS(const NuvSandboxTransaction& transaction) : m_transaction(transaction) {}
    NuvString GetProductId() const override { return m_transaction.appStoreId; }
    NuvString GetTransactionId() const override { return m_transaction.transactionId; }
    int GetState() const override { return m_transaction.state; }
    NuvIAPTransaction* Clone() const override { return new NuvIAPTransactioniOS(m_transaction); }
    const NuvSandboxTransaction& GetPlatformTransaction() const { return m_transaction; }

private:
    NuvSandboxTransaction m_transaction;
};
