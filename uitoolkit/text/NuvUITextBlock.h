#pragma once
// Multi-line text: the block breaks its displayed text into lines that fit
// its width, one NuvUITextLine per line, stacks them with its line spacing,
// stops at its height (ending the last kept line with "..." when asked) and
// justifies them vertically.
//
//     <NuvUITextBlock><name>tip</name><dimensions>400 120 0</dimensions>
//         <font_resource>font_regular</font_resource><use_ellipsis>true</use_ellipsis>
//         <vertical_justification>NUV_TEXT_VERT_JUSTIFY_CENTER</vertical_justification>
//     </NuvUITextBlock>
//
// The lines are not children in the tree: the block owns them, keeps them
// for later (hidden) when a shorter text needs fewer, and forwards
// preparation, drawing, layer, position, colour and dimension updates.

#include "NuvTextLayout.h"
#include "NuvUITextInterface.h"
#include "NuvVector.h"

class NuvUIManager;
class NuvUITextLine;

class NuvUITextBlock : public NuvUITextInterface {
    NUV_RUNTIME_TYPE(NuvUITextBlock, NuvUITextInterface)
public:
    NuvUITextBlock();
    ~NuvUITextBlock() override;

    static void RegisterClass(NuvTypeRegistry* registry);

    virtual void RebuildLines();

    // ---- text interface --------------------------------------------------------
    void SetText(const NuvString& text) override;
    void SetFormatParams(const NuvTextFormatParams& params) override { m_params = params; }
    float GetTextWidth() override { return m_widestLine; }
    float GetTextHeight() override { return m_totalHeight; }
    NuvFont* GetFont() const override { return m_params.font; }
    void SetFont(NuvFont* font) override { Store(m_params.font, font); }
    void SetHorizontalJustification(NuvUITypes::TextHorizontalJustification justification) override {
        Store(m_params.justification, justification);
    }
    NuvUITypes::TextHorizontalJustification GetHorizontalJustification() const override {
        return m_params.justification;
    }
    void SetTextOffset(const NuvVector3& offset) override;
    void SetUseFixedWidthNumbers(bool on) override { Store(m_params.fixedWidthDigits, (uint8_t)on); }
    bool GetUseFixedWidthNumbers() const override { return m_params.fixedWidthDigits != 0; }
    void SetTruncateText(bool on) override { Store(m_truncateText, on); }
    bool GetTruncateText() const override { return m_truncateText; }
    void SetUseEllipsis(bool on) override { Store(m_useEllipsis, on); }
    bool GetUseEllipsis() const override { return m_useEllipsis; }
    void SetAutoHeightRun(bool on) override { Store(m_params.autoHeight, (uint8_t)on); }
    bool GetAutoHeightRun() const override { return m_params.autoHeight != 0; }
    void SetCharacterSpacing(float spacing) override { Store(m_params.characterSpacing, spacing); }
    float GetCharacterSpacing() const override { return m_params.characterSpacing; }
    void SetWordSpacing(float spacing) override { Store(m_params.wordSpacing, spacing); }
    float GetWordSpacing() const override { return m_params.wordSpacing; }
    void SetMissingCharReplacement(const NuvString& replacement) override {
        Store(m_params.missingCharReplacement, replacement);
    }
    const NuvString& GetMissingCharReplacement() const override { return m_params.missingCharReplacement; }

    // ---- block attributes --------------------------------------------------------
    NuvUITypes::TextVerticalJustification GetVerticalJustification() const { return m_verticalJustification; }
    void SetVerticalJustification(NuvUITypes::TextVerticalJustification j) {
        Store(m_verticalJustification, j);
    }
    bool GetTruncateLines() const { return m_params.truncate != 0; }
    void SetTruncateLines(bool on) { Store(m_params.truncate, (uint8_t)on); }
    bool GetNoTruncateOnVertical() const { return m_noTruncateOnVertical; }
    void SetNoTruncateOnVertical(bool on) { Store(m_noTruncateOnVertical, on); }
    float GetProportionalLineSpace() const { return m_proportionalLineSpace; }
    void SetProportionalLineSpace(float space);
    int GetPixelLineSpace() const { return m_pixelLineSpace; }
    void SetPixelLineSpace(int space) { Store(m_pixelLineSpace, space); }
    const NuvRect<bool>& GetClipSides() const { return m_clipSides; }
    void SetClipSides(const NuvRect<bool>& sides) { m_clipSides = sides; }

    // The height the block's text takes laid out at its font's size in lines
    // of the given width, however many lines it needs (its own height set
    // aside). A block keeps a line only when the line ends inside it: a block
    // sized to its text is given a little more.
    float MeasureTextHeight(float width) const;

    bool AllLinesFit() const { return m_allLinesFit; }
    const NuvVector<NuvUITextLine*>& GetLines() const { return m_lines; }
    const NuvTextFormatParams& GetFormatParams() const { return m_params; }

    // ---- node ------------------------------------------------------------------
    void Draw(NuvUIDrawArguments& arguments) override;
    void PrepareForRender() override;
    void SetRenderLayer(int layer) override;
    void UpdatePosition(bool resetHitRect) override;
    void UpdateColour() override;
    void UpdateDimensions(NuvUIInheritRegistry* registry) override;
    void CopyFrom(const NuvUINode& other) override;

private:
    // Stores a changed value, queues a position update and marks a rebuild.
    template <class T>
    void Store(T& field, const T& value);
    NuvUITextLine* LineAt(size_t index);
    // Keeps the lines attached to the block's manager, and lets them go when
    // the block leaves it.
    void FollowManager(NuvUITextLine* line);
    void OnManagerNodeRemoved(NuvUIManager* manager, NuvUINode* node);
    void ReleaseManager();

    float m_proportionalLineSpace = 1.0f;
    int32_t m_pixelLineSpace = 0;
    float m_widestLine = 0.0f;
    float m_totalHeight = 0.0f;
    NuvTextContinuation m_continuation;
    bool m_allLinesFit = true;
    NuvTextFormatParams m_params;
    NuvUITypes::TextVerticalJustification m_verticalJustification = NuvUITypes::NUV_TEXT_VERT_JUSTIFY_TOP;
    bool m_colourTagsUsed = false;
    bool m_truncateText = true;
    bool m_useEllipsis = false;
    bool m_noTruncateOnVertical = false;
    NuvRect<bool> m_clipSides;
    NuvVector<NuvUITextLine*> m_lines;          // owned
    NuvVector<NuvUITextLine*> m_preparedLines;  // the same lines, for preparing and drawing
    int m_laidOutLines = 0;
    NuvUIManager* m_listenedManager = nullptr;
};

template <class T>
void NuvUITextBlock::Store(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Queue(UPDATE_POSITION);
    SetPendingBits(kPendingRelayout);
}
