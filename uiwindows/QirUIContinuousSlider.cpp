/*
 * Shows a slider's value as the width of its fill image, recomputed each time OnSliderValueSet
 * runs. The one attribute of its own, registered for scripts and carried over by CopyFrom, decides
 * whether the texture follows.
 */
#include "QirUIContinuousSlider.h"

#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"
#include "NuvUIImage.h"

void QirUIContinuousSlider::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using S = QirUIContinuousSlider;
    NuvLuaClassBinder::Begin<S>(registry, "NuvUISliderBar")
        .AddMethodValue("use_scissoring", &S::GetUseScissoring, &S::SetUseScissoring, NUV_TYPEID_BOOL,
                        "bool");
}

void QirUIContinuousSlider::CopyFrom(const NuvUINode& other) {
    NuvUISliderBar::CopyFrom(other);
    if (const auto* slider = NuvCast<QirUIContinuousSlider>(&other))
        m_useScissoring = slider->m_useScissoring;
}

void QirUIContinuousSlider::OnSliderValueSet() {
    const float fraction = GetNormalisedValue();
    auto* fill = NuvCast<NuvUIImage>(GetChildByIndex(1));
    if (!fill) return;
    // A fraction of 0.25 on a slider 200 wide makes the fill 50 wide; its height is kept.
    fill->SetDimensions({fraction * GetDimensions().x, fill->GetDimensions().y, 0.0f});
    // Without scissoring the repetitions are left as they are, so the whole texture is squeezed
    // into the narrower image.
    if (m_useScissoring) fill->SetTextureRepetitions({fraction, 1.0f, 0.0f});
}
