#pragma once
// Owns the running UI animation sequences and advances them once per frame
// (the application updates it right after the flow-control update). A
// sequence that has finished is removed and deleted in the update that
// finds it finished.
//
//     UIAnimationSequence* s = sequences.CreateSequence(false);
//     ...fill and Start() it before the next Update...
//     sequences.Update(step);

#include "NuvVector.h"

class UIAnimationSequence;
struct NuvTimeStep;

class UIAnimationSequenceManager {
public:
    UIAnimationSequenceManager() = default;
    // Deletes every sequence still held.
    ~UIAnimationSequenceManager();
    UIAnimationSequenceManager(const UIAnimationSequenceManager&) = delete;
    UIAnimationSequenceManager& operator=(const UIAnimationSequenceManager&) = delete;

    // An empty sequence, appended; owned by the manager.
    UIAnimationSequence* CreateSequence(bool looping);
    void Update(const NuvTimeStep& step);
    void Update(float deltaSeconds);

    int GetSequenceCount() const { return (int)m_sequences.size(); }

private:
    NuvVector<UIAnimationSequence*> m_sequences;
};
