/*
 * Polls the flow node, formats the score of the wish before the active one and hands it to the
 * window's text nodes when it differs from the last text.
 */
#include "ResultsWishScreen.h"

#include "MainFlowNode.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirLocaliseCurrency.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

void ResultsWishScreen::Update(float) {
    if (!m_node) return;
    // An active wish of 2 shows the score at index 1; an active wish of 0 gives -1, shown as a
    // score of 0.
    const int wish = m_node->GetActiveWish() - 1;
    const NuvString text = QirLocaliseCurrency(wish >= 0 ? m_node->GetWishScore(wish) : 0);
    // The window's texts change only with the score, not every frame.
    if (m_written && text == m_scoreText) return;
    m_scoreText = text;
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/ResultsWish");
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (!root) return;
    // Set only once the root node is found, so until then the text is tried again on the next
    // call.
    m_written = true;
    NuvVector<NuvUINode*> nodes;
    root->GetChildrenWithTag(NuvString("score"), nodes);
    nodes.push_back(root->GetChildByContext(NuvString("score")));
    for (NuvUINode* node : nodes)
        if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_scoreText);
}
