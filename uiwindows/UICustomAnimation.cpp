/*
 * Supplies the default end test by time; a zero duration passes at once.
 */
#include "UICustomAnimation.h"

#include "UIAnimationSequenceStep.h"

bool UICustomAnimation::IsFinished() {
    return !m_step || m_step->m_elapsed >= m_step->m_duration;
}
