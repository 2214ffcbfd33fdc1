#pragma once
// One line of text in the UI tree. The line lays its displayed text out with
// the text formatter whenever the text, the font, its width or a setting
// changed, and owns the render data through which the text renderer draws it.
//
//     <NuvUITextLine><name>title</name><font_resource>font_regular</font_resource>
//         <text_string>[ID_TITLE]</text_string><truncate_text>true</truncate_text>
//     </NuvUITextLine>
//
// A layout handed in with SetLayout (by a text block) is kept until the next
// SetText. Without a font nothing is laid out or drawn.

#include "NuvTextLayout.h"
#include "NuvUITextInterface.h"

class NuvTextPSRenderData;

class NuvUITextLine : public NuvUITextInterface {
    NUV_RUNTIME_TYPE(NuvUITextLine, NuvUITextInterface)
public:
    NuvUITextLine();
    ~NuvUITextLine() override;

    static void RegisterClass(NuvTypeRegistry* registry);

    // ---- text interface --------------------------------------------------------
    void SetText(const NuvString& text) override;
    void SetFormatParams(const NuvTextFormatParams& params) override { m_params = params; }
    float GetTextWidth() override { return m_layout.width; }
    float GetTextHeight() override;
    NuvFont* GetFont() const override { return m_params.font; }
    void SetFont(NuvFont* font) override;
    void SetHorizontalJustification(NuvUITypes::TextHorizontalJustification justification) override;
    NuvUITypes::TextHorizontalJustification GetHorizontalJustification() const override {
        return m_params.justification;
    }
    void SetTextOffset(const NuvVector3& offset) override;
    void SetUseFixedWidthNumbers(bool on) override;
    bool GetUseFixedWidthNumbers() const override { return m_params.fixedWidthDigits != 0; }
    void SetTruncateText(bool on) override;
    bool GetTruncateText() const override { return m_params.truncate != 0; }
    void SetUseEllipsis(bool on) override;
    bool GetUseEllipsis() const override { return m_params.ellipsis != 0; }
    void SetAutoHeightRun(bool on) override;
    bool GetAutoHeightRun() const override { return m_params.autoHeight != 0; }
    void SetCharacterSpacing(float spacing) override;
    float GetCharacterSpacing() const override { return m_params.characterSpacing; }
    void SetWordSpacing(float spacing) override;
    float GetWordSpacing() const override { return m_params.wordSpacing; }
    void SetMissingCharReplacement(const NuvString& replacement) override;
    const NuvString& GetMissingCharReplacement() const override { return m_params.missingCharReplacement; }

    // ---- text line -------------------------------------------------------------
    // Copies the layout and keeps it until the next SetText; true.
    virtual bool SetLayout(const NuvTextLayout& layout);
    virtual const NuvTextLayout& GetLayout() const { return m_layout; }
    // The node's width when a left or right side clips and the width is above 0.
    virtual float GetDisplayWidth();

    const NuvTextFormatParams& GetFormatParams() const { return m_params; }
    const NuvTextContinuation& GetContinuation() const { return m_continuation; }
    NuvTextPSRenderData* GetRenderData() const { return m_renderData; }
    bool GetRequiresVolatileUpdate() const { return m_requiresVolatileUpdate; }
    void SetRequiresVolatileUpdate(bool on) { m_requiresVolatileUpdate = on; }
    const NuvRect<bool>& GetClipSides() const { return m_layout.clipSides; }
    void SetClipSides(const NuvRect<bool>& sides) { m_layout.clipSides = sides; }

    // ---- node ------------------------------------------------------------------
    void Draw(NuvUIDrawArguments& arguments) override;
    void PrepareForRender() override;
    void ResetHitRect() override;
    void UpdatePosition(bool resetHitRect) override;
    void UpdateColour() override;
    void UpdateDimensions(NuvUIInheritRegistry* registry) override;
    void CopyFrom(const NuvUINode& other) override;
    NuvVector3 GetDrawPointOffset() const override;
    NuvVector3 GetRotationCentre() const override;

protected:
    // A line whose text is wider than its frame grows its clip to hold the
    // overhang (an autosized label is scaled as a whole, frame and text). A
    // subclass that shows such a text part by part (a scrolling line)
    // answers true: its text is cut at the frame's left and right sides.
    virtual bool KeepsTextAtFrame() const { return false; }
    // Lays the text out at once when a change waits for the next update, so
    // that the text's width and justification are current.
    void LayOutPendingText();

private:
    // Stores a changed parameter, queues the update and marks a relayout.
    template <class T>
    void SetParam(T& field, const T& value, UpdateKind kind);
    void EnsureRenderData();
    void Relayout();
    void UpdateRender();
    bool HasSomethingToDraw() const;
    float DisplayWidth(float textWidth) const;
    float TextHeight() const;

    bool m_requiresVolatileUpdate = false;
    bool m_layoutSupplied = false;
    NuvTextLayout m_layout;
    NuvTextContinuation m_continuation;
    NuvTextFormatParams m_params;
    NuvTextPSRenderData* m_renderData = nullptr;  // owned
    bool m_renderDataMasked = false;              // the mask setting it was made for
    bool m_textEmpty = true;
};
