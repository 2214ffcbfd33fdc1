#include "ResultsWishScreen.h"

#include "MainFlowNode.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

void ResultsWishScreen::Update(float) {
    if (!m_node) return;
    const int wish = m_node->GetActiveWish() - 1;
    m_scoreText.clear();
    NuvString::Format(m_scoreText, "%d", wish >= 0 ? m_node->GetWishScore(wish) : 0);
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/ResultsWish");
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (!root) return;
    NuvVector<NuvUINode*> nodes;
    root->GetChildrenWithTag(NuvString("score"), nodes);
    nodes.push_back(root->GetChildByContext(NuvString("score")));
    for (NuvUINode* node : nodes)
        if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_scoreText);
}
