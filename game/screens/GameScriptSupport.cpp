/*
 * Resolves the objects the script functions work on, starting again from the application and
 * window system singletons at every call, so no pointer is kept between calls. The lookups chain:
 * without an application there is no flow manager, and without that no main flow node. Windows are
 * found by a path joined from root and name.
 */
#include "GameScriptSupport.h"

#include "NuvLog.h"

#include "GameScriptFunctions.h"
#include "NuvFlowControlManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace gamescript {

QirApplication* App() {
    return QirApplication::Get();
}

NuvFlowControlManager* Flow() {
    return App() ? App()->m_flowControlManager : nullptr;
}

GameProfile* Profile() {
    return App() ? App()->m_gameProfile : nullptr;
}

QirWindowSystem* Windows() {
    return QirWindowSystem::Get();
}

MainFlowNode* NamedMainFlowNode() {
    return Flow() ? NuvCast<MainFlowNode>(Flow()->FindNode("MainFlowNode")) : nullptr;
}

MainFlowNode* ActiveMainFlowNode() {
    return NuvCast<MainFlowNode>(GetActiveGameFlowNode());
}

// Logs just the case without an active main flow node; otherwise CheckOffered's answer is passed
// on as it is.
bool OfferedNow(MainFlowNode::Offer offer) {
    if (MainFlowNode* node = ActiveMainFlowNode()) return node->CheckOffered(offer);
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: %s refused, the game is not running",
           MainFlowNode::OfferName(offer));
    return false;
}

NuvString WindowPath(const char* root, const char* name) {
    NuvString path;
    NuvString::Format(path, "%s/%s", root, name);
    return path;
}

QirWindow* WindowAt(const char* root, const char* name) {
    return QirWindowSystem::FindWindow(WindowPath(root, name).c_str());
}

NuvUINode* RootOf(QirWindow* window) {
    return window ? window->GetRootNode() : nullptr;
}

NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

NuvUINode* AsNode(NuvObject* object) {
    return NuvCast<NuvUINode>(object);
}

// The cast fails for a null node as well.
void SetNodeText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

}  // namespace gamescript
