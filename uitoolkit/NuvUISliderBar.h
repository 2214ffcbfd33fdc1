#pragma once
// A value between a minimum and a maximum, optionally on a grid of steps
// ("slider_interval"), set by a touch's position along the bar, by left and
// right actions and from scripts. Every set reports a value change to the
// manager's event handler, even when the value stays the same.
//
//     NuvUISliderBar* volume = new NuvUISliderBar();
//     volume->SetMaximum(10.0f);
//     volume->SetInterval(1.0f);
//     volume->SetSliderValue(4.4f, false);   // 4, reported as "onvaluechanged"
//
// Values round to the nearest multiple of the interval (exactly half an
// interval rounds toward zero), then clamp to the maximum and then the
// minimum, so a minimum above the maximum wins. The bar reads the horizontal
// screen axis only; a bar of no width ignores touches.

#include "NuvUINode.h"

class NuvTypeRegistry;

class NuvUISliderBar : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUISliderBar, NuvUINode)
public:
    NuvUISliderBar() = default;

    // Registers the class, its attributes and script methods (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    // Rounds, clamps and stores the value; unless silent, reports the change.
    void SetSliderValue(float value, bool silent);
    void IncSliderValue() { SetSliderValue(m_value + m_interval, false); }
    void DecSliderValue() { SetSliderValue(m_value - m_interval, false); }

    float GetSliderValue() const { return m_value; }
    float GetMinimum() const { return m_minimum; }
    void SetMinimum(float minimum) { m_minimum = minimum; }
    float GetMaximum() const { return m_maximum; }
    void SetMaximum(float maximum) { m_maximum = maximum; }
    float GetInterval() const { return m_interval; }
    // Only intervals above 0 are taken; 0 and below leave the grid as it is.
    void SetInterval(float interval) {
        if (interval > 0.0f) m_interval = interval;
    }
    // (value - minimum) / (maximum - minimum).
    float GetNormalisedValue() const { return (m_value - m_minimum) / (m_maximum - m_minimum); }

    // Left and right actions (state 0) step the value by one interval.
    bool ProcessActions(const NuvUIActionList& actions) override;
    // Every touch record sets the value from its current x along the bar.
    bool ProcessTouch(const NuvUITouchEvent& touch) override;
    void CopyFrom(const NuvUINode& other) override;
    // Called after every set of the value; sliders that draw their value redraw here.
    virtual void OnSliderValueSet() {}

private:
    // The "slider_value" attribute: a reported set.
    void SetValueAttribute(float value) { SetSliderValue(value, false); }

    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    float m_interval = 0.0f;
};
