#include "TranslatedFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "NuvTranslationManager.h"

namespace {
// Widths and precisions of up to this many digits are honoured.
const size_t kMaxFieldDigits = 3;

// Skips digits from i; false when there are more than kMaxFieldDigits.
bool SkipField(const char* spec, size_t& i) {
    const size_t start = i;
    while (spec[i] >= '0' && spec[i] <= '9') ++i;
    return i - start <= kMaxFieldDigits;
}

// The length of a conversion spec starting at '%' ("%-05.2d" gives 7), or 0
// when it is not one of the forms we accept: flags, a width, an optional
// precision, then one letter.
size_t SpecLength(const char* spec) {
    size_t i = 1;
    while (spec[i] && std::strchr("-+ 0#", spec[i])) ++i;
    if (!SkipField(spec, i)) return 0;
    if (spec[i] == '.') {
        ++i;
        if (!SkipField(spec, i)) return 0;
    }
    if (!spec[i]) return 0;
    return i + 1;
}

// The count a filled text stands for: its digits read as one number ("1,000"
// is 1000), or -1 when it has none.
long long CountOf(const char* text) {
    long long count = -1;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') continue;
        count = (count < 0 ? 0 : count) * 10 + (*text - '0');
        if (count > 1000000000LL) return count;
    }
    return count;
}
}  // namespace

NuvString TranslatedText(const char* id) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, id);
    return text;
}

NuvString FormatTranslatedText(const NuvString& format, std::initializer_list<TranslatedFormatArg> args) {
    std::string out;
    const char* text = format.c_str();
    const TranslatedFormatArg* next = args.begin();
    size_t i = 0;
    while (text[i]) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        if (text[i + 1] == '{' && next != args.begin()) {
            // A plural pick by the count filled last: "%{one|other}".
            const char* bar = std::strchr(text + i + 2, '|');
            const char* end = std::strchr(text + i + 2, '}');
            const char* open = std::strchr(text + i + 2, '{');
            if (bar && end && bar < end && (!open || open > end)) {
                const TranslatedFormatArg& last = *(next - 1);
                const long long count = last.isText ? CountOf(last.text) : last.number;
                if (count == 1 || (!last.isText && count == -1))
                    out.append(text + i + 2, bar);
                else
                    out.append(bar + 1, end);
                i = size_t(end - text) + 1;
                continue;
            }
        }
        const size_t length = SpecLength(text + i);
        const char conversion = length ? text[i + length - 1] : '\0';
        const bool wantsNumber = conversion == 'd' || conversion == 'i';
        const bool wantsText = conversion == 's';
        if (length == 0 || (!wantsNumber && !wantsText) || next == args.end() || next->isText != wantsText) {
            out += text[i++];  // copied as written, '%' first
            continue;
        }
        const std::string spec(text + i, length);
        // Measured first: a width or precision of up to three digits is
        // honoured whatever length it gives the piece.
        auto print = [&out, &spec](auto value) {
            const int needed = std::snprintf(nullptr, 0, spec.c_str(), value);
            if (needed <= 0) return;
            std::string piece(size_t(needed) + 1, '\0');
            std::snprintf(piece.data(), piece.size(), spec.c_str(), value);
            piece.resize(size_t(needed));
            out += piece;
        };
        if (wantsNumber)
            print(next->number);
        else
            print(next->text);
        ++next;
        i += length;
    }
    return NuvString(out.c_str());
}
