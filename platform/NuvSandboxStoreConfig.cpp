/*
 * Reads the sandbox store's answers from a JSON document and hands them out per product. Load
 * parses the document into a tree and ReadAnswer turns its nodes into Answers; GetPaymentAnswer
 * then picks a product's own entry or the default. The static ReadDocument also serves
 * NuvSandboxPriceTable.
 */
#include "NuvSandboxStoreConfig.h"

#include "NuvDataTree.h"
#include "NuvFileBuffer.h"
#include "NuvFileSystem.h"
#include "NuvJSONCheck.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvStreamMemory.h"

bool NuvSandboxStoreConfig::ReadDocumentAt(const char* path, NuvDataTreeListener& tree) {
    NuvFileBuffer file;
    if (!file.Load(path)) return false;
    const NuvJSONCheck check(file.GetData(), file.GetSize());
    if (!check.IsIntact())
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
               "%s is damaged at line %d, column %d; using what could be read", path, check.GetLine(),
               check.GetColumn());
    NuvStreamMemory stream(file.GetData(), file.GetSize(), file.GetSize(), -1);
    tree.Parse(&NuvJSONFlexParser::Parse, &stream);
    // True means that the file loaded, not that it was intact, so callers must cope with nodes
    // that are absent.
    return true;
}

bool NuvSandboxStoreConfig::ReadDocument(const char* name, NuvDataTreeListener& tree) {
    const char* found = NuvFileSystem::FindFile(name);
    if (!found) return false;
    const NuvString path(found);
    return ReadDocumentAt(path.c_str(), tree);
}

NuvSandboxStoreConfig::Answer NuvSandboxStoreConfig::ReadAnswer(const NuvDataTree& node) {
    Answer answer;
    // "approve" needs no branch: it is the initial value of Answer, which any unmatched text
    // leaves in place.
    const NuvString& outcome = node.FindChild(NuvString("outcome")).GetValue();
    if (outcome == "fail")
        answer.outcome = OUTCOME_FAIL;
    else if (outcome == "cancel")
        answer.outcome = OUTCOME_CANCEL;
    else if (outcome == "defer")
        answer.outcome = OUTCOME_DEFER;
    else if (outcome == "not_allowed")
        answer.outcome = OUTCOME_NOT_ALLOWED;
    answer.message = node.FindChild(NuvString("message")).GetValue();
    return answer;
}

// Starting from a fresh object makes a reload drop the earlier outcomes instead of appending to
// them.
void NuvSandboxStoreConfig::Load() {
    *this = NuvSandboxStoreConfig();
    NuvDataTreeListener tree;
    if (!ReadDocument(kPath, tree)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxStoreConfig: no %s, every payment is approved",
               kPath);
        return;
    }
    bool allowed = true;
    // The flag changes only when GetBool could read a value; otherwise payments stay allowed.
    if (tree.FindChild(NuvString("payments_allowed")).GetBool(allowed)) m_paymentsAllowed = allowed;
    // "default_outcome" is a bare string where ReadAnswer expects a node with an "outcome" child,
    // so it is wrapped in one: "fail" is read as { "outcome": "fail" }, with no message.
    NuvDataTree defaults;
    defaults.AddChild(NuvString("outcome")).SetValue(tree.FindChild(NuvString("default_outcome")).GetValue());
    m_default = ReadAnswer(defaults);
    const NuvDataTree& outcomes = tree.FindChild(NuvString("outcomes"));
    for (size_t i = 0; i < outcomes.GetChildCount(); ++i) {
        const NuvDataTree& entry = outcomes.GetChild(i);
        // The child's name is the App Store id that GetPaymentAnswer compares.
        m_outcomes.push_back(Entry{entry.GetName(), ReadAnswer(entry)});
    }
    m_restore = ReadAnswer(tree.FindChild(NuvString("restore")));
    m_priceRequest = ReadAnswer(tree.FindChild(NuvString("price_request")));
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxStoreConfig: payments %s, %d product outcomes",
           m_paymentsAllowed ? "allowed" : "not allowed", int(m_outcomes.size()));
}

// The default serves only ids that are not listed. A listed product with an unknown outcome
// approves, even when the default is "fail".
NuvSandboxStoreConfig::Answer NuvSandboxStoreConfig::GetPaymentAnswer(const NuvString& appStoreId) const {
    for (const Entry& entry : m_outcomes)
        if (entry.id == appStoreId) return entry.answer;
    return m_default;
}
