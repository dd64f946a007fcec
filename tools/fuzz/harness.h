// Shared machinery of the libFuzzer targets: settings decoded from the head of the fuzz input, the record
// invariants checked after every call, and rendering of every successful encode.
//
// Input layout of a family target (see run_family): 12 header bytes, then the raw ECI and `primary` (when
// asked for), then the data. A broken invariant aborts, so the fuzzer keeps the input.
#ifndef VORN_FUZZ_HARNESS_H
#define VORN_FUZZ_HARNESS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/encoders.h"
#include "render/output.h"

namespace fuzz {

inline void require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Consumes bytes from the front of the input; reads past the end give 0.
struct reader {
    const uint8_t *data;
    size_t size;
    uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    size_t take(size_t n) { return n < size ? n : size; }
};

// ---- Settings ---------------------------------------------------------------------------------------

constexpr int kOptions[16] = {-1, 0, 1, 2, 3, 4, 5, 8, 10, 16, 40, 200, 0x300, 1000, INT_MIN, INT_MAX};
// Small layout sizes, and ones so large that the renderers must refuse them.
constexpr int kLayout[16] = {0, 1, 2, 3, 5, 10, 20, 50, -1, -2, -10, -1000, 100000000, 1 << 30, INT_MIN, INT_MAX};
// Slot 1 takes the ECI from the input (see take_fields), so that the multi-byte ECI forms of every
// symbology and each boundary between them can be reached.
constexpr int kRawEci = -1;
constexpr int kEcis[16] = {0, kRawEci, 2, 3, 4, 7, 20, 24, 25, 26, 28, 29, 30, 170, 899, 1000000};
// Scales stay small: large images only slow a family target down (the render target tries them).
constexpr float kScales[16] = {0.5f, 1.0f,  0.5f,  2.0f, 1.5f, 0.01f, 0.1f, 0.6f,
                               0.0f, -1.0f, 0.75f, 1.0f, 0.3f, 1e-6f, 0.5f, 1.25f};
constexpr int kOutputBits[8] = {VORN_BARCODE_BIND, VORN_BARCODE_BOX, VORN_READER_INIT,   VORN_SMALL_TEXT,
                                VORN_BOLD_TEXT,    VORN_CMYK_COLOUR, VORN_BARCODE_DOTTY, VORN_OUT_BUFFER_INTERMEDIATE};
constexpr const char *kColours[4][2] = {
    {"000000", "ffffff"}, {"00000080", "ffffff"}, {"112233", "FFFFFF00"}, {"ff0000cc", "00ff0080"}};

// Below 0x80 the value itself; then special values, mask selections (with and without full multibyte
// packing) and 128 to 207.
inline int option_value(uint8_t v) {
    if (v < 0x80) return v;
    if (v < 0x90) return kOptions[v & 15];
    if (v < 0xA0) return ((v & 15) << 8) | 200;
    if (v < 0xB0) return (v & 15) << 8;
    return 128 + (v - 0xB0);
}

inline int layout_value(uint8_t v) { return v & 0x80 ? kLayout[v & 15] : v & 0x7F; }

// Every number with an encoder, from the symbology table.
inline const std::vector<int> &all_encoders() {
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

// The one record of the process, reset to a new record's defaults before each input without the cost of
// creating one (the 1,000,000-byte document field is left as it is, as a reused record would leave it).
// A second record (which = 1) serves to repeat an encode.
inline vorn_symbol *fresh_symbol(int which = 0) {
    static vorn_symbol *pristine = VornBarcode_Create();
    static vorn_symbol *records[2] = {VornBarcode_Create(), VornBarcode_Create()};
    vorn_symbol *s = records[which];
    VornBarcode_Clear(s);
    constexpr size_t kHead = offsetof(vorn_symbol, symbology);
    std::memcpy(reinterpret_cast<char *>(s) + kHead, reinterpret_cast<const char *>(pristine) + kHead,
                sizeof(vorn_symbol) - kHead);
    s->fgcolor = s->fgcolour;
    s->bgcolor = s->bgcolour;
    return s;
}

// Frees what rendering gave the record, so that every input frees all it allocates (else libFuzzer runs each
// input twice to look for a leak).
inline int release(vorn_symbol *s) {
    VornBarcode_Clear(s);
    return 0;
}

// Diagnostic listings and the writers' memory mode go to standard output; keep them off the terminal.
inline void silence_stdout() {
    const int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        dup2(fd, 1);
        close(fd);
    }
}

// A directory of this process for output and input files, removed at exit.
inline const std::string &scratch_dir() {
    static const std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        require(mkdtemp(name.data()) != nullptr, "scratch directory");
        static std::string made(name.data());
        std::atexit([] { rmdir(made.c_str()); });
        return made;
    }();
    return dir;
}

