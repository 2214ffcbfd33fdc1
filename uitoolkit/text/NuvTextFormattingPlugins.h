#pragma once
// The engine's five markup tags.
//
//   <COL=r,g,b[,a]> ... </COL>   colour (0-255 each; an empty field is 255, a
//                                missing alpha keeps the enclosing alpha;
//                                "NC": white with the enclosing alpha)
//   <HSFT=x>                     moves the pen by x (unscaled units)
//   <PAGE=id[,ORIG]> ... </PAGE> glyph page; ORIG reads the text before case conversion
//   <LSPAC=h> ... </LSPAC>       the line's extra height becomes h at the closing tag
//   <NBSP>                       a space that is no break opportunity
//
// Every closing tag pops the top style (never the base style).

#include "NuvTextFormatter.h"

// A tag whose closing does nothing besides the formatter's generic pop.
class NuvTextGenericCloseFormattingPlugin : public NuvTextFormattingPluginInterface {
public:
    int OnCloseTag(NuvTextLayoutState&, NuvTextCursor&, const NuvTextStyle&, const NuvTextFormatParams&,
                   const NuvString&, NuvTextLayout&) override {
        return 1;
    }
};

class NuvTextColourFormattingPlugin : public NuvTextGenericCloseFormattingPlugin {
public:
    NuvString GetTag() const override { return "COL"; }
    int OnOpenTag(NuvTextLayoutState& state, const NuvString& value, NuvTextCursor& cursor,
                  const NuvTextStyle& style, const NuvTextFormatParams& params, const NuvString& text,
                  NuvTextLayout& layout) override;
    // The packed colour of a tag value over the enclosing colour.
    static uint32_t ParseColour(const NuvString& value, uint32_t enclosing);
};

class NuvTextHoriShiftFormattingPlugin : public NuvTextGenericCloseFormattingPlugin {
public:
    NuvString GetTag() const override { return "HSFT"; }
    int OnOpenTag(NuvTextLayoutState& state, const NuvString& value, NuvTextCursor& cursor,
                  const NuvTextStyle& style, const NuvTextFormatParams& params, const NuvString& text,
                  NuvTextLayout& layout) override;
};

class NuvTextPageFormattingPlugin : public NuvTextGenericCloseFormattingPlugin {
public:
    NuvString GetTag() const override { return "PAGE"; }
    int OnOpenTag(NuvTextLayoutState& state, const NuvString& value, NuvTextCursor& cursor,
                  const NuvTextStyle& style, const NuvTextFormatParams& params, const NuvString& text,
                  NuvTextLayout& layout) override;
};

class NuvTextLineSpaceFormattingPlugin : public NuvTextFormattingPluginInterface {
public:
    NuvString GetTag() const override { return "LSPAC"; }
    int OnOpenTag(NuvTextLayoutState& state, const NuvString& value, NuvTextCursor& cursor,
                  const NuvTextStyle& style, const NuvTextFormatParams& params, const NuvString& text,
                  NuvTextLayout& layout) override;
    int OnCloseTag(NuvTextLayoutState& state, NuvTextCursor& cursor, const NuvTextStyle& style,
                   const NuvTextFormatParams& params, const NuvString& text, NuvTextLayout& layout) override;
};

class NuvTextNoBreakSpaceFormattingPlugin : public NuvTextGenericCloseFormattingPlugin {
public:
    NuvString GetTag() const override { return "NBSP"; }
    int OnOpenTag(NuvTextLayoutState& state, const NuvString& value, NuvTextCursor& cursor,
                  const NuvTextStyle& style, const NuvTextFormatParams& params, const NuvString& text,
                  NuvTextLayout& layout) override;
};

// The five, in the order the UI text system registers them.
void NuvTextRegisterEnginePlugins(NuvTextFormatter* formatter);
