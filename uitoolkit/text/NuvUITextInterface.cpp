/*
 * Holds what text nodes share whatever their layout: finding a font by name, translating the text,
 * copying settings and exposing them as named properties. Work that depends on the layout goes to
 * the subclass through the virtual SetText, SetFont and SetTextOffset, so SetFontResource and
 * CopyFrom mark the same updates as direct calls would. Displayable, IsMasked and ScreenRect serve
 * the subclasses while they lay out and render.
 */
#include "NuvUITextInterface.h"

#include "NuvAny.h"
#include "NuvApplicationParameters.h"
#include "NuvFontResource.h"
#include "NuvResourceSet.h"
#include "NuvTranslationManager.h"
#include "NuvTypeRegistry.h"
#include "NuvUITypes.h"

void NuvUITextInterface::SetFontResource(const NuvString& name) {
    NuvFontResource* resource = NuvCast<NuvFontResource>(NuvResourceSet::FindGlobal(name.c_str()));
    // The name is kept even when the lookup fails, so it can still be read back and copied to
    // another node.
    m_fontResourceName = name;
    SetFont(resource ? resource->GetFont() : nullptr);
}

void NuvUITextInterface::SetAllowSubPixel(bool on) {
    if (on == m_allowSubPixel) return;
    m_allowSubPixel = on;
    // The flag matters when the layout is handed to the renderer, not while it is made, so a
    // position update is enough and no relayout is marked.
    Queue(UPDATE_POSITION);
}

void NuvUITextInterface::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    const auto* text = dynamic_cast<const NuvUITextInterface*>(&other);
    if (!text) return;
    // Must come before SetText, which translates by this flag; setting it later would leave the
    // old display text standing.
    m_translationEnabled = text->m_translationEnabled;
    SetAllowSubPixel(text->m_allowSubPixel);
    SetTextOffset(text->GetTextOffset());
    SetText(text->m_text);
    SetFontResource(text->m_fontResourceName);
}

NuvString NuvUITextInterface::Displayable(const NuvString& text) const {
    if (!m_translationEnabled) return text;
    NuvString translated;
    NuvTranslationManager::Translate(translated, NuvTranslationManager::GetGlobal(), text);
    return translated;
}

bool NuvUITextInterface::IsMasked() const {
    const NuvAny* property = GetProperty("mask_type");
    // A missing property, or one that yields no string, counts as not masked.
    const NuvString* text = property ? property->Get<NuvString>() : nullptr;
    return text && *text == "masked";
}

NuvRect<int> NuvUITextInterface::ScreenRect() {
    const NuvApplicationParameters* p = NuvApplicationParameters::GetGlobal();
    // The edges may run in either direction; callers compare them or take the larger.
    return p ? p->m_virtualScreen : NuvRect<int>{0, 480, 0, 640};
}

void NuvUITextInterface::RegisterClass(NuvTypeRegistry* registry) {
    // Repeated calls add nothing once the type is known.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using T = NuvUITextInterface;
    // Pointers to virtual setters dispatch to the subclass, so these entries serve text lines and
    // blocks alike.
    NuvLuaClassBinder::Begin<T>(registry, "NuvUINode")
        .AddMethodReference("text_string", &T::GetText, &T::SetText, NUV_TYPEID_STRING, "string")
        .AddMethodReference("font_resource", &T::GetFontResource, &T::SetFontResource, NUV_TYPEID_STRING,
                            "string")
        .AddMethodValue("translation_enabled", &T::GetTranslationEnabled, &T::SetTranslationEnabled,
                        NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("allow_sub_pixel", &T::GetAllowSubPixel, &T::SetAllowSubPixel, NUV_TYPEID_BOOL,
                        "bool")
        .AddMethodReference("text_offset", &T::GetTextOffset, &T::SetTextOffset, NUV_TYPEID_VECTOR3,
                            "vector3")
        .AddMethodValue("use_fixed_width_numbers", &T::GetUseFixedWidthNumbers, &T::SetUseFixedWidthNumbers,
                        NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("truncate_text", &T::GetTruncateText, &T::SetTruncateText, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("use_ellipsis", &T::GetUseEllipsis, &T::SetUseEllipsis, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("auto_height_run", &T::GetAutoHeightRun, &T::SetAutoHeightRun, NUV_TYPEID_BOOL,
                        "bool")
        .AddMethodValue("character_spacing", &T::GetCharacterSpacing, &T::SetCharacterSpacing,
                        NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("word_spacing", &T::GetWordSpacing, &T::SetWordSpacing, NUV_TYPEID_FLOAT, "float")
        .AddMethodReference("missing_char_replacement", &T::GetMissingCharReplacement,
                            &T::SetMissingCharReplacement, NUV_TYPEID_STRING, "string")
        .AddMethodValue("horizontal_justification", &T::GetHorizontalJustification,
                        &T::SetHorizontalJustification, NuvUITypes::TYPEID_TEXT_HORIZONTAL_JUSTIFICATION,
                        "NUV_TEXT_HORIZONTAL_JUSTIFICATION");
}