// ---- Invariants -------------------------------------------------------------------------------------

inline bool tagged(const char *message, const char *tag) {
    const size_t n = std::strlen(tag);
    if (std::strncmp(message, tag, n) != 0) return false;
    const char *m = message + n;
    for (int i = 0; i < 3; ++i) {
        if (m[i] < '0' || m[i] > '9') return false;
    }
    return m[3] == ':' && m[4] == ' ';
}

// A result code and its message.
inline void check_result(const vorn_symbol *s, int result) {
    require(result >= 0 && result <= 12, "result code 0 to 12");
    require(std::memchr(s->errtxt, 0, sizeof s->errtxt) != nullptr, "errtxt terminated");
    if (result >= VORN_ERROR) require(tagged(s->errtxt, "Error "), "error message tagged");
    if (result >= 1 && result < VORN_ERROR) require(tagged(s->errtxt, "Warning "), "warning message tagged");
}

// The record after an encode: a tagged message, terminated text, and a module matrix inside rows x width.
inline void check_record(const vorn_symbol *s, int result) {
    check_result(s, result);
    if (result == 0) require(s->errtxt[0] == '\0', "no message after success");
    require(std::memchr(s->text, 0, sizeof s->text) != nullptr, "text terminated");
    require(s->rows >= 0 && s->rows <= VORN_MAX_ROWS, "rows within 200");
    require(s->width >= 0 && s->width <= VORN_MAX_WIDTH, "width within 1144");
    if (result >= VORN_ERROR) return;
    require(s->rows > 0 && s->width > 0, "a symbol after success");
    for (int r = 0; r < s->rows; ++r) require(s->row_height[r] >= 0, "row heights not negative");
    static const unsigned char zeros[sizeof s->encoded_data] = {};
    const size_t below = static_cast<size_t>(VORN_MAX_ROWS - s->rows) * VORN_ROW_BYTES;
    require(!std::memcmp(s->encoded_data[s->rows], zeros, below), "no module below the matrix");
    if (s->symbology == VORN_ULTRA) {  // one byte per module, a colour number
        require(s->width <= VORN_ROW_BYTES, "Ultracode row within its bytes");
        for (int r = 0; r < s->rows; ++r) {
            const unsigned char *row = s->encoded_data[r];
            for (int c = 0; c < s->width; ++c) require(row[c] <= 8, "Ultracode colour numbers 0 to 8");
            require(!std::memcmp(row + s->width, zeros, VORN_ROW_BYTES - s->width), "no module right of the matrix");
        }
        return;
    }
    const int full = s->width >> 3, bits = s->width & 7;
    for (int r = 0; r < s->rows; ++r) {
        const unsigned char *row = s->encoded_data[r];
        if (bits) require(!(row[full] >> bits), "no module right of the matrix");
        const int rest = full + (bits ? 1 : 0);
        require(!std::memcmp(row + rest, zeros, VORN_ROW_BYTES - rest), "no module right of the matrix");
    }
}

inline bool finite(float v) { return std::isfinite(v); }

inline void check_bitmap(const vorn_symbol *s) {
    require(s->bitmap && s->bitmap_width > 0 && s->bitmap_height > 0, "bitmap after success");
    const size_t pixels = static_cast<size_t>(s->bitmap_width) * s->bitmap_height;
    const size_t depth = (s->output_options & VORN_OUT_BUFFER_INTERMEDIATE) ? 1 : 3;
    // Touching both ends lets AddressSanitizer confirm the buffer's size.
    volatile unsigned char edge = s->bitmap[0];
    edge = s->bitmap[pixels * depth - 1];
    if (s->alphamap) edge = s->alphamap[pixels - 1];
    (void)edge;
}

