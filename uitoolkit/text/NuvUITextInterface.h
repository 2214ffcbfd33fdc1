#pragma once
// The abstract UI node that carries a text: the text as set, the text shown
// after translation, the font, the text offset and the layout settings.
// NuvUITextLine and NuvUITextBlock implement it.
//
//     NuvUITextInterface* label = ...;           // a text line or block
//     label->SetFontResource("font_regular");     // a NuvFontResource of the global set
//     label->SetText("[ID_POPUP_OK]");            // shown translated; GetText() keeps the key
//
// Setters store and mark work for the manager's next sync pass; nothing is
// laid out at once. Pending bits of text nodes: 3 relayout, 4 render data.

#include "NuvString.h"
#include "NuvTextLayout.h"
#include "NuvUINode.h"

class NuvFont;

class NuvUITextInterface : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUITextInterface, NuvUINode)
public:
    static constexpr uint32_t kPendingRelayout = 1u << 3;
    static constexpr uint32_t kPendingRenderData = 1u << 4;

    NuvUITextInterface() = default;

    static void RegisterClass(NuvTypeRegistry* registry);

    virtual void SetText(const NuvString& text) = 0;
    virtual const NuvString& GetDisplayText() const { return m_displayText; }
    // Sets the text again, so that a changed language shows.
    virtual void RefreshText() { SetText(m_text); }
    virtual void SetFormatParams(const NuvTextFormatParams& params) = 0;
    virtual float GetTextWidth() = 0;
    virtual float GetTextHeight() = 0;
    virtual NuvFont* GetFont() const = 0;
    virtual void SetFont(NuvFont* font) = 0;
    virtual void SetHorizontalJustification(NuvUITypes::TextHorizontalJustification justification) = 0;
    virtual NuvUITypes::TextHorizontalJustification GetHorizontalJustification() const = 0;
    virtual void SetTextOffset(const NuvVector3& offset) = 0;
    virtual const NuvVector3& GetTextOffset() const { return m_textOffset; }
    virtual void SetUseFixedWidthNumbers(bool on) = 0;
    virtual bool GetUseFixedWidthNumbers() const = 0;
    virtual void SetTruncateText(bool on) = 0;
    virtual bool GetTruncateText() const = 0;
    virtual void SetUseEllipsis(bool on) = 0;
    virtual bool GetUseEllipsis() const = 0;
    virtual void SetAutoHeightRun(bool on) = 0;
    virtual bool GetAutoHeightRun() const = 0;
    virtual void SetCharacterSpacing(float spacing) = 0;
    virtual float GetCharacterSpacing() const = 0;
    virtual void SetWordSpacing(float spacing) = 0;
    virtual float GetWordSpacing() const = 0;
    virtual void SetMissingCharReplacement(const NuvString& replacement) = 0;
    virtual const NuvString& GetMissingCharReplacement() const = 0;

    // The "text_string" attribute (the text as set, before translation).
    const NuvString& GetText() const { return m_text; }
    // The font resource of that name in the global resource set; no such
    // font resource leaves the node without a font.
    void SetFontResource(const NuvString& name);
    const NuvString& GetFontResource() const { return m_fontResourceName; }
    bool GetTranslationEnabled() const { return m_translationEnabled; }
    void SetTranslationEnabled(bool on) { m_translationEnabled = on; }
    bool GetAllowSubPixel() const { return m_allowSubPixel; }
    void SetAllowSubPixel(bool on);

    void CopyFrom(const NuvUINode& other) override;

protected:
    // The text as it will be shown: translated when translation is enabled.
    NuvString Displayable(const NuvString& text) const;
    // Whether the node has a "mask_type" property whose text is "masked".
    bool IsMasked() const;
    // Screen rectangle of the application parameters.
    static NuvRect<int> ScreenRect();

    NuvString m_displayText;
    NuvString m_text;
    bool m_translationEnabled = true;
    bool m_allowSubPixel = false;
    NuvVector3 m_textOffset;
    NuvString m_fontResourceName;
};
