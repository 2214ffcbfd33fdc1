#include "CommunityConfig.h"

#include "NuvFileBuffer.h"
#include "NuvFilePath.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"

namespace {

CommunityConfig* g_config = nullptr;

constexpr const char* kConfigPath = "definitions/community_backend.json";

void ReadField(const NuvParseTreeNode* root, const char* name, NuvString& out) {
    const NuvParseTreeNode* field = root ? root->FindChild(name) : nullptr;
    if (field && field->GetTextLength() > 0)
        out = NuvString(field->GetText(), size_t(field->GetTextLength()));
}

CommunityConfig ReadConfig() {
    // Built in: a backend on this machine.
    CommunityConfig config;
    config.baseAddress = "https://127.0.0.1:47900";
    config.salt = "T4fQ9zLm2Wc7Xp1Rb8Nv3Kd6Hs0Jy5Ga";
    config.key = "pZ3wE8rT1yU6iO9aS2dF5gH7jK0lX4cV";
    NuvFileBuffer file;
    if (!file.Load(NuvFilePath(kConfigPath))) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "CommunityConfig: %s unreadable; built-in settings used",
               kConfigPath);
        return config;
    }
    NuvStreamMemory stream(file.GetData(), file.GetSize(), file.GetSize(), -1);
    NuvParseTree tree(-1);
    if (!NuvJSONFlexParser::Parse(&stream, &tree, -1) || !tree.GetRoot()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "CommunityConfig: %s is not JSON; built-in settings used",
               kConfigPath);
        return config;
    }
    ReadField(tree.GetRoot(), "base_address", config.baseAddress);
    ReadField(tree.GetRoot(), "salt", config.salt);
    ReadField(tree.GetRoot(), "key", config.key);
    return config;
}

}  // namespace

const CommunityConfig& CommunityConfig::Get() {
    if (!g_config) g_config = new CommunityConfig(ReadConfig());
    return *g_config;
}

void CommunityConfig::Set(const CommunityConfig& config) {
    if (!g_config)
        g_config = new CommunityConfig(config);
    else
        *g_config = config;
}
