#pragma once
// A slider bar drawn as a row of pips: two children per step, in step order;
// child 2i shows while step i is filled and child 2i + 1 while it is empty.
// Steps up to the value are filled, or with "only_draw_current" only the
// step of the value.
//
//     <QirUIDiscreteSlider><slider_max_value>5</slider_max_value>
//       <slider_interval>1</slider_interval><only_draw_current>false</only_draw_current>
//       <children> on0 off0 on1 off1 ... </children>
//
// The step count is (maximum - minimum) / interval, counted once after
// loading; later changes of the range or interval keep it. Missing children
// are skipped.

#include <cstdint>

#include "NuvUISliderBar.h"

class NuvTypeRegistry;

class QirUIDiscreteSlider : public NuvUISliderBar {
    NUV_RUNTIME_TYPE(QirUIDiscreteSlider, NuvUISliderBar)
public:
    // Registers the class and its attribute (after NuvUISliderBar).
    static void RegisterClass(NuvTypeRegistry* registry);

    void PostLoad() override;
    void CopyFrom(const NuvUINode& other) override;
    void OnSliderValueSet() override;

    bool GetOnlyDrawCurrent() const { return m_onlyDrawCurrent; }
    void SetOnlyDrawCurrent(bool on) { m_onlyDrawCurrent = on; }
    int32_t GetStepCount() const { return m_stepCount; }

private:
    int32_t m_stepCount = 0;
    bool m_onlyDrawCurrent = false;
};
