#pragma once
// A payment-queue transaction as the engine sees it: product id, transaction
// id and state (0 purchasing, 1 purchased, 2 failed, 3 restored, 4 deferred).

#include "NuvRuntimeType.h"
#include "NuvString.h"

class NuvIAPTransaction : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvIAPTransaction, NuvRuntimeType)
public:
    virtual NuvString GetProductId() const = 0;
    virtual NuvString GetTransactionId() const = 0;
    virtual int GetState() const = 0;
    // A new object for the same transaction, owned by the caller (may be null).
    virtual NuvIAPTransaction* Clone() const = 0;

    // Set by the receiver of a purchased event once a product took the
    // payment; a payment that no product took is not finished, so that a
    // later run (with the product known) is given it again.
    void MarkDelivered() const { m_delivered = true; }
    bool IsDelivered() const { return m_delivered; }

private:
    mutable bool m_delivered = false;
};

// A purchase that never reached the payment queue: only its product id.
class NuvIAPTransactionNull : public NuvIAPTransaction {
    NUV_RUNTIME_TYPE(NuvIAPTransactionNull, NuvIAPTransaction)
public:
    explicit NuvIAPTransactionNull(const NuvString& productId) : m_productId(productId) {}
    NuvString GetProductId() const override { return m_productId; }
    NuvString GetTransactionId() const override { return NuvString(); }
    int GetState() const override { return -1; }
    NuvIAPTransaction* Clone() const override { return nullptr; }

private:
    NuvString m_productId;
};
