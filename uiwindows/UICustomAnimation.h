#pragma once
// A step of a UI animation sequence that runs code of its own each frame.
// The sequence does not own it: whoever creates it keeps and deletes it.

class UIAnimationSequenceStep;

class UICustomAnimation {
public:
    virtual ~UICustomAnimation() = default;
    // Remembers the step that started it.
    virtual void Start(UIAnimationSequenceStep* step) { m_step = step; }
    virtual void Update(float deltaSeconds) = 0;
    // Finished when there is no step, or when the step's elapsed time has
    // reached its duration.
    virtual bool IsFinished();

    UIAnimationSequenceStep* GetStep() const { return m_step; }

protected:
    UIAnimationSequenceStep* m_step = nullptr;
};
