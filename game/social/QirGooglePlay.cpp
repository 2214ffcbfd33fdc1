/*
 * Binds a games-services object to the script system, so that menu scripts can call its methods
 * although they do nothing here. RegisterClass ties script names to the member functions through
 * invoker objects, and the destructor empties the object's events.
 */
#include "QirGooglePlay.h"

#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"

// Drops the subscribers of all five events before the members themselves are destroyed.
QirGooglePlay::~QirGooglePlay() {
    ConnectionStateChanged.Clear();
    SignInStarted.Clear();
    SignInFailed.Clear();
    SignedOut.Clear();
    FriendListReceived.Clear();
}

void QirGooglePlay::RegisterClass(NuvTypeRegistry* registry) {
    typedef QirGooglePlay G;
    // The invokers are static because the binder is given their addresses, which must stay valid
    // after this function returns.
    static NuvLuaObjectInvoker<G, void, bool> s_connect(&G::Connect);
    static NuvLuaConstObjectInvoker<G, bool> s_isConnected(&G::IsConnected);
    static NuvLuaObjectInvoker<G, void, const NuvString&, int> s_submitScore(&G::SubmitScore);
    static NuvLuaObjectInvoker<G, void, const NuvString&> s_unlockAchievement(&G::UnlockAchievement);
    static NuvLuaObjectInvoker<G, void, const NuvString&, int> s_incrementAchievement(
        &G::IncrementAchievement);
    static NuvLuaObjectInvoker<G, void, const NuvString&> s_displayLeaderboard(&G::DisplayLeaderboard);
    static NuvLuaObjectInvoker<G, void> s_displayAchievements(&G::DisplayAchievements);
    static NuvLuaObjectInvoker<G, void, const NuvString&, const NuvString&> s_sendAppRequest(
        &G::SendAppRequest);
    static NuvLuaObjectInvoker<G, void, const NuvString&, const NuvString&, const NuvString&> s_share(
        &G::Share);
    NuvLuaTypeDatabase::RegisterAlias("QirGooglePlay", "NuvObject");
    // The type strings have to agree with each invoker's template arguments: "string&,int" goes
    // with const NuvString& and int. RefreshFriendList isn't bound, so scripts can't call it
    // through this class.
    NuvLuaClassBinder::Begin<QirGooglePlay>(registry, "NuvObject")
        .AddMethod("Connect", "void", "bool", &s_connect, "")
        .AddMethod("IsConnected", "bool", "void", &s_isConnected, "")
        .AddMethod("SubmitScore", "void", "string&,int", &s_submitScore, "")
        .AddMethod("UnlockAchievement", "void", "string&", &s_unlockAchievement, "")
        .AddMethod("IncrementAchievement", "void", "string&,int", &s_incrementAchievement, "")
        .AddMethod("DisplayLeaderboard", "void", "string&", &s_displayLeaderboard, "")
        .AddMethod("DisplayAchievements", "void", "void", &s_displayAchievements, "")
        .AddMethod("SendAppRequest", "void", "string&,string&", &s_sendAppRequest, "")
        .AddMethod("Share", "void", "string&,string&,string&", &s_share, "");
}
