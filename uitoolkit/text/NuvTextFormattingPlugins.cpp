/*
 * Carries out the engine's markup tags while a line is being laid out. COL, PAGE and LSPAC copy
 * the enclosing style, change the copy where needed and push it, so nested tags inherit what they
 * leave alone; HSFT and NBSP move the pen and push nothing. Popping is left to the formatter, and
 * only LSPAC does work of its own when it closes, reading its value back from the style its
 * opening pushed.
 */
#include "NuvTextFormattingPlugins.h"

#include <algorithm>
#include <cstdlib>

#include "NuvFont.h"

namespace {

// Rebuilds the tag's text from name and raw value, for instance "<COL=255,0,0>", so that it can be
// opened again after a cut. The name must therefore match the plugin's GetTag.
NuvTextStyle PushedStyle(const NuvTextStyle& from, const NuvTextCursor& cursor, const char* name,
                         const NuvString& value) {
    NuvTextStyle style = from;
    style.start = cursor.position;
    style.openingTag = NuvString("<") + name + "=" + value + ">";
    return style;
}

// A colour component: 255 when empty, else the integer clamped to 0-255.
uint32_t Component(const NuvString& field) {
    const NuvString trimmed = NuvString::Trim(field);
    if (trimmed.empty()) return 255;
    // atoi gives 0 for text that is no number, so "x" becomes 0 while an empty field is 255.
    // Clamping, as in 300 to 255 or -5 to 0, keeps the value inside the eight bits ParseColour
    // shifts it into.
    return (uint32_t)std::clamp(std::atoi(trimmed.c_str()), 0, 255);
}

}  // namespace

uint32_t NuvTextColourFormattingPlugin::ParseColour(const NuvString& value, uint32_t enclosing) {
    const uint32_t enclosingAlpha = enclosing & 0xFF000000u;
    NuvVector<NuvString> fields;
    NuvString::Split(fields, value.c_str(), ',');
    if (!fields.empty() && NuvString::Trim(fields[0]) == "NC") return enclosingAlpha | 0x00FFFFFFu;
    uint32_t rgb[3] = {255, 255, 255};
    for (size_t i = 0; i < 3 && i < fields.size(); ++i) rgb[i] = Component(fields[i]);
    // Over an enclosing 0x80FFFFFF, "255,0,0" gives 0x80FF0000, and "255,0,0,64" gives 0x40FF0000.
    const uint32_t alpha = fields.size() > 3 ? Component(fields[3]) << 24 : enclosingAlpha;
    return alpha | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

int NuvTextColourFormattingPlugin::OnOpenTag(NuvTextLayoutState& state, const NuvString& value,
                                             NuvTextCursor& cursor, const NuvTextStyle& style,
                                             const NuvTextFormatParams&, const NuvString&,
                                             NuvTextLayout& layout) {
    NuvTextStyle pushed = PushedStyle(style, cursor, "COL", value);
    pushed.colour = ParseColour(value, style.colour);
    // Inside a PAGE tag with ORIG, this goes back to the case-converted text for the span of the
    // colour tag.
    pushed.useConvertedText = 1;
    // The style argument may refer into this stack, so finish reading it before the push, which
    // can move the elements.
    state.styles.push_back(pushed);
    layout.colourTagsUsed = 1;
    return 1;
}

int NuvTextHoriShiftFormattingPlugin::OnOpenTag(NuvTextLayoutState&, const NuvString& value,
                                                NuvTextCursor& cursor, const NuvTextStyle&,
                                                const NuvTextFormatParams&, const NuvString&,
                                                NuvTextLayout&) {
    // Negative values move left: "-4.5" takes a pen at 20 to 15.5. Text that is no number moves it
    // by 0.
    cursor.penX += (float)std::atof(value.c_str());
    return 1;
}

int NuvTextPageFormattingPlugin::OnOpenTag(NuvTextLayoutState& state, const NuvString& value,
                                           NuvTextCursor& cursor, const NuvTextStyle& style,
                                           const NuvTextFormatParams&, const NuvString&, NuvTextLayout&) {
    NuvTextStyle pushed = PushedStyle(style, cursor, "PAGE", value);
    NuvString page, mode;
    NuvString::GetField(page, value, 0);
    NuvString::GetField(mode, value, 1);
    // A missing or non-numeric id selects page 0.
    pushed.page = std::atoi(page.c_str());
    pushed.useConvertedText = mode == "ORIG" ? 0 : 1;
    state.styles.push_back(pushed);
    return 1;
}

int NuvTextLineSpaceFormattingPlugin::OnOpenTag(NuvTextLayoutState& state, const NuvString& value,
                                                NuvTextCursor& cursor, const NuvTextStyle& style,
                                                const NuvTextFormatParams&, const NuvString&,
                                                NuvTextLayout&) {
    // The height stays unused in the pushed style's openingTag until OnCloseTag parses it.
    state.styles.push_back(PushedStyle(style, cursor, "LSPAC", value));
    return 1;
}

int NuvTextLineSpaceFormattingPlugin::OnCloseTag(NuvTextLayoutState&, NuvTextCursor& cursor,
                                                 const NuvTextStyle& style, const NuvTextFormatParams&,
                                                 const NuvString&, NuvTextLayout&) {
    // The value comes back from the style's own tag: "<LSPAC=h>".
    NuvString tag = style.openingTag.substr(style.openingTag.empty() ? 0 : 1);
    // Together with the substr above this turns "<LSPAC=12>" into "LSPAC=12". An empty tag passes
    // through and ends as height 0.
    if (!tag.empty() && tag.back() == '>') tag = tag.substr(0, tag.length() - 1);
    NuvVector<NuvString> fields;
    NuvString::Split(fields, tag.c_str(), ',');
    float value = 0.0f;
    // If the top style came from another tag, such as "<COL=255,0,0>", no field matches and the
    // height is 0.
    for (const NuvString& field : fields) {
        if (!NuvString::StartsWith(field, "LSPAC=")) continue;
        value = (float)std::atof(field.c_str() + 6);
        break;
    }
    // Assigned, not added: a later LSPAC closing on the same line replaces the earlier height.
    cursor.extraHeight = value;
    cursor.breakPosition = cursor.position;
    return 1;
}

int NuvTextNoBreakSpaceFormattingPlugin::OnOpenTag(NuvTextLayoutState&, const NuvString&,
                                                   NuvTextCursor& cursor, const NuvTextStyle& style,
                                                   const NuvTextFormatParams& params, const NuvString&,
                                                   NuvTextLayout&) {
    // Only the pen moves; breakPosition is left alone, which is why the line cannot break here.
    // With an advance of 5 and a word spacing of 1.5 the pen moves 7.5.
    if (params.font) cursor.penX += params.font->GetAdvance(' ', (uint32_t)style.page) * params.wordSpacing;
    return 1;
}

void NuvTextRegisterEnginePlugins(NuvTextFormatter* formatter) {
    // A second call is harmless to the registry: it deletes plugins whose tags it already holds
    // and keeps the first ones.
    if (!formatter) return;
    formatter->RegisterPlugin(new NuvTextColourFormattingPlugin());
    formatter->RegisterPlugin(new NuvTextHoriShiftFormattingPlugin());
    formatter->RegisterPlugin(new NuvTextPageFormattingPlugin());
    formatter->RegisterPlugin(new NuvTextLineSpaceFormattingPlugin());
    formatter->RegisterPlugin(new NuvTextNoBreakSpaceFormattingPlugin());
}
