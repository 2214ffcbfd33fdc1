#pragma once
// A short scripted UI show: steps run one after another (play a node
// animation, wait, call functions, run a custom animation), optionally
// looping. Calls run in the same frame as the blocking step before them
// ends.
//
//     UIAnimationSequence* s = manager->CreateSequence(false);
//     s->AddWaitStep(0.5f);
//     s->AddAnimationStep("card_in", card, false, 0.0f);
//     s->AddEventStep(&OnCardShown, card);
//     s->Start();                      // the manager updates and deletes it
//
// A looping sequence needs a blocking step: one made only of calls makes one
// pass and finishes.

#include "NuvVector.h"

class NuvUINode;
class UIAnimationSequenceStep;
class UICustomAnimation;

class UIAnimationSequence {
public:
    explicit UIAnimationSequence(bool looping);
    // Deletes the steps (not their custom animations).
    ~UIAnimationSequence();
    UIAnimationSequence(const UIAnimationSequence&) = delete;
    UIAnimationSequence& operator=(const UIAnimationSequence&) = delete;

    // timeLimit <= 0: until the animation ends.
    void AddAnimationStep(const char* name, NuvUINode* node, bool reversed, float timeLimit);
    void AddWaitStep(float seconds);
    void AddEventStep(void (*function)(NuvUINode*), NuvUINode* node);
    // The custom animation stays the caller's.
    void AddCustomAnimationStep(UICustomAnimation* customAnimation, NuvUINode* node, float duration);

    void Start();
    void Update(float deltaSeconds);

    bool IsLooping() const { return m_looping; }
    bool IsFinished() const { return m_finished; }
    int GetCurrentStepIndex() const { return m_current; }
    int GetStepCount() const { return (int)m_steps.size(); }
    UIAnimationSequenceStep* GetStep(int index) const { return m_steps[(size_t)index]; }

private:
    void Advance();
    // Starts the step at the index; true when it blocks.
    bool StartStep(UIAnimationSequenceStep* step);

    bool m_looping;
    bool m_finished = false;
    NuvVector<UIAnimationSequenceStep*> m_steps;
    int m_current = -1;
};
