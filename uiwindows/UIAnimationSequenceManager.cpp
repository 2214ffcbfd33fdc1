/*
 * Keeps each sequence until the walk that finds it finished and deletes it there, so callers must
 * not use the pointer from CreateSequence after that.
 */
#include "UIAnimationSequenceManager.h"

#include "NuvTimeSource.h"
#include "UIAnimationSequence.h"

UIAnimationSequenceManager::~UIAnimationSequenceManager() {
    for (UIAnimationSequence* sequence : m_sequences) delete sequence;
    m_sequences.clear();
}

UIAnimationSequence* UIAnimationSequenceManager::CreateSequence(bool looping) {
    auto* sequence = new UIAnimationSequence(looping);
    m_sequences.push_back(sequence);
    return sequence;
}

void UIAnimationSequenceManager::Update(const NuvTimeStep& step) {
    Update(step.delta.ToSeconds());
}

void UIAnimationSequenceManager::Update(float deltaSeconds) {
    // Steps may create sequences meanwhile: those join the walk.
    for (size_t i = 0; i < m_sequences.size();) {
        UIAnimationSequence* sequence = m_sequences[i];
        sequence->Update(deltaSeconds);
        if (sequence->IsFinished()) {
            // The next sequence slides into slot i, so i stays: if B of A, B, C finishes at i = 1,
            // C moves to 1 and still gets its update this frame.
            m_sequences.erase(m_sequences.begin() + (std::ptrdiff_t)i);
            delete sequence;
            continue;
        }
        ++i;
    }
}