// Coordinates are finite unless the scale itself is not (or so large that floats overflow); a negative scale
// mirrors the drawing and is not refused.
inline void check_vector(const vorn_symbol *s) {
    const vorn_vector *v = s->vector;
    require(v != nullptr, "vector after success");
    if (!(std::fabs(s->scale) < 1e6f)) return;
    require(finite(v->width) && finite(v->height), "vector size");
    for (const vorn_vector_rect *r = v->rectangles; r; r = r->next) {
        require(finite(r->x) && finite(r->y) && finite(r->width) && finite(r->height), "rectangle finite");
        require(r->colour == -1 || (r->colour >= 0 && r->colour <= 8), "rectangle colour");
    }
    for (const vorn_vector_hexagon *h = v->hexagons; h; h = h->next) {
        require(finite(h->x) && finite(h->y) && finite(h->diameter), "hexagon finite");
        require(h->rotation == 0 || h->rotation == 90 || h->rotation == 180 || h->rotation == 270, "hexagon turn");
    }
    for (const vorn_vector_circle *c = v->circles; c; c = c->next) {
        require(finite(c->x) && finite(c->y) && finite(c->diameter), "circle finite");
    }
    for (const vorn_vector_string *t = v->strings; t; t = t->next) {
        require(finite(t->x) && finite(t->y) && finite(t->fsize) && finite(t->width), "string finite");
        require(t->text && static_cast<int>(std::strlen(reinterpret_cast<const char *>(t->text))) == t->length,
                "string length");
    }
}

// A document written into rendered_text.
inline void check_document(const vorn_symbol *s, const char *start) {
    require(std::memchr(s->rendered_text, 0, sizeof s->rendered_text) != nullptr, "document terminated");
    require(std::strncmp(s->rendered_text, start, std::strlen(start)) == 0, "document start");
    if (!std::strcmp(start, "<?xml")) {  // a whole document, not one cut short
        const size_t n = std::strlen(s->rendered_text);
        require(n >= 7 && !std::strcmp(s->rendered_text + n - 7, "</svg>\n"), "SVG document complete");
    }
}

// ---- Rendering --------------------------------------------------------------------------------------

// Least and most pixels of the raster image of the record, by the renderer's own layout (close enough to
// decide with). Negative quiet zones and borders shrink a side, down to one pixel, and the text band may or
// may not be drawn.
struct pixel_range {
    double least, most;
};
inline pixel_range raster_pixels(const vorn_symbol *s) {
    int xo, yo, ro, bo;
    output_set_whitespace_offsets(s, &xo, &yo, &ro, &bo);
    const double scale = std::isfinite(s->scale) ? s->scale : 1e30;
    const auto side = [](double pixels) { return std::max(pixels, 1.0); };
    if (s->symbology == VORN_MAXICODE) {
        const double f = std::max(scale, 0.5);
        const double pixels = side((2.0 * (xo + ro) + 300) * f) * side((2.0 * (yo + bo) + 300) * f);
        return {pixels, pixels};
    }
    // Scales whose double is not whole are drawn at 2 pixels per module and then resampled by the scale, so
    // every scale from 0.5 up ends at 2 x scale pixels per module.
    const double f = s->output_options & VORN_BARCODE_DOTTY ? std::max(2.0, 2.0 * scale)
                     : scale < 0.5                          ? 1.0
                                                            : 2.0 * scale;
    const double w = side((double(xo) + s->width + ro) * f), rows = double(std::max(s->height, s->rows)) + yo + bo;
    return {w * side(rows * f), w * side((rows + 8) * f)};
}

// Whether a raster image is small enough to paint quickly, or so large that the renderer must refuse it
// (beyond 0x7FFFFFFF / 3 pixels). Images in between are valid and would only slow the fuzzer down.
inline bool raster_worth_trying(const vorn_symbol *s) {
    const pixel_range pixels = raster_pixels(s);
    return pixels.most < 1e6 || pixels.least > 3e9;
}

enum render_bits : unsigned {
    kRaster = 1,
    kVector = 2,
    kSvg = 4,
    kEps = 8,
    kTxt = 16,
};

