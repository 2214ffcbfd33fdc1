/*
 * Connects Lua menu scripts to the running game through free functions registered by name. The
 * game functions look up the application, its flow control manager and the active node afresh on
 * every call, so no pointer is kept between calls and a call in another state becomes a no-op or
 * returns a default. The profile, volume and language functions go to their own services and need
 * no active game.
 */
#include "MainFlowScriptFunctions.h"

#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "GameProfile.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirMenuLua.h"
#include "QirProfileStore.h"

namespace {
// Null without an application, a flow manager or an active node of the right type. The
// dynamic_cast passes a null node through as null, so callers need a single check.
MainFlowNode* Game() {
    QirApplication* application = QirApplication::Get();
    NuvFlowControlManager* flow = application ? application->m_flowControlManager : nullptr;
    return flow ? dynamic_cast<MainFlowNode*>(flow->GetActiveNode()) : nullptr;
}

// The method is a template argument rather than a captured value, so each instantiation is an
// ordinary function whose address Register takes like that of the handwritten ones.
template <void (MainFlowNode::*Operation)()>
void Call() {
    if (MainFlowNode* game = Game()) (game->*Operation)();
}

int GAGetActiveWish() {
    return Game() ? Game()->GetActiveWish() : 0;
}
// Wishes 0 to 2 give true and 3 gives false. Without a main flow node the wish reads as 0, so the
// result is then true.
bool GACanContinueGame() {
    return GAGetActiveWish() < 3;
}
int GAGetWishScoreInt(int wish) {
    return Game() ? Game()->GetWishScore(wish) : 0;
}
int GAGetTotalScoreInt() {
    return Game() ? Game()->GetTotalScore(4) : 0;
}
bool GAIsInGame() {
    return Game() && Game()->IsInGame();
}
// The wish's end: the death transition and the score's lightning.
void GAStartWishEndAnimation() {
    if (MainFlowNode* game = Game()) game->PlayWishTransition(1);
}
void GAStartWishStartAnimation() {
    if (MainFlowNode* game = Game()) game->PlayWishTransition(2);
}

// The pause of the active game flow node (any game flow node): its pause flag.
void GAPauseGame() {
    QirApplication* application = QirApplication::Get();
    NuvFlowControlManager* flow = application ? application->m_flowControlManager : nullptr;
    if (auto* node = flow ? dynamic_cast<QirGameFlowNode*>(flow->GetActiveNode()) : nullptr)
        node->SetFlags(1, 1);
}
void GARestartGame() {
    if (MainFlowNode* game = Game()) game->Reset();
}

// The settings menu's profile values, volumes and language.
QirProfileStore* Store() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_profileStore : nullptr;
}
// A null key, a missing key and an absent store all read as 0, which a script cannot tell from a
// stored 0.
float GAGetProfileFloat(const char* key) {
    QirProfileStore* store = Store();
    return store && key && store->HasKey(key) ? store->GetFloat(key) : 0.0f;
}
// Neither saves the profile nor applies volumes; scripts call GASaveProfile and
// GAUpdateAudioSettings for that.
void GASetProfileFloat(const char* key, float value) {
    if (QirProfileStore* store = Store(); store && key) store->SetFloat(key, value);
}
void GASaveProfile() {
    QirApplication* application = QirApplication::Get();
    if (GameProfile* profile = application ? application->m_gameProfile : nullptr) profile->Save();
}
void GAUpdateAudioSettings() {
    if (QirAudio* audio = QirAudio::Get()) audio->ApplyVolumeSettings();
}
void GASetLanguage(const char* code) {
    QirMenuLua::SetLanguage(code);
}

// The invoker is built from the function's own type, while result and arguments are repeated as
// text. Keep both in step when a signature changes: GASetProfileFloat(const char*, float) is
// entered as "void" and "const char*,float".
template <class F>
void Register(const char* name, const char* result, const char* arguments, F function) {
    NuvLuaTypeDatabase::RegisterFunction(name, result, arguments, NuvLuaMakeInvoker(function), "");
}
}  // namespace

// The first string is the name scripts call, and it can differ from the method behind it:
// GAGoToGoalScreen runs FinishGame. Changing a string breaks the scripts that use it; renaming a
// method does not.
void RegisterMainFlowScriptFunctions() {
    Register("GAStartGame", "void", "", &Call<&MainFlowNode::StartGame>);
    Register("GABoostsContinue", "void", "", &Call<&MainFlowNode::AcceptBoosts>);
    Register("GAContinueYes", "void", "", &Call<&MainFlowNode::ContinueYes>);
    Register("GAContinueNo", "void", "", &Call<&MainFlowNode::ContinueNo>);
    Register("GAContinueGame", "void", "", &Call<&MainFlowNode::ContinueGame>);
    Register("GAGoToGoalScreen", "void", "", &Call<&MainFlowNode::FinishGame>);
    Register("GAExitGame", "void", "", &Call<&MainFlowNode::RequestExit>);
    Register("GAResumeGame", "void", "", &Call<&MainFlowNode::ResumeGame>);
    Register("GARetryWish", "void", "", &Call<&MainFlowNode::RetryWish>);
    Register("GAPlayFourthWish", "void", "", &Call<&MainFlowNode::PlayFourthWish>);
    Register("GAPlayNextWish", "void", "", &Call<&MainFlowNode::PlayNextWish>);
    Register("GAStartCreditsSequence", "void", "", &Call<&MainFlowNode::StartCredits>);
    Register("GAEndCreditsSequence", "void", "", &Call<&MainFlowNode::EndCredits>);
    Register("GAGetActiveWish", "int", "", &GAGetActiveWish);
    Register("GACanContinueGame", "bool", "", &GACanContinueGame);
    Register("GAGetWishScoreInt", "int", "int", &GAGetWishScoreInt);
    Register("GAGetTotalScoreInt", "int", "", &GAGetTotalScoreInt);
    Register("GAIsInGame", "bool", "", &GAIsInGame);
    Register("GAStartWishEndAnimation", "void", "", &GAStartWishEndAnimation);
    Register("GAStartWishStartAnimation", "void", "", &GAStartWishStartAnimation);
    Register("GAPauseGame", "void", "", &GAPauseGame);
    Register("GARestartGame", "void", "", &GARestartGame);
    Register("GAGetProfileFloat", "float", "const char*", &GAGetProfileFloat);
    Register("GASetProfileFloat", "void", "const char*,float", &GASetProfileFloat);
    Register("GASaveProfile", "void", "", &GASaveProfile);
    Register("GAUpdateAudioSettings", "void", "", &GAUpdateAudioSettings);
    Register("GASetLanguage", "void", "const char*", &GASetLanguage);
}
