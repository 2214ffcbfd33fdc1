/*
 * Plays a list of steps one after another: animations, waits, function calls and custom
 * animations. The Add methods append steps, which the sequence owns, and Start enters the first
 * one. Advance moves on until it starts a step that needs time; Update then drives that step and
 * calls Advance again once it is done. A sequence that does not loop finishes when it runs past
 * its last step.
 */
#include "UIAnimationSequence.h"

#include "NuvUIAnimationManager.h"
#include "QirWindowSystem.h"
#include "UIAnimationSequenceStep.h"
#include "UICustomAnimation.h"

namespace {
// Null without a window system; callers then skip playback, and an untimed animation step ends at
// its next Update.
NuvUIAnimationManager* Animations() {
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    return windowSystem ? windowSystem->GetAnimationManager() : nullptr;
}
}  // namespace

UIAnimationSequence::UIAnimationSequence(bool looping) : m_looping(looping) {}

UIAnimationSequence::~UIAnimationSequence() {
    for (UIAnimationSequenceStep* step : m_steps) delete step;
    m_steps.clear();
}

// A positive timeLimit ends the step after that many seconds, whether or not the animation still
// plays; with 0 or less the step lasts until the animation manager reports the animation as
// stopped.
void UIAnimationSequence::AddAnimationStep(const char* name, NuvUINode* node, bool reversed,
                                           float timeLimit) {
    auto* step = new UIAnimationSequenceStep();
    step->m_kind = UIAnimationSequenceStep::KIND_ANIMATION;
    step->m_animationName = name ? name : "";
    step->SetNode(node);
    step->m_reversed = reversed;
    step->m_duration = timeLimit;
    m_steps.push_back(step);
}

void UIAnimationSequence::AddWaitStep(float seconds) {
    auto* step = new UIAnimationSequenceStep();
    step->m_kind = UIAnimationSequenceStep::KIND_WAIT;
    step->m_duration = seconds;
    m_steps.push_back(step);
}

void UIAnimationSequence::AddEventStep(void (*function)(NuvUINode*), NuvUINode* node) {
    auto* step = new UIAnimationSequenceStep();
    step->m_kind = UIAnimationSequenceStep::KIND_CALL;
    step->SetNode(node);
    if (function) step->m_call.AddFunction(function);
    m_steps.push_back(step);
}

void UIAnimationSequence::AddCustomAnimationStep(UICustomAnimation* customAnimation, NuvUINode* node,
                                                 float duration) {
    auto* step = new UIAnimationSequenceStep();
    step->m_kind = UIAnimationSequenceStep::KIND_CUSTOM;
    step->m_customAnimation = customAnimation;
    step->SetNode(node);
    step->m_duration = duration;
    m_steps.push_back(step);
}

void UIAnimationSequence::Start() {
    // Advance increments before it starts a step, so -1 makes it begin at step 0.
    m_current = -1;
    m_finished = false;
    Advance();
}

// Returns true when the step blocks, that is, when Update has to finish it. The elapsed time is
// reset here because a loop or a second Start enters the same step object again.
bool UIAnimationSequence::StartStep(UIAnimationSequenceStep* step) {
    step->m_elapsed = 0.0f;
    switch (step->m_kind) {
        case UIAnimationSequenceStep::KIND_ANIMATION:
            if (NuvUIAnimationManager* animations = Animations())
                animations->PlayAnimation(step->GetNode(), step->m_animationName.c_str(), !step->m_reversed);
            return true;
        case UIAnimationSequenceStep::KIND_WAIT:
            return true;
        case UIAnimationSequenceStep::KIND_CUSTOM:
            if (step->m_customAnimation) step->m_customAnimation->Start(step);
            return true;
        case UIAnimationSequenceStep::KIND_CALL:
            step->m_call.Fire(step->GetNode());
            return false;
        default:
            return false;
    }
}

void UIAnimationSequence::Advance() {
    const int count = (int)m_steps.size();
    ++m_current;
    if (m_looping && m_current >= count) m_current = 0;
    // Steps started by this advance: a looping sequence that starts every
    // step without meeting one that blocks has made its one pass.
    int started = 0;
    while (m_current < count) {
        if (StartStep(m_steps[(size_t)m_current])) return;
        ++m_current;
        // Without this count, a looping sequence made only of call steps would never leave the
        // loop. With two of them, both fire once, started reaches 2 and the sequence finishes.
        if (m_looping && ++started >= count) {
            m_current = count;
            break;
        }
        if (m_looping && m_current >= count) m_current = 0;
    }
    m_finished = true;
}

void UIAnimationSequence::Update(float deltaSeconds) {
    if (m_finished || m_current < 0 || m_current >= (int)m_steps.size()) return;
    UIAnimationSequenceStep* step = m_steps[(size_t)m_current];
    switch (step->m_kind) {
        case UIAnimationSequenceStep::KIND_CUSTOM: {
            UICustomAnimation* custom = step->m_customAnimation;
            if (custom) custom->Update(deltaSeconds);
            step->m_elapsed += deltaSeconds;
            // The custom animation itself decides when the step ends, not m_duration; a step
            // without one ends at its first Update.
            if (!custom || custom->IsFinished()) Advance();
            break;
        }
        case UIAnimationSequenceStep::KIND_WAIT:
            step->m_elapsed += deltaSeconds;
            // Time beyond the duration is not carried over: a 0.5 s wait with 0.2 s frames ends on
            // the third update, and the next step starts from 0.
            if (step->m_elapsed >= step->m_duration) Advance();
            break;
        case UIAnimationSequenceStep::KIND_ANIMATION:
            if (step->m_duration > 0.0f) {
                step->m_elapsed += deltaSeconds;
                if (step->m_elapsed >= step->m_duration) Advance();
            } else {
                NuvUIAnimationManager* animations = Animations();
                if (animations &&
                    animations->IsAnimationPlaying(step->GetNode(), step->m_animationName.c_str()))
                    break;
                step->m_call.Fire(step->GetNode());
                Advance();
            }
            break;
        default:
            break;
    }
}