// In-memory outputs of an encoded record, each checked.
inline void render(vorn_symbol *s, unsigned outputs, int rotation) {
    if ((outputs & kRaster) && raster_worth_trying(s)) {
        const int r = VornBarcode_Buffer(s, rotation);
        check_result(s, r);
        if (r < VORN_ERROR) check_bitmap(s);
    }
    if (outputs & kVector) {
        const int r = VornBarcode_Buffer_Vector(s, rotation);
        check_result(s, r);
        if (r < VORN_ERROR) check_vector(s);
    }
    const int options = s->output_options;
    s->output_options |= VORN_BARCODE_MEMORY;
    static const struct {
        unsigned bit;
        const char *file, *start;
    } kDocuments[] = {{kSvg, "out.svg", "<?xml"}, {kEps, "out.eps", "%!PS-Adobe"}, {kTxt, "out.txt", nullptr}};
    for (const auto &d : kDocuments) {
        if (!(outputs & d.bit)) continue;
        std::strcpy(s->outfile, d.file);
        const int r = VornBarcode_Print(s, rotation);
        check_result(s, r);
        if (r < VORN_ERROR && d.start) check_document(s, d.start);
    }
    s->output_options = options;
}

// ---- Family targets ---------------------------------------------------------------------------------

constexpr size_t kHeader = 12;

// Header bytes:
//  0 symbology (pick_symbology)                     6 ECI (low nibble), scale (high nibble)
//  1-3 option_1 to option_3 (option_value)            7 height (layout_value)
//  4 input_mode (low nibble), warn_level (bits 4-5),  8 whitespace (low nibble), border (high nibble)
//    show_hrt off (bit 6), debug (bit 7)              9 dot size (low 5 bits), colours (bits 5-6), stack (bit 7)
//  5 output option bits (kOutputBits)                10 rotation (bits 0-1), outputs (bits 2-6, render_bits)
//                                                    11 primary length (low 7 bits), NUL-terminated length -1 (bit 7)
// Settings the header leaves alone keep a new record's defaults. After the header come the fields of
// take_fields, then the data.
struct settings {
    int rotation = 0;
    unsigned outputs = 0;
    bool stack = false;
    bool terminated = false;
    bool raw_eci = false;
    size_t primary = 0;
};

// A byte that is one of the numbers stands for itself (seeds stay readable); any other picks by index.
inline int pick_symbology(uint8_t b, const int *numbers, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (numbers[i] == b) return b;
    }
    return numbers[b % count];
}

inline settings apply_header(vorn_symbol *s, const uint8_t h[kHeader], const int *numbers, size_t count) {
    settings out;
    s->symbology = pick_symbology(h[0], numbers, count);
    s->option_1 = option_value(h[1]);
    s->option_2 = option_value(h[2]);
    s->option_3 = option_value(h[3]);
    s->input_mode = h[4] & 0x0F;
    s->warn_level = (h[4] >> 4) & 3;
    if (h[4] & 0x40) s->show_hrt = 0;
    if (h[4] & 0x80) s->debug = 1;
    for (int bit = 0; bit < 8; ++bit) {
        if (h[5] & (1 << bit)) s->output_options |= kOutputBits[bit];
    }
    s->eci = std::max(kEcis[h[6] & 15], 0);
    out.raw_eci = kEcis[h[6] & 15] == kRawEci;
    s->scale = kScales[h[6] >> 4];
    s->height = layout_value(h[7]);
    s->whitespace_width = kLayout[h[8] & 15];
    s->border_width = kLayout[h[8] >> 4];
    s->dot_size = 0.1f * static_cast<float>(h[9] & 31);  // 0 and above 20 are invalid
    std::strcpy(s->fgcolour, kColours[(h[9] >> 5) & 3][0]);
    std::strcpy(s->bgcolour, kColours[(h[9] >> 5) & 3][1]);
    out.stack = h[9] & 0x80;
    out.rotation = 90 * (h[10] & 3);
    out.outputs = (h[10] >> 2) & 31;
    out.primary = h[11] & 0x7F;
    out.terminated = h[11] & 0x80;
    return out;
}

