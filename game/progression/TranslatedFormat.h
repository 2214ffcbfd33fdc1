#pragma once
// Fills a translated text that serves as a printf format. The text comes
// from string tables, so it is not trusted: only the conversions the caller
// expects are honoured, each taking the next value in order, "d" or "i" for
// a number and "s" for a text (flags, width and precision allowed). "%%" is a
// percent sign. Any other conversion, one of the wrong kind, one beyond the
// values given, or one with "*" or a length modifier is copied as written.
// "%{one|other}" picks a word by the count filled just before it: "one" for a
// count of 1, else "other" (a text counts by its digits, so "1" is one and
// "1,000" is not); without a filled value before it, or unclosed, it is
// copied as written.
//
//   NuvString text = FormatTranslatedText(Translate("[ID_X_PROGRESS]"), {target, target - progress});
//   FormatTranslatedText("Continue: %s %{gem|gems}", {"1"});   // "Continue: 1 gem"

#include <initializer_list>

#include "NuvString.h"

// The translation of a text id ("[ID_X]").
NuvString TranslatedText(const char* id);

struct TranslatedFormatArg {
    TranslatedFormatArg(int value) : number(value) {}
    TranslatedFormatArg(const char* value) : text(value ? value : ""), isText(true) {}
    TranslatedFormatArg(const NuvString& value) : text(value.c_str()), isText(true) {}

    int number = 0;
    const char* text = nullptr;
    bool isText = false;
};

NuvString FormatTranslatedText(const NuvString& format, std::initializer_list<TranslatedFormatArg> args);
