// GS1 DataBar and GS1 Composite encode cost: Omnidirectional, Limited, Expanded (a compressed method and
// a long general-purpose field), Expanded Stacked, and composites with CC-A, CC-B and CC-C.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/encoders.h"
#include "vorn.h"

namespace {

// Times the DataBar and composite encoders through two helpers, one for plain symbols and one for
// symbols with a linear part and a composite part. Both create a single symbol, then restore its
// fields and the input text at the start of every pass, so that each pass begins from the same
// state. The small functions below only supply the data and options, and the label reports the
// size of the last symbol made.
void run(benchmark::State &state, int symbology, vorn_encoder encoder, const std::string &data, int option_2 = 0) {
    vorn_symbol *symbol = VornBarcode_Create();
    // The encoder takes a non-const pointer, so it works on this copy and the original stays
    // intact.
    std::string buffer = data;
    for (auto _ : state) {
        symbol->rows = 0;
        symbol->width = 0;
        symbol->symbology = symbology;
        symbol->option_2 = option_2;
        // Undoes any change the encoder made to its input. Both strings have the same length, so
        // the copy fits.
        std::memcpy(&buffer[0], data.data(), data.size());
        benchmark::DoNotOptimize(
            encoder(symbol, reinterpret_cast<unsigned char *>(&buffer[0]), static_cast<int>(data.size())));
    }
    if (symbol->errtxt[0]) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->width) + "x" + std::to_string(symbol->rows));
    VornBarcode_Delete(symbol);
}

// Mixes digits, capitals, lower case and punctuation; the square brackets enclose the application
// identifiers.
const std::string kLong = "[10]12345678901234567890[21]ABCDEFGHabcd!%&*[22]12";

// Thirteen digits are a GTIN-14 without its final check digit.
void BM_DataBarOmni(benchmark::State &state) { run(state, VORN_DBAR_OMN, rss14, "0950110153000"); }
void BM_DataBarLimited(benchmark::State &state) { run(state, VORN_DBAR_LTD, rsslimited, "0950110153000"); }
void BM_DataBarExpandedCompressed(benchmark::State &state) {
    run(state, VORN_DBAR_EXP, rssexpanded, "[01]98898765432106[3202]012345[15]991231");
}
void BM_DataBarExpandedGeneral(benchmark::State &state) { run(state, VORN_DBAR_EXP, rssexpanded, kLong); }
// The only DataBar run that passes option_2; the others take the default of 0.
void BM_DataBarExpandedStacked(benchmark::State &state) { run(state, VORN_DBAR_EXPSTK, rssexpanded, kLong, 2); }

// The linear data travels in symbol->primary and the composite data in the source buffer. option_1
// is 1, 2 or 3 for CC-A, CC-B or CC-C.
void run_composite(benchmark::State &state, int symbology, const char *primary, int option_1, const std::string &data) {
    vorn_symbol *symbol = VornBarcode_Create();
    std::string buffer = data;
    for (auto _ : state) {
        symbol->rows = 0;
        symbol->width = 0;
        symbol->symbology = symbology;
        symbol->option_1 = option_1;
        // The field holds 128 bytes with the terminator; the longest primary used here has 18
        // characters.
        std::strcpy(symbol->primary, primary);
        std::memcpy(&buffer[0], data.data(), data.size());
        benchmark::DoNotOptimize(
            composite(symbol, reinterpret_cast<unsigned char *>(&buffer[0]), static_cast<int>(data.size())));
    }
    if (symbol->errtxt[0]) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->width) + "x" + std::to_string(symbol->rows));
    VornBarcode_Delete(symbol);
}

// The data reads as 17 with the date 201231, then 10 with LOT42. Identifier 17 has a fixed length,
// so no separator is needed between them.
void BM_CompositeCcaOverEan13(benchmark::State &state) {
    run_composite(state, VORN_EANX_CC, "331234567890", 1, "1720123110LOT42");
}
// A lone '[' ends the variable-length field of identifier 10 before identifier 21 starts.
void BM_CompositeCcbOverDataBar(benchmark::State &state) {
    run_composite(state, VORN_DBAR_OMN_CC, "0331234567890", 2, "10ABCDEFGHIJKLMNOPQRST[2112345678901234567890");
}
// The two fields come to 92 and 93 characters with the separator, 185 in all.
void BM_CompositeCccOverGs1128(benchmark::State &state) {
    run_composite(state, VORN_GS1_128_CC, "[01]03312345678903", 3,
                  "91" + std::string(90, 'a') + "[92" + std::string(90, '1'));
}

}  // namespace

BENCHMARK(BM_DataBarOmni)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataBarLimited)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataBarExpandedCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataBarExpandedGeneral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataBarExpandedStacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeCcaOverEan13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeCcbOverDataBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeCccOverGs1128)->Unit(benchmark::kMicrosecond);
