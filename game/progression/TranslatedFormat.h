#pragma once
// Fills a translated text that serves as a printf format. The text comes
// from string tables, so it is not trusted: only the conversions the caller
// expects are honoured, each taking the next value in order, "d" or "i" for
// a number and "s" for a text (flags, width and precision allowed). "%%" is a
// percent sign. Any other conversion, one of the wrong kind, one beyond the
// values given, or one with "*" or a length modifier is copied as written.
//
//   NuvString text = FormatTranslatedText(Translate("[ID_X_PROGRESS]"), {target, target - progress});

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
