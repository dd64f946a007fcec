// Cost of the character-set conversions on texts of about 3,000 bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "charset/eci.h"

namespace {

// Times three kinds of character-set work on repeated UTF-8 phrases: converting to a given ECI,
// searching for the best ECI, and converting to an array of integer values. The texts and output
// buffers are built before the timed loops. Throughput is counted in UTF-8 input bytes, not in
// bytes written.
std::string repeat(const char *piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

const std::string kLatin = repeat("Grüße aus Köln, ", 180);
const std::string kCyrillic = repeat("Привет, мир! ", 140);
// Six characters of three bytes make 18 bytes, so 170 copies give 3,060.
const std::string kKanji = repeat("漢字かなカナ", 170);
const std::string kHanzi = repeat("中文汉字，简体", 150);
const std::string kMixed = repeat("Āж漢", 340);  // no single-byte set: every ECI is tried

const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

void convert(benchmark::State &state, int eci, const std::string &text) {
    // The buffer is sized for this text and ECI, with one byte to spare, and allocated here so
    // that the loop does not time it.
    std::vector<unsigned char> dest(get_eci_length(eci, bytes(text), static_cast<int>(text.size())) + 1);
    for (auto _ : state) {
        // The length goes in by address, so a fresh copy on each pass keeps the input size the
        // same whatever the call writes back.
        int length = static_cast<int>(text.size());
        benchmark::DoNotOptimize(utf8_to_eci(eci, bytes(text), dest.data(), &length));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(convert, latin1, 3, kLatin);
BENCHMARK_CAPTURE(convert, cp1251, 22, kCyrillic);
BENCHMARK_CAPTURE(convert, sjis, 20, kKanji);
BENCHMARK_CAPTURE(convert, gb2312, 29, kHanzi);
// The temporary string lives until convert returns, so the reference parameter stays valid for the
// whole run.
BENCHMARK_CAPTURE(convert, big5, 28, repeat("中文字", 340));

void best_eci(benchmark::State &state, const std::string &text) {
    for (auto _ : state) benchmark::DoNotOptimize(get_best_eci(bytes(text), static_cast<int>(text.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(best_eci, cyrillic, kCyrillic);
BENCHMARK_CAPTURE(best_eci, none, kMixed);

// Taking the converter as a pointer lets three functions with the same signature share one loop.
void values(benchmark::State &state, int (*func)(vorn_symbol *, const unsigned char[], int *, unsigned int *),
            const std::string &text) {
    vorn_symbol *symbol = VornBarcode_Create();
    // One slot per input byte is enough for one value per character, since a UTF-8 character takes
    // at least one byte.
    std::vector<unsigned int> out(text.size());
    for (auto _ : state) {
        int length = static_cast<int>(text.size());
        benchmark::DoNotOptimize(func(symbol, bytes(text), &length, out.data()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    VornBarcode_Delete(symbol);
}
BENCHMARK_CAPTURE(values, sjis_utf8, sjis_utf8, kKanji);
BENCHMARK_CAPTURE(values, gb2312_utf8, gb2312_utf8, kHanzi);
BENCHMARK_CAPTURE(values, gb18030_utf8, gb18030_utf8, kHanzi);

}  // namespace
