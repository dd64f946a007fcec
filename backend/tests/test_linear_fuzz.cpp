// Arbitrary input never makes the linear encoders write outside the record or report success
// without a symbol.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/encoders.h"
#include "fixtures.h"

namespace {

TEST(LinearEncoders, SurviveArbitraryInput) {
    // Each row names its encoder because one function, such as eanx, serves several symbologies.
    // The symbology goes into the record and the encoder is called directly.
    struct {
        int symbology;
        vorn_encoder encoder;
        const char *alphabet;  // bytes to draw from; empty for any byte
    } cases[] = {
        {VORN_CODE39, c39, "0123456789ABCZ-. $/+%*a"},
        {VORN_LOGMARS, c39, ""},
        {VORN_EXCODE39, ec39, ""},
        {VORN_PZN, pharmazentral, "0123456789"},
        {VORN_VIN, vin, "0123456789ABCXYZ"},
        {VORN_CODE93, c93, ""},
        {VORN_CODE11, code_11, "0123456789-"},
        {VORN_CHANNEL, channel_code, "0123456789"},
        {VORN_EANX, eanx, "0123456789+"},
        {VORN_EANX_CHK, eanx, "0123456789+"},
        {VORN_UPCA, eanx, "0123456789+"},
        {VORN_UPCE, eanx, "0123456789+"},
        {VORN_UPCE_CHK, eanx, "0123456789+"},
        {VORN_ISBNX, eanx, "0123456789Xx+"},
        {VORN_EANX_CC, eanx, "0123456789+"},
        {VORN_UPCE_CC, eanx, "0123456789+"},
        {VORN_GS1_128, ean_128, "[]0123456789AZaz%!"},
        {VORN_GS1_128_CC, ean_128, "[]0123456789Aa"},
        {VORN_NVE18, nve_18, "0123456789"},
        {VORN_EAN14, ean_14, "0123456789"},
        {VORN_C25MATRIX, matrix_two_of_five, "0123456789"},
        {VORN_C25IND, industrial_two_of_five, "0123456789A"},
        {VORN_C25INTER, interleaved_two_of_five, "0123456789"},
        {VORN_ITF14, itf14, "0123456789"},
        {VORN_DPLEIT, dpleit, "0123456789"},
        {VORN_DPIDENT, dpident, "0123456789"},
        {VORN_CODABAR, codabar, "0123456789-$:/.+ABCDabcdX"},
        {VORN_PHARMA, pharma_one, "0123456789"},
        {VORN_PHARMA_TWO, pharma_two, "0123456789"},
        {VORN_CODE32, code32, "0123456789"},
        {VORN_MSI_PLESSEY, msi_handle, "0123456789"},
        {VORN_PLESSEY, plessey, "0123456789ABCDEF"},
        {VORN_TELEPEN, telepen, ""},
        {VORN_TELEPEN_NUM, telepen_num, "0123456789Xx"},
    };
    // One generator runs through all rows, so adding or moving a row changes the data drawn for
    // the rows after it.
    std::mt19937 rng(7);
    for (const auto &c : cases) {
        const std::string alphabet = c.alphabet;
        for (int n = 0; n < 150; ++n) {
            // The first 100 inputs have 1 to 24 bytes and the last 50 have 1 to 200, so short
            // valid lengths and oversized input both come up. Empty input is not drawn.
            const int length = 1 + static_cast<int>(rng() % (n < 100 ? 24 : 200));
            std::string data;
            for (int i = 0; i < length; ++i) {
                // With an empty alphabet zero bytes and bytes above 127 can occur too.
                data += alphabet.empty() ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
            }
            // Puts a bracketed identifier in front, whatever random bytes follow it.
            if (c.symbology == VORN_GS1_128 || c.symbology == VORN_GS1_128_CC) data.insert(0, "[90]");
            // A new record for each input, so no options or error text carry over.
            auto s = make_symbol(c.symbology);
            // option_1 runs from -1 to 3 and option_2 from -1 to 12.
            s->option_1 = static_cast<int>(rng() % 5) - 1;
            s->option_2 = static_cast<int>(rng() % 14) - 1;
            const int result = encode_with(c.encoder, s.get(), data);
            // Results below 5 count as success, possibly with a warning, and must come with a
            // symbol of at least one row and a width within the limit. From 5 up the input was
            // refused, and the record must say why.
            if (result < 5) {
                EXPECT_GE(s->rows, 1) << c.symbology << " " << data;
                EXPECT_GT(s->width, 0);
                EXPECT_LE(s->width, VORN_MAX_WIDTH);
            } else {
                EXPECT_NE(s->errtxt[0], '\0');
            }
        }
    }
}

}  // namespace
