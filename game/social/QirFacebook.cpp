/*
 * Offers Facebook login, identity, friends and dialogs to the game and its Lua scripts, and passes
 * the calls on to a QirFacebookPlatform object that does the work. The script functions reach the
 * published object through g_instance, turn raw C strings into NuvString, and do nothing when no
 * instance exists. Results do not come back as return values, apart from IsAuthenticated: the
 * platform object fires the public events of its owner.
 */
#include "QirFacebook.h"

#include "NuvAnalytics.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvTranslationManager.h"
#include "QirFacebookPlatform.h"

namespace {
QirFacebook* g_instance = nullptr;

// For words the player reads, such as titles and messages. Ids and links go through Plain instead,
// since a translation lookup could change them. A null from a script becomes an empty string in
// both.
NuvString Translated(const char* text) {
    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, text ? text : "");
    return out;
}

NuvString Plain(const char* text) {
    return NuvString(text ? text : "");
}

void ScriptAuthenticate() {
    if (g_instance) g_instance->Authenticate(true);
}

void ScriptLogout() {
    if (g_instance) g_instance->Logout();
}

void ScriptRequestFriendList() {
    if (g_instance) g_instance->RequestFriendList();
}

void ScriptSendPlayAppRequest(const char* to, const char* title, const char* message) {
    if (g_instance) g_instance->SendAppRequest(Plain(to), Translated(title), Translated(message));
}

// The requests dialog to any friend, counted as a friends' invitation.
void ScriptSendPlayAppRequests(const char* title, const char* message) {
    if (!g_instance) return;
    g_instance->SendAppRequests(Translated(title), Translated(message));
    // Logged as soon as the dialog has been asked for, whatever the player then does with it; the
    // outcome comes separately through AppRequestCompleted.
    NuvNamedValueList values(2);
    values.SetValue("Channel", NuvString("Facebook"));
    values.SetValue("Type", NuvString("Add Friends"));
    NuvAnalytics::LogEventByCategory(NuvAnalytics::VIRAL, values, NuvString());
}

void ScriptPostToFeed(const char* link, const char* picture, const char* name, const char* caption,
                      const char* description) {
    if (g_instance)
        g_instance->PostToFeed(Plain(link), Plain(picture), Translated(name), Translated(caption),
                               Translated(description));
}

bool ScriptIsAuthenticated() {
    return g_instance && g_instance->IsAuthenticated();
}
}  // namespace

QirFacebook::QirFacebook(const NuvString& appId, QirFacebookProvider* provider, QirEventsManager* hub)
    : m_platform(new QirFacebookPlatform(this, appId, provider, hub)) {
    // The newest object becomes the instance. This runs after the platform object is built, so
    // anything called during that construction still finds the previous instance or none.
    g_instance = this;
}

QirFacebook::~QirFacebook() {
    // A newer object may have taken the place meanwhile; it then stays published.
    if (g_instance == this) g_instance = nullptr;
    // Deleted before the events are cleared, because it holds a pointer to this object and fires
    // those events; its destructor also has the provider drop its answers.
    delete m_platform;
    FriendListReceived.Clear();
    MeReceived.Clear();
    MeFailed.Clear();
    SessionStateChanged.Clear();
    PostCompleted.Clear();
    AppRequestCompleted.Clear();
}

QirFacebook* QirFacebook::GetInstance() {
    return g_instance;
}

void QirFacebook::Authenticate(bool allowLoginUI) {
    m_platform->OpenSession(allowLoginUI);
}

bool QirFacebook::IsAuthenticated() const {
    return m_platform->IsAuthenticated();
}

void QirFacebook::Logout() {
    m_platform->Logout();
}

void QirFacebook::RequestFriendList() {
    m_platform->RequestFriendList();
}

void QirFacebook::RequestMe() {
    m_platform->RequestMe();
}

void QirFacebook::SendAppRequests(const NuvString& title, const NuvString& message) {
    m_platform->SendAppRequests(title, message, {});
}

void QirFacebook::SendAppRequest(const NuvString& to, const NuvString& title, const NuvString& message) {
    std::vector<NuvString> recipients;
    // An empty id must not become a recipient: the list stays empty, and the call is then the same
    // as SendAppRequests.
    if (!to.empty()) recipients.push_back(to);
    m_platform->SendAppRequests(title, message, recipients);
}

void QirFacebook::PostToFeed(const NuvString& link, const NuvString& picture, const NuvString& name,
                             const NuvString& caption, const NuvString& description) {
    m_platform->PostToFeed(link, picture, name, caption, description);
}

void QirFacebook::RegisterLuaFunctions() {
    // The type lists are plain text that mirrors the script functions above, so a change to a
    // function's parameters needs the same change in its string.
    NuvLuaTypeDatabase::RegisterFunction("FBAuthenticate", "void", "void",
                                         NuvLuaMakeInvoker(&ScriptAuthenticate), "");
    NuvLuaTypeDatabase::RegisterFunction("FBLogout", "void", "void", NuvLuaMakeInvoker(&ScriptLogout), "");
    NuvLuaTypeDatabase::RegisterFunction("FBRequestFriendList", "void", "void",
                                         NuvLuaMakeInvoker(&ScriptRequestFriendList), "");
    NuvLuaTypeDatabase::RegisterFunction("FBSendPlayAppRequest", "void",
                                         "const char*,const char*,const char*",
                                         NuvLuaMakeInvoker(&ScriptSendPlayAppRequest), "");
    NuvLuaTypeDatabase::RegisterFunction("FBSendPlayAppRequests", "void", "const char*,const char*",
                                         NuvLuaMakeInvoker(&ScriptSendPlayAppRequests), "");
    NuvLuaTypeDatabase::RegisterFunction("FBPostToFeed", "void",
                                         "const char*,const char*,const char*,const char*,const char*",
                                         NuvLuaMakeInvoker(&ScriptPostToFeed), "");
    NuvLuaTypeDatabase::RegisterFunction("FBIsAuthenticated", "bool", "void",
                                         NuvLuaMakeInvoker(&ScriptIsAuthenticated), "");
}
