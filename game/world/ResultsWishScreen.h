#pragma once
// Keeps the window "ResultsWish" in step with the results of a wish: the
// score of the wish that has just ended. The main flow makes it when the game
// resources load and deletes it when they unload; a node the window lacks is
// skipped.
//
//     ResultsWishScreen results(flowNode);   // borrowed node
//     results.Update(dt);                    // each frame of the results

#include "NuvString.h"

class MainFlowNode;

class ResultsWishScreen {
public:
    explicit ResultsWishScreen(MainFlowNode* node) : m_node(node) {}
    ResultsWishScreen(const ResultsWishScreen&) = delete;
    ResultsWishScreen& operator=(const ResultsWishScreen&) = delete;

    // Writes the ended wish's score into the window's "score" node and every
    // node tagged "score".
    void Update(float dt);

    // The score text as last written, for inspection.
    const NuvString& GetScoreText() const { return m_scoreText; }

private:
    MainFlowNode* m_node;
    NuvString m_scoreText;
    bool m_written = false;  // m_scoreText is in the window
};
