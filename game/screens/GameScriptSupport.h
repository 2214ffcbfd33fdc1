#pragma once
// Helpers the game's script function groups share (flow, wishes, settings,
// currencies): the application's services, the main flow node by its name or
// as the active node, windows by path, tagged nodes and node texts. Each
// answers null, or does nothing, when what it reaches for is missing.
//
//     using namespace gamescript;
//     if (MainFlowNode* node = ActiveMainFlowNode()) node->ContinueGame();
//     NuvLuaRegisterFunction("GAStartGame", "void", "void", &CallNamed<&MainFlowNode::StartGame>);

#include "MainFlowNode.h"
#include "NuvString.h"

class GameProfile;
class NuvFlowControlManager;
class NuvObject;
class NuvUINode;
class QirApplication;
class QirWindow;
class QirWindowSystem;

namespace gamescript {

constexpr const char* kSpendSound = "ZOV2Audio/master/sfx/store/spend_cash";

QirApplication* App();
NuvFlowControlManager* Flow();
GameProfile* Profile();
QirWindowSystem* Windows();
// The main flow node by its registered name, active or not.
MainFlowNode* NamedMainFlowNode();
// The active game flow node when it is the main flow node.
MainFlowNode* ActiveMainFlowNode();
// The active main flow node offers it now (MainFlowNode::CheckOffered); a
// refusal is logged once, also when the game is not running.
bool OfferedNow(MainFlowNode::Offer offer);
// "root/name".
NuvString WindowPath(const char* root, const char* name);
QirWindow* WindowAt(const char* root, const char* name);
NuvUINode* RootOf(QirWindow* window);
NuvUINode* Tagged(NuvUINode* root, const char* tag);
NuvUINode* AsNode(NuvObject* object);
// Sets the text of a text node; nothing for any other node.
void SetNodeText(NuvUINode* node, const NuvString& text);

template <void (MainFlowNode::*Operation)()>
void CallNamed() {
    if (MainFlowNode* node = NamedMainFlowNode()) (node->*Operation)();
}

template <void (MainFlowNode::*Operation)()>
void CallActive() {
    if (MainFlowNode* node = ActiveMainFlowNode()) (node->*Operation)();
}

}  // namespace gamescript
