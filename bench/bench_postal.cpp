// Cost of one encode of the postal codes with the most work per symbol: Australia Post with
// Reed-Solomon, RM4SCC at its longest, Intelligent Mail and Mailmark with their 128-bit arithmetic.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

void run(benchmark::State &state, int symbology, vorn_encoder encoder, const std::string &data) {
    vorn_symbol *symbol = VornBarcode_Create();
    std::vector<unsigned char> buffer(data.size() + 1);
    for (auto _ : state) {
        VornBarcode_Clear(symbol);
        symbol->symbology = symbology;
        std::memcpy(buffer.data(), data.c_str(), data.size() + 1);
        benchmark::DoNotOptimize(encoder(symbol, buffer.data(), static_cast<int>(data.size())));
    }
    VornBarcode_Delete(symbol);
}

void BM_AustraliaPost67(benchmark::State &state) { run(state, VORN_AUSPOST, australia_post, "32211324AZaz09 #xY"); }
BENCHMARK(BM_AustraliaPost67);

void BM_Rm4scc50(benchmark::State &state) { run(state, VORN_RM4SCC, royal_plot, std::string(50, 'K')); }
BENCHMARK(BM_Rm4scc50);

void BM_JapanPost(benchmark::State &state) { run(state, VORN_JAPANPOST, japan_post, "15400233-16-4-205"); }
BENCHMARK(BM_JapanPost);

void BM_IntelligentMail(benchmark::State &state) {
    run(state, VORN_USPS_IMAIL, imail, "01234567094987654321-01234567891");
}
BENCHMARK(BM_IntelligentMail);

void BM_MailmarkL(benchmark::State &state) { run(state, VORN_MAILMARK, mailmark, "41038422416563762EF61AH8T"); }
BENCHMARK(BM_MailmarkL);

}  // namespace
