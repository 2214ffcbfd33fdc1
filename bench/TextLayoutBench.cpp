// Laying out a marked-up paragraph of some 200 characters into lines of a
// text block's width, against measuring the same text with the font alone.
// Both read the bundle's regular font (the build renders it).

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "BenchRatios.h"
#include "NuvFont.h"
#include "NuvFontImage.h"
#include "NuvTextFormatter.h"
#include "NuvTextFormattingPlugins.h"
#include "ZovTestSupport.h"

namespace {

// Both benchmarks get this same string, tags included.
const char* const kParagraph =
    "The <COL=255,200,0>unicorn</COL> gallops over the clouds, jumps through "
    "<COL=120,255,120>hoops</COL> and dashes past giants; collect fairies and coins to "
    "earn <PAGE=1>stars</PAGE>, and keep your three wishes safe until the very end of the run.";

// Loads the font once and keeps its bytes in m_image, since the font is built from a header found
// in them. The font stays null when Validate rejects the bytes, and both benchmarks test for that.
class Font {
public:
    Font() {
        std::ifstream in(std::string(zovtest::BundleDir()) + "/fonts/regular.fnt", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        m_image.assign(text.begin(), text.end());
        NuvString error;
        if (const uint8_t* header = NuvFontImage::Validate(m_image.data(), m_image.size(), error)) {
            // The codes are decoded before the font is built on the same header.
            NuvFontImage::DecodePackedCodes(header);
            font = std::make_unique<NuvFont>(0, header);
        }
    }
    std::unique_ptr<NuvFont> font;

private:
    NuvVector<uint8_t> m_image;
};

Font& SharedFont() {
    static Font s_font;
    return s_font;
}

void BM_LayoutParagraph(benchmark::State& state) {
    NuvFont* font = SharedFont().font.get();
    if (!font) {
        // SkipWithError does not leave the function, hence the return. The formatter has not been
        // created yet, so there is nothing to destroy.
        state.SkipWithError("no bundle font");
        return;
    }
    NuvTextFormatter::Create(0);
    // Registered on each run, because the formatter is created above and destroyed at the end of
    // this function.
    NuvTextRegisterEnginePlugins(NuvTextFormatter::Get());
    const NuvString text(kParagraph);
    NuvTextFormatParams params;
    params.font = font;
    params.truncate = 1;
    params.maxWidth = 400;
    NuvTextLayoutState layoutState;
    NuvTextContinuation rest;
    NuvTextLayout layout;
    int lines = 0;
    zovbench::Timer timer(state, "layout");
    for (auto _ : state) {
        // Line by line, as a text block does.
        params.start = 0;
        params.prefixTags.clear();
        // Left set by the previous iteration's last line; without the reset the inner loop would
        // not lay out anything.
        rest.allFitted = 0;
        lines = 0;
        // The limit of 32 lines ends the loop even if the text is never reported as fitted.
        while (!rest.allFitted && lines < 32) {
            NuvTextFormatter::Layout(layoutState, text, params, rest, layout);
            // The next line starts where this one was cut, with the tags the formatter handed
            // back: a cut at 45 makes 45 the next start.
            params.start = rest.cut;
            params.prefixTags = rest.prefixTags;
            ++lines;
        }
        benchmark::DoNotOptimize(layout.width);
    }
    // The count from the last iteration; each one starts again from zero on the same text.
    state.counters["lines"] = lines;
    NuvTextFormatter::Destroy();
}
BENCHMARK(BM_LayoutParagraph)->Repetitions(5);

void BM_MeasureParagraph(benchmark::State& state) {
    NuvFont* font = SharedFont().font.get();
    if (!font) {
        state.SkipWithError("no bundle font");
        return;
    }
    zovbench::Timer timer(state, "measure");
    for (auto _ : state) benchmark::DoNotOptimize(font->MeasureText(kParagraph, 0));
    // Pairs this timer with the one in BM_LayoutParagraph by name. Without a font the early return
    // skips it.
    zovbench::Ratios::Get().Compare("paragraph of 200 characters with markup", "layout", "measure");
}
BENCHMARK(BM_MeasureParagraph)->Repetitions(5);

}  // namespace