// The fields after the header: with the raw ECI slot, the ECI as three bytes, big-endian, modulo 1,000,001
// (every valid value and the first invalid one); then `primary`, of the header's length.
inline void take_fields(vorn_symbol *s, const settings &set, reader &in) {
    if (set.raw_eci) {
        uint32_t v = 0;
        for (int i = 0; i < 3; ++i) v = v << 8 | in.byte();
        s->eci = static_cast<int>(v % 1000001);
    }
    const size_t n = in.take(set.primary);
    std::memcpy(s->primary, in.data, n);
    s->primary[n] = '\0';
    in.data += n;
    in.size -= n;
}

// Encodes (length -1 asks the library to measure the NUL-terminated data) and checks the record.
inline int encode_checked(vorn_symbol *s, const uint8_t *data, size_t length, bool terminated) {
    std::vector<unsigned char> buffer(data, data + length);
    buffer.push_back(0);
    const int result = VornBarcode_Encode(s, buffer.data(), terminated ? -1 : static_cast<int>(length));
    check_record(s, result);
    return result;
}

// The first n bytes of the input, zero-padded when it is shorter (so that every input reaches the library).
template <size_t n>
struct head {
    uint8_t b[n] = {};
    size_t used;
    head(const uint8_t *data, size_t size) : used(size < n ? size : n) { std::memcpy(b, data, used); }
};

// The results of an encode, which depend on nothing but the settings and the data.
inline void require_same_result(const vorn_symbol *a, const vorn_symbol *b) {
    require(a->rows == b->rows && a->width == b->width && a->height == b->height, "repeat: same size");
    require(a->symbology == b->symbology && a->eci == b->eci && a->input_mode == b->input_mode, "repeat: settings");
    require(!std::memcmp(a->encoded_data, b->encoded_data, sizeof a->encoded_data), "repeat: same modules");
    require(!std::memcmp(a->row_height, b->row_height, sizeof a->row_height), "repeat: same row heights");
    require(!std::strcmp(reinterpret_cast<const char *>(a->text), reinterpret_cast<const char *>(b->text)),
            "repeat: same text");
    require(!std::strcmp(a->errtxt, b->errtxt), "repeat: same message");
}

// One input of a family target: header, then its fields, then the data. With `repeat`, the encode is done
// again in a second record and must give the same result.
inline int run_family(const int *numbers, size_t count, const uint8_t *data, size_t size, bool repeat = false) {
    const head<kHeader> h(data, size);
    reader in{data + h.used, size - h.used};
    settings set;
    const auto prepare = [&](vorn_symbol *s) {
        set = apply_header(s, h.b, numbers, count);
        reader rest = in;
        take_fields(s, set, rest);
        return rest;
    };
    vorn_symbol *s = fresh_symbol();
    const reader text = prepare(s);
    const int result = encode_checked(s, text.data, text.size, set.terminated);
    if (repeat) {
        vorn_symbol *t = fresh_symbol(1);
        prepare(t);
        require(encode_checked(t, text.data, text.size, set.terminated) == result, "repeat: same result");
        require_same_result(s, t);
        release(t);
    }
    if (result >= VORN_ERROR) return release(s);
    render(s, set.outputs, set.rotation);
    // A stackable symbology encoded again into the same record stacks a second symbol under the first.
    if (set.stack && VornBarcode_Cap(s->symbology, VORN_CAP_STACKABLE)) {
        s->errtxt[0] = '\0';
        const int again = encode_checked(s, text.data, text.size, set.terminated);
        if (again < VORN_ERROR) render(s, set.outputs & (kRaster | kVector), set.rotation);
    }
    return release(s);
}

}  // namespace fuzz

// Defines a family target over the given symbology numbers.
#define VORN_FAMILY_TARGET(...)                                                              \
    extern "C" int LLVMFuzzerInitialize(int *, char ***) {                                   \
        fuzz::silence_stdout();                                                              \
        return 0;                                                                            \
    }                                                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {                \
        static constexpr int kNumbers[] = {__VA_ARGS__};                                     \
        return fuzz::run_family(kNumbers, sizeof kNumbers / sizeof kNumbers[0], data, size); \
    }

#endif
