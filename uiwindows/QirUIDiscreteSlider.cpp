/*
 * Shows a slider's value by switching the visibility of paired children. PostLoad fixes the number
 * of pairs, and OnSliderValueSet then walks them whenever it is called.
 */
#include "QirUIDiscreteSlider.h"

#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"

void QirUIDiscreteSlider::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using S = QirUIDiscreteSlider;
    NuvLuaClassBinder::Begin<S>(registry, "NuvUISliderBar")
        .AddMethodValue("only_draw_current", &S::GetOnlyDrawCurrent, &S::SetOnlyDrawCurrent, NUV_TYPEID_BOOL,
                        "bool");
}

void QirUIDiscreteSlider::PostLoad() {
    NuvUINode::PostLoad();
    // An interval of 0 has no steps (and must not divide).
    m_stepCount = GetInterval() != 0.0f ? int32_t((GetMaximum() - GetMinimum()) / GetInterval()) : 0;
    // Until the first load the step count is 0 and this call touches no child, so the pips get
    // their first state here.
    OnSliderValueSet();
}

void QirUIDiscreteSlider::CopyFrom(const NuvUINode& other) {
    NuvUISliderBar::CopyFrom(other);
    if (const auto* slider = NuvCast<QirUIDiscreteSlider>(&other))
        m_onlyDrawCurrent = slider->m_onlyDrawCurrent;
}

void QirUIDiscreteSlider::OnSliderValueSet() {
    // The cast drops any fraction. With minimum 0 and interval 1, a value of 3.7 reaches 3: steps
    // 0 to 2 are filled, or with only the current one drawn, just step 2. At the minimum nothing
    // is filled.
    const int32_t reached =
        GetInterval() != 0.0f ? int32_t((GetSliderValue() - GetMinimum()) / GetInterval()) : 0;
    for (int32_t i = 0; i < m_stepCount; ++i) {
        const bool filled = m_onlyDrawCurrent ? (i + 1 == reached) : (i < reached);
        if (NuvUINode* on = GetChildByIndex(2 * i)) on->SetVisible(filled);
        if (NuvUINode* off = GetChildByIndex(2 * i + 1)) off->SetVisible(!filled);
    }
}
