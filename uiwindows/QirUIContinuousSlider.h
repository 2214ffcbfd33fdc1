#pragma once
// A slider bar that draws its value by stretching its fill image (its second
// child, a NuvUIImage) to the value's fraction of the slider's width.
//
//     <QirUIContinuousSlider><slider_max_value>10</slider_max_value>
//       <use_scissoring>true</use_scissoring>
//       <children><NuvUIImage>track</NuvUIImage><NuvUIImage>fill</NuvUIImage></children>
//
// With "use_scissoring" the fill's texture is cut at the fraction (its
// horizontal repetitions follow the fraction) instead of being squeezed. A
// slider without an image as its second child draws nothing of its value.

#include "NuvUISliderBar.h"

class NuvTypeRegistry;

class QirUIContinuousSlider : public NuvUISliderBar {
    NUV_RUNTIME_TYPE(QirUIContinuousSlider, NuvUISliderBar)
public:
    // Registers the class and its attribute (after NuvUISliderBar).
    static void RegisterClass(NuvTypeRegistry* registry);

    void CopyFrom(const NuvUINode& other) override;
    void OnSliderValueSet() override;

    bool GetUseScissoring() const { return m_useScissoring; }
    void SetUseScissoring(bool on) { m_useScissoring = on; }

private:
    bool m_useScissoring = false;
};
