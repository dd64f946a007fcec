// libFuzzer target: the first 12 bytes choose the symbology and the settings, the rest is the data.
// Every successful encode is rendered as bitmap, vector and in-memory SVG or EPS. A broken record
// invariant aborts, so the fuzzer keeps the input. Build with tools/fuzz/build.sh.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/encoders.h"

namespace {

const std::vector<int> &encoder_numbers() {
    static const std::vector<int> numbers = [] {
        std::vector<int> n;
        for (int i = 0; i <= 200; ++i) {
            const symbology_entry *e = find_symbology(i);
            if (e && e->encoder) n.push_back(i);
        }
        return n;
    }();
    return numbers;
}

constexpr int kOptions[16] = {-1, 0, 1, 2, 3, 4, 5, 8, 10, 16, 40, 200, 0x300, 1000, INT_MIN, INT_MAX};
// Layout sizes: small ones, and ones so large that the renderers must refuse them (valid images of many
// millions of pixels only slow the fuzzer down).
constexpr int kLayout[16] = {0, 1, 2, 3, 5, 10, 20, 50, -1, -2, -10, -1000, 100000000, 1 << 30, INT_MIN, INT_MAX};
constexpr int kEcis[8] = {0, 0, 3, 20, 26, 899, 999999, 1000000};
constexpr float kScales[8] = {1.0f, 0.5f, 0.01f, 1.5f, 2.0f, 3.3f, 0.0f, -1.0f};
constexpr int kOutputBits[8] = {VORN_BARCODE_BIND, VORN_BARCODE_BOX, VORN_READER_INIT,   VORN_SMALL_TEXT,
                                VORN_BOLD_TEXT,    VORN_CMYK_COLOUR, VORN_BARCODE_DOTTY, VORN_OUT_BUFFER_INTERMEDIATE};

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const vorn_symbol *s, int result) {
    require(result >= 0 && result <= 12);
    require(std::memchr(s->errtxt, 0, sizeof s->errtxt) != nullptr);
    require(std::memchr(s->text, 0, sizeof s->text) != nullptr);
    if (result >= VORN_ERROR) require(std::strncmp(s->errtxt, "Error ", 6) == 0);
    if (result >= 1 && result < VORN_ERROR) require(std::strncmp(s->errtxt, "Warning ", 8) == 0);
    require(s->rows >= 0 && s->rows <= VORN_MAX_ROWS && s->width >= 0 && s->width <= VORN_MAX_WIDTH);
    if (result >= VORN_ERROR) return;
    require(s->rows > 0 && s->width > 0);
    const bool bytes = s->symbology == VORN_ULTRA;
    for (int r = 0; r < VORN_MAX_ROWS; ++r) {
        const int limit = bytes ? VORN_ROW_BYTES : VORN_MAX_WIDTH;
        for (int c = r < s->rows ? s->width : 0; c < limit; ++c) {
            require(!(bytes ? s->encoded_data[r][c] : (s->encoded_data[r][c >> 3] >> (c & 7)) & 1));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr size_t kHeader = 12;
    if (size < kHeader) return 0;
    static vorn_symbol *pristine = VornBarcode_Create();
    static vorn_symbol *s = VornBarcode_Create();
    VornBarcode_Clear(s);
    constexpr size_t kHead = offsetof(vorn_symbol, symbology);
    std::memcpy(reinterpret_cast<char *>(s) + kHead, reinterpret_cast<const char *>(pristine) + kHead,
                sizeof(vorn_symbol) - kHead);
    s->fgcolor = s->fgcolour;
    s->bgcolor = s->bgcolour;

    const std::vector<int> &numbers = encoder_numbers();
    s->symbology = data[0] < 240 ? numbers[data[0] % numbers.size()] : static_cast<int>(data[0]) - 240 + 100;
    s->option_1 = kOptions[data[1] & 15];
    s->option_2 = data[1] & 0x80 ? kOptions[data[2] & 15] : data[2];
    s->option_3 = data[3] & 0x80 ? kOptions[data[3] & 15] : data[3];
    s->input_mode = data[4] & 0x0F;
    for (int bit = 0; bit < 8; ++bit) {
        if (data[5] & (1 << bit)) s->output_options |= kOutputBits[bit];
    }
    s->eci = kEcis[data[6] & 7];
    s->scale = kScales[(data[6] >> 3) & 7];
    s->height = data[7] & 0x80 ? kLayout[data[7] & 15] : data[7] & 0x7F;
    s->whitespace_width = kLayout[data[8] & 15];
    s->border_width = kLayout[data[8] >> 4];
    s->show_hrt = data[9] & 1;
    s->warn_level = (data[9] >> 1) & 3;
    s->dot_size = 0.1f * static_cast<float>((data[9] >> 3) + 1);
    const int rotation = 90 * (data[10] & 3);
    const unsigned outputs = data[10] >> 2;
    const size_t primary = data[11] & 0x7F;

    const uint8_t *input = data + kHeader;
    size_t length = size - kHeader;
    if (primary > 0 && primary <= length && primary < sizeof s->primary) {
        std::memcpy(s->primary, input, primary);
        input += primary;
        length -= primary;
    }
    std::vector<unsigned char> buffer(input, input + length);
    buffer.push_back(0);
    const int result = VornBarcode_Encode(s, buffer.data(), static_cast<int>(length));
    check(s, result);
    if (result >= VORN_ERROR) return 0;

    if (outputs & 1) {
        const int r = VornBarcode_Buffer(s, rotation);
        if (r < VORN_ERROR) {
            require(s->bitmap && s->bitmap_width > 0 && s->bitmap_height > 0);
            const size_t depth = (s->output_options & VORN_OUT_BUFFER_INTERMEDIATE) ? 1 : 3;
            volatile unsigned char last =
                s->bitmap[static_cast<size_t>(s->bitmap_width) * s->bitmap_height * depth - 1];
            (void)last;
        }
    }
    if (outputs & 2) {
        const int r = VornBarcode_Buffer_Vector(s, rotation);
        if (r < VORN_ERROR) require(s->vector != nullptr);
    }
    if (outputs & 12) {
        s->output_options |= VORN_BARCODE_MEMORY;
        std::strcpy(s->outfile, outputs & 4 ? "out.svg" : "out.eps");
        VornBarcode_Print(s, rotation);
        require(std::memchr(s->rendered_text, 0, sizeof s->rendered_text) != nullptr);
    }
    return 0;
}
