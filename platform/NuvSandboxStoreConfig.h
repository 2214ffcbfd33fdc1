#pragma once
// What the sandbox payment queue answers, read from the bundle's
// "sandbox/store_config.json" (all values strings):
//
//     { "payments_allowed": "true",
//       "default_outcome": "approve",
//       "outcomes": { "<App Store id>": { "outcome": "fail", "message": "Card declined" } },
//       "restore": { "outcome": "approve" },
//       "price_request": { "outcome": "approve" } }
//
// Outcomes of a payment: "approve", "fail" (with "message"), "cancel",
// "defer" and "not_allowed" (the payment fails as not allowed). A restore and
// a price request know "approve", "fail" (with "message") and "cancel" (a
// price request treats it as "fail"). Anything missing or unknown approves.

#include "NuvString.h"

class NuvDataTree;
class NuvDataTreeListener;

class NuvSandboxStoreConfig {
public:
    enum Outcome { OUTCOME_APPROVE, OUTCOME_FAIL, OUTCOME_CANCEL, OUTCOME_DEFER, OUTCOME_NOT_ALLOWED };
    struct Answer {
        Outcome outcome = OUTCOME_APPROVE;
        NuvString message;
    };

    static constexpr const char* kPath = "sandbox/store_config.json";

    // Reads kPath through the file system's search paths; without the file
    // everything approves (logged).
    void Load();

    bool ArePaymentsAllowed() const { return m_paymentsAllowed; }
    Answer GetPaymentAnswer(const NuvString& appStoreId) const;
    const Answer& GetRestoreAnswer() const { return m_restore; }
    const Answer& GetPriceRequestAnswer() const { return m_priceRequest; }

    // Parses a JSON document found through the search paths into tree; false
    // (tree untouched) when no such file opens.
    static bool ReadDocument(const char* name, NuvDataTreeListener& tree);
    // Parses a JSON document at a mount-prefixed path. A damaged one is
    // reported (file, line and column) and read as far as the parser gets.
    static bool ReadDocumentAt(const char* path, NuvDataTreeListener& tree);

private:
    static Answer ReadAnswer(const NuvDataTree& node);

    bool m_paymentsAllowed = true;
    Answer m_default;
    Answer m_restore;
    Answer m_priceRequest;
    struct Entry {
        NuvString id;
        Answer answer;
    };
    NuvVector<Entry> m_outcomes;
};
