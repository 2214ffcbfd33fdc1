/*
 * Every change of the value, whether from touch, action, script, attribute or copy, goes through
 * SetSliderValue. It rounds, clamps, stores, reports and finally calls the redraw hook, so the
 * other methods only work out a raw value. Limits and interval are read at that moment; changing
 * them later does not adjust a stored value.
 */
#include "NuvUISliderBar.h"

#include <cmath>

#include "NuvLuaMethodPtr.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"

void NuvUISliderBar::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using S = NuvUISliderBar;
    static NuvLuaObjectInvoker<S, void> s_inc(&S::IncSliderValue);
    static NuvLuaObjectInvoker<S, void> s_dec(&S::DecSliderValue);
    static NuvLuaObjectInvoker<S, void, float, bool> s_set(&S::SetSliderValue);
    NuvLuaClassBinder::Begin<S>(registry, "NuvUINode")
        .AddMethodValue("slider_interval", &S::GetInterval, &S::SetInterval, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("slider_min_value", &S::GetMinimum, &S::SetMinimum, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("slider_max_value", &S::GetMaximum, &S::SetMaximum, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("slider_value", &S::GetSliderValue, &S::SetValueAttribute, NUV_TYPEID_FLOAT, "float")
        .AddMethod("IncSliderValue", "void", "void", &s_inc, "")
        .AddMethod("DecSliderValue", "void", "void", &s_dec, "")
        .AddMethod("SetSliderValue", "void", "float,bool", &s_set, "");
}

void NuvUISliderBar::SetSliderValue(float value, bool silent) {
    if (m_interval > 0.0f) {
        const float q = value / m_interval;
        // With an interval of 0.5, 1.3 gives q = 2.6 and n = 2; the remainder 0.6 exceeds a half,
        // so n becomes 3 and the value 1.5. Likewise -1.3 becomes -1.5.
        float n = std::trunc(q);
        // Nearest step; exactly half a step stays toward zero.
        if (std::fabs(q - n) > 0.5f) n += q > 0.0f ? 1.0f : -1.0f;
        value = m_interval * n;
    }
    // Clamping comes after rounding, so a limit may lie off the grid: with interval 3 and maximum
    // 10, 11 rounds to 12 and ends at 10.
    if (value > m_maximum) value = m_maximum;
    if (value < m_minimum) value = m_minimum;
    const float previous = m_value;
    // Stored before the report, so a handler that asks the slider already gets the new value.
    m_value = value;
    if (!silent) {
        NuvUIManager* manager = GetManager();
        if (INuvUIEventHandler* handler = manager ? manager->GetEventHandler() : nullptr)
            handler->OnValueChanged(this, previous, value);
    }
    // Runs for silent sets too, after the handler has returned.
    OnSliderValueSet();
}

bool NuvUISliderBar::ProcessActions(const NuvUIActionList& actions) {
    // The whole list is searched for left before right, so left wins when both are present, and
    // one call makes at most one step.
    for (const NuvUIAction& action : actions.m_actions) {
        if (action.m_type == ACTION_TYPE_LEFT && action.m_state == 0) {
            SetSliderValue(m_value - m_interval, false);
            return true;
        }
    }
    for (const NuvUIAction& action : actions.m_actions) {
        if (action.m_type == ACTION_TYPE_RIGHT && action.m_state == 0) {
            SetSliderValue(m_value + m_interval, false);
            return true;
        }
    }
    return NuvUINode::ProcessActions(actions);
}

bool NuvUISliderBar::ProcessTouch(const NuvUITouchEvent& touch) {
    const NuvMatrix4& world = GetWorldTransform();
    NuvVector3 left, right;
    NuvMatrix4::TransformPoint(left, world, NuvVector3{0.0f, 0.0f, 0.0f});
    NuvMatrix4::TransformPoint(right, world, GetDimensions());
    const float width = right.x - left.x;
    // A bar of no width has no position to map to (the division would give
    // infinities or NaN, and NaN passes the clamp).
    if (width != 0.0f && std::isfinite(width)) {
        // With the left edge at 100 and a width of 200, a touch at 150 gives 0.25, which is 2.5 on
        // a range of 0 to 10. Touches beyond the ends are clamped by the set.
        const float fraction = (float(touch.m_current[0]) - left.x) / width;
        SetSliderValue(m_minimum + fraction * (m_maximum - m_minimum), false);
    }
    return NuvUINode::ProcessTouch(touch);
}

void NuvUISliderBar::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    const NuvUISliderBar* slider = NuvCast<NuvUISliderBar>(&other);
    // A source that is a node of another kind gives only its node part.
    if (!slider) return;
    SetInterval(slider->m_interval);
    m_minimum = slider->m_minimum;
    m_maximum = slider->m_maximum;
    // Comes after the limits, because the set clamps against them.
    SetSliderValue(slider->m_value, false);
}
