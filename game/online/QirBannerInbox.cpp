/*
 * Feeds inbox messages to the menu banner. The constructor subscribes to the messaging service,
 * and OnMessage wraps each message in an InboxMessage, the view through which the banner reads its
 * data and payload. Scripts reach the same banner through g_instance, which the constructor sets
 * and the destructor clears.
 */
#include "QirBannerInbox.h"

#include <string>

#include "NuvDataTree.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "VantryMessage.h"
#include "VantryMessagingService.h"
#include "VantryPayload.h"

namespace {

QirBannerInbox* g_instance = nullptr;

// An inbox message as the banner reads it; the message is shared, so the
// banner's references keep it alive.
class InboxMessage : public IBannerInboxMessage {
public:
    explicit InboxMessage(std::shared_ptr<VantryMessage> message) : m_message(std::move(message)) {}

    NuvString GetId() const override { return m_message->GetGuid(); }
    int GetType() const override { return m_message->GetType(); }
    int64_t GetExpires() const override { return m_message->GetExpires(); }
    bool IsRead() const override { return m_message->IsRead(); }
    void SetRead() override { m_message->SetRead(true); }
    // A missing key comes back as an invalid node, so validity is tested before the text is read;
    // both cases give false.
    bool GetDataText(const char* key, NuvString& out) const override {
        const NuvDataTree& value = m_message->GetData().FindChild(NuvString(key));
        return value.IsValid() && value.GetString(out);
    }
    void GetDataList(const char* key, NuvVector<NuvString>& out) const override {
        const NuvDataTree& list = m_message->GetData().FindChild(NuvString(key));
        if (!list.IsValid()) return;
        // Entries that give no text are skipped, so out can grow by fewer than the child count.
        // Existing entries in out are kept.
        for (size_t i = 0; i < list.GetChildCount(); ++i) {
            NuvString text;
            if (list.GetChild(i).GetString(text)) out.push_back(text);
        }
    }
    bool HasPayload() const override { return m_message->GetPayload() != nullptr; }
    bool IsPayloadReady() const override { return HasPayload() && m_message->GetPayload()->IsReady(); }
    // An archive's unpack folder, or the folder that holds a single file.
    NuvString GetPayloadLocalPath() const override {
        if (!HasPayload()) return NuvString();
        const std::string path = m_message->GetPayload()->GetLocalPath().c_str();
        // Cuts after the last slash: "a/b/pic.png" and "a/b/" both give "a/b/", while "pic.png"
        // gives empty text. The substr temporary lives until the return expression ends, so its
        // c_str is still valid while the NuvString is built.
        const size_t slash = path.rfind('/');
        return NuvString(slash == std::string::npos ? "" : path.substr(0, slash + 1).c_str());
    }

private:
    std::shared_ptr<VantryMessage> m_message;
};

void ScriptUpdateBannerButton(NuvObject* button, NuvObject* image) {
    if (QirBannerInbox* inbox = QirBannerInbox::Get())
        inbox->GetBanner().ShowBanner(NuvCast<NuvUINode>(button), NuvCast<NuvUINode>(image));
}

void ScriptBannerButtonClicked() {
    if (QirBannerInbox* inbox = QirBannerInbox::Get()) inbox->GetBanner().OnClick();
}

}  // namespace

QirBannerInbox::QirBannerInbox(std::shared_ptr<VantryMessagingService> messaging, GameProfile* profile)
    : m_messaging(std::move(messaging)), m_banner(profile) {
    // The event is bound to this object, so the destructor has to take the handler off again.
    if (m_messaging) m_messaging->MessageReceived.AddMethod(this, &QirBannerInbox::OnMessage);
    g_instance = this;
}

QirBannerInbox::~QirBannerInbox() {
    if (m_messaging) m_messaging->MessageReceived.RemoveMethod(this, &QirBannerInbox::OnMessage);
    // A newer inbox may have taken the global over; only the current one clears it.
    if (g_instance == this) g_instance = nullptr;
}

QirBannerInbox* QirBannerInbox::Get() {
    return g_instance;
}

void QirBannerInbox::RegisterScriptFunctions() {
    NuvLuaTypeDatabase::RegisterFunction("GAUpdateBannerButton", "void", "NuvObject,NuvObject",
                                         NuvLuaMakeInvoker(&ScriptUpdateBannerButton), "");
    NuvLuaTypeDatabase::RegisterFunction("GABannerButtonClicked", "void", "void",
                                         NuvLuaMakeInvoker(&ScriptBannerButtonClicked), "");
}

void QirBannerInbox::OnMessage(const std::shared_ptr<VantryMessage>& message) {
    if (message) m_banner.OnMessage(std::make_shared<InboxMessage>(message));
}
