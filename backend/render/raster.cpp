// Raster renderer: paints the module matrix into a buffer of colour codes, then rotates it and turns it
// into the record's RGB bitmap or hands it to a file writer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/common.h"
#include "render/fonts.h"
#include "render/output.h"

namespace {

// Paints a symbol into a buffer of one code per pixel and delivers it as a bitmap or file.
// plot_raster checks the colours, runs one of three painters (hexagons, dots, or bars and
// squares), adds the quiet rows and calls save_raster_image_to_file, which rotates the image and
// passes it on. Codes become colours only in buffer_plot or in a file writer. The painters return
// the buffer and its size through references, and a pixel_buffer owns the memory until the record
// takes it over.
constexpr unsigned char kLight = '0';
constexpr unsigned char kDark = '1';

// Pixel buffers are malloc'd: one may become the record's `bitmap`, which the record frees with free().
struct free_deleter {
    void operator()(unsigned char *p) const { std::free(p); }
};
using pixel_buffer = std::unique_ptr<unsigned char, free_deleter>;

// Rejects sizes whose buffers could not be addressed; keeps every product below in int range.
constexpr long long kMaxPixels = 0x7FFFFFFF / 3;

// Pixel count of an image whose sides are computed in floating point; huge or invalid sizes (from a very
// large `scale` or `dot_size`) come out as 0 so that no float-to-int conversion can overflow.
bool fits(double width, double height) {
    // Comparisons with NaN are false, so an invalid size is rejected along with those that are too
    // small or too large.
    return width >= 1.0 && height >= 1.0 && width <= kMaxPixels && height <= kMaxPixels && width * height <= kMaxPixels;
}

// Returns null both for a size out of range and for a failed malloc, so callers need one test
// only. Each side is checked before the product, which therefore cannot overflow 64 bits.
pixel_buffer new_buffer(long long width, long long height) {
    if (width <= 0 || height <= 0 || width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
        return nullptr;
    }
    auto *p = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(width * height)));
    // Every image starts as background, so the painters only have to add dark or coloured pixels.
    if (p) std::memset(p, kLight, static_cast<size_t>(width * height));
    return pixel_buffer(p);
}

// Two hex digits as one byte: 1F gives 16 * 1 + 15 = 31.
int hex_pair(const char *s) { return 16 * ctoi(s[0]) + ctoi(s[1]); }

// Fills rows [y0, y1) and columns [x0, x1), clipped to the image.
void fill_rect(unsigned char *buf, int image_width, int image_height, int x0, int y0, int x1, int y1,
               unsigned char code) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > image_width) x1 = image_width;
    if (y1 > image_height) y1 = image_height;
    // An empty span must stop here, because a negative x1 - x0 would turn into a huge length in
    // memset. An empty row range simply ends the loop.
    if (x0 >= x1) return;
    for (int y = y0; y < y1; y++) std::memset(buf + static_cast<size_t>(y) * image_width + x0, code, x1 - x0);
}

// Both ends of the ranges are included, so radius 0 paints one pixel and radius 5 spans 11. The
// 64-bit arithmetic holds the squares of the distances that plot_dotty can pass, up to a radius of
// 1e9.
void fill_disc(unsigned char *buf, int image_width, int image_height, int cx, int cy, int radius, unsigned char code) {
    const long long r2 = static_cast<long long>(radius) * radius;
    const long long y0 = std::max(static_cast<long long>(cy) - radius, 0LL);
    const long long y1 = std::min(static_cast<long long>(cy) + radius, image_height - 1LL);
    const long long x0 = std::max(static_cast<long long>(cx) - radius, 0LL);
    const long long x1 = std::min(static_cast<long long>(cx) + radius, image_width - 1LL);
    for (long long y = y0; y <= y1; y++) {
        for (long long x = x0; x <= x1; x++) {
            const long long dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r2) buf[static_cast<size_t>(y) * image_width + x] = code;
        }
    }
}

// A pixel distance truncated to int; distances past either end of the image (levels far out from a
// huge `height` with a negative border) are held just outside it, where they clip the same way.
int trunc_clamped(float pixels, int image_height) {
    // Written as a negated comparison so that NaN also ends up at -1 instead of reaching the
    // conversion to int.
    if (!(pixels > -1.0f)) return -1;
    if (!(pixels < static_cast<float>(image_height))) return image_height;
    return static_cast<int>(pixels);
}

// Fills rows given in module heights above the image bottom: [bottom, bottom + height).
void fill_from_bottom(unsigned char *buf, int image_width, int image_height, int x0, int x1, float bottom, float height,
                      int si, unsigned char code) {
    // Both edges are truncated on their own, so a row's top and the next row's bottom land on the
    // same pixel line, without gap or overlap. For an image 100 high with si 2, bottom 8 and
    // height 30 give 16 and 76, which fill rows 24 to 83.
    const int y_low = trunc_clamped(bottom * si, image_height);
    const int y_high = trunc_clamped((bottom + height) * si, image_height);
    fill_rect(buf, image_width, image_height, x0, image_height - y_high, x1, image_height - y_low, code);
}

// ---- MaxiCode ----------------------------------------------------------------------------------------

// A filled pointy-top hexagon n pixels across, drawn by sampling its edges and filling each row.
std::unique_ptr<unsigned char[]> make_hexagon(int n) {
    // The plain new would throw; this form returns null, which plot_maxicode reports as an error.
    std::unique_ptr<unsigned char[]> hex(new (std::nothrow) unsigned char[static_cast<size_t>(n) * n]);
    if (!hex) return hex;
    std::memset(hex.get(), 0, static_cast<size_t>(n) * n);
    // Corners in units of half the size, in order around the hexagon; 0.86 approximates half the
    // square root of 3.
    static constexpr float kX[6] = {0.0f, 0.86f, 0.86f, 0.0f, -0.86f, -0.86f};
    static constexpr float kY[6] = {1.0f, 0.5f, -0.5f, -1.0f, -0.5f, 0.5f};
    const float h = n / 2.0f;
    for (int e = 0; e < 6; e++) {
        const float x0 = h + kX[e] * h, y0 = h + kY[e] * h;
        const float x1 = h + kX[(e + 1) % 6] * h, y1 = h + kY[(e + 1) % 6] * h;
        for (int j = 0; j < n; j++) {
            const int x = static_cast<int>(x0 + (x1 - x0) * j / n);
            const int y = static_cast<int>(y0 + (y1 - y0) * j / n);
            // Corners at the full size fall on index n, one past the last pixel, and are left out
            // here.
            if (x >= 0 && x < n && y >= 0 && y < n) hex[static_cast<size_t>(y) * n + x] = 1;
        }
    }
    for (int y = 0; y < n; y++) {
        unsigned char *row = hex.get() + static_cast<size_t>(y) * n;
        int first = 0;
        while (first < n && !row[first]) first++;
        // A row that no edge sample touched stays empty.
        if (first == n) continue;
        // From the left edge everything up to the middle is filled; the next loop goes on to the
        // first pixel already set in the right half, which is the right edge.
        for (int x = first; x < n / 2; x++) row[x] = 1;
        for (int x = std::max(first, n / 2); x < n && !row[x]; x++) row[x] = 1;
    }
    return hex;
}

// Works in units of which a hexagon takes 10 and a whitespace or border module 2; s is the number
// of pixels per unit, at least 0.5. The modules fill 300 by 300 units, so scale 1 without offsets
// gives 300 by 300 pixels.
int plot_maxicode(vorn_symbol *symbol, pixel_buffer &out, int &width, int &height) {
    const float s = symbol->scale < 0.5f ? 0.5f : symbol->scale;
    int xo, yo, ro, bo;
    output_set_whitespace_offsets(symbol, &xo, &yo, &ro, &bo);
    const double w = std::ceil((2.0f * (xo + ro) + 300.0f) * s), h = std::ceil((2.0f * (yo + bo) + 300.0f) * s);
    if (fits(w, h)) {
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        out = new_buffer(width, height);
    }
    // `out` is still null if the size did not fit or the allocation failed.
    if (!out) return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "655: Insufficient memory for pixel buffer");
    unsigned char *buf = out.get();

    // A hexagon larger than any pixel buffer cannot be made (and its size would not fit an int).
    const double hex_size = std::ceil(10.0f * s);
    const int n = fits(hex_size, hex_size) ? static_cast<int>(hex_size) : 0;
    auto hex = n ? make_hexagon(n) : nullptr;
    if (!hex) {
        out.reset();
        return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "656: Insufficient memory for pixel buffer");
    }
    for (int r = 0; r < symbol->rows; r++) {
        // Rows are 9 units apart although hexagons are 10 high, so that their points interlock.
        const int y = static_cast<int>((9.0f * r + 2.0f * yo) * s);
        for (int c = 0; c < symbol->width; c++) {
            if (!module_is_set(symbol, r, c)) continue;
            // Odd rows move right by half a hexagon. At scale 1 without offsets, row 1, column 2
            // starts at x = 25, y = 9.
            const int x = static_cast<int>(((r & 1) ? 10.0f * c + 5.0f + 2.0f * xo : 10.0f * c + 2.0f * xo) * s);
            for (int hy = 0; hy < n; hy++) {
                // Negative whitespace can push hexagons beyond the image, so each pixel row and
                // column is tested before it is written.
                if (y + hy < 0 || y + hy >= height) continue;
                for (int hx = 0; hx < n; hx++) {
                    if (hex[static_cast<size_t>(hy) * n + hx] && x + hx >= 0 && x + hx < width) {
                        buf[static_cast<size_t>(y + hy) * width + x + hx] = kDark;
                    }
                }
            }
        }
    }

    // The finder's centre and radii are multiples of this truncated hexagon size. At scale 1
    // without offsets t is 10 and the centre is (145, 150); below 10 other factors apply, and
    // scale 0.5 gives t = 5 and (80, 82).
    const int t = static_cast<int>(10.0f * s);
    int cx, cy;
    if (t < 10) {
        cx = static_cast<int>(2.0f * xo * s + 16.0f * t);
        cy = static_cast<int>(2.0f * yo * s + 16.5f * t);
    } else {
        cx = static_cast<int>(2.0f * xo * s + 14.5f * t);
        cy = static_cast<int>(2.0f * yo * s + 15.0f * t);
    }
    static constexpr float kRings[6] = {4.571f, 3.779f, 2.988f, 2.196f, 1.394f, 0.602f};
    for (int i = 0; i < 6; i++) {
        // Discs go from large to small, alternately dark and light, and each covers the middle of
        // the one before, which leaves three dark rings around a light centre. The order therefore
        // matters. With t = 10 the radii are 46, 38, 30, 22, 14 and 7.
        fill_disc(buf, width, height, cx, cy, static_cast<int>(kRings[i] * t + 1.0f), (i & 1) ? kLight : kDark);
    }

    const int b = symbol->border_width;
    if (b > 0 && (symbol->output_options & (VORN_BARCODE_BIND | VORN_BARCODE_BOX))) {
        // Two units per border module, the same measure by which the offsets widened the image, so
        // the bars lie in the room reserved for them.
        const int bar = static_cast<int>(2.0f * b * s);
        fill_rect(buf, width, height, 0, 0, width, bar, kDark);
        fill_rect(buf, width, height, 0, height - bar, width, height, kDark);
        if (symbol->output_options & VORN_BARCODE_BOX) {
            fill_rect(buf, width, height, 0, 0, bar, height, kDark);
            fill_rect(buf, width, height, width - bar, 0, width, height, kDark);
        }
    }
    return 0;
}

// ---- Dots --------------------------------------------------------------------------------------------

int plot_dotty(vorn_symbol *symbol, pixel_buffer &out, int &width, int &height) {
    // Changes the record: every row becomes one module high, whatever height was set before.
    symbol->height = symbol->rows;
    // Pixels per module, at least 2. It may be fractional, so positions are truncated one by one
    // rather than added up.
    const float f = std::max(2.0f, 2.0f * symbol->scale);
    int xo, yo, ro, bo;
    output_set_whitespace_offsets(symbol, &xo, &yo, &ro, &bo);

    float dot_offset = 0.0f;
    double extra = 1.0;
    if (symbol->dot_size < 1.0f) {
        // A dot smaller than its module is centred in it: size 0.8 leaves an offset of 0.1 on each
        // side.
        dot_offset = (1.0f - symbol->dot_size) / 2.0f;
    } else {
        // Larger dots start at the module's corner and reach beyond it, so the image grows by the
        // excess: size 1.5 at 10 pixels a module adds 5.
        extra = std::trunc((symbol->dot_size - 1.0f) * f);
        // At least one extra pixel is needed because fill_disc includes both ends. A dot of size 1
        // at 10 pixels a module has radius 5 and covers pixels 0 to 10, which is 11.
        if (extra == 0.0) extra = 1.0;
    }
    const double w = std::trunc((xo + symbol->width + ro) * f + extra);
    const double h = std::trunc((yo + symbol->height + bo) * f + extra);
    if (fits(w, h)) {
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        out = new_buffer(width, height);
    }
    if (!out) return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "657: Insufficient memory for pixel buffer");

    // Positions and radius are pixels of the image except in a layout of no width or height at a huge
    // scale (the image is then the 1-pixel extra); hold them within int range.
    auto to_pixel = [](float v) { return !(v > -1e9f) ? -1000000000 : !(v < 1e9f) ? 1000000000 : static_cast<int>(v); };
    const int radius = to_pixel(symbol->dot_size * f / 2.0f);
    const float centre = symbol->dot_size * f / 2.0f;
    for (int r = 0; r < symbol->rows; r++) {
        const int cy = to_pixel((r + dot_offset + yo) * f + centre);
        for (int c = 0; c < symbol->width; c++) {
            if (!module_is_set(symbol, r, c)) continue;
            // Adds the module position, the centring offset and half a dot. Column 3 with size 0.8
            // at 10 pixels a module comes to 31 + 4 = 35 before truncation, the middle of that
            // module.
            const int cx = to_pixel((c + dot_offset + xo) * f + centre);
            fill_disc(out.get(), width, height, cx, cy, radius, kDark);
        }
    }
    return 0;
}

// ---- Bars, squares and text --------------------------------------------------------------------------

// UTF-8 to the fonts' Latin-1; other multi-byte sequences (and a lone lead byte at the end) are dropped.
void to_latin1(const unsigned char *text, unsigned char out[128]) {
    int n = 0;
    // Stops at 127 characters to leave room for the NUL; longer text is cut.
    for (int i = 0; text[i] && n < 127; i++) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out[n++] = c;
        } else if ((c == 0xC2 || c == 0xC3) && text[i + 1]) {
            // After lead byte C2 the second byte already is the Latin-1 code; after C3 it lies
            // 0x40 lower. The bytes C3 A9 give 0xE9, an e with acute accent.
            out[n++] = static_cast<unsigned char>(c == 0xC2 ? text[i + 1] : text[i + 1] + 0x40);
            i++;
        }
    }
    out[n] = '\0';
}

bool is_codablock(int symbology) { return symbology == VORN_CODABLOCKF || symbology == VORN_HIBC_BLOCKF; }

// Module colour code at (row, column): '0'/'1', or an Ultracode colour letter.
unsigned char module_code(const vorn_symbol *symbol, int row, int column) {
    if (symbol->symbology == VORN_ULTRA) {
        // Ultracode keeps a whole byte per module, a colour number from 1 to 8; any other value is
        // painted as background. The other symbologies go through module_is_set.
        const unsigned char colour = symbol->encoded_data[row][column];
        return colour >= 1 && colour <= 8 ? static_cast<unsigned char>(ultra_colour[colour]) : kLight;
    }
    return module_is_set(symbol, row, column) ? kDark : kLight;
}

// The defaults describe a symbol outside the EAN/UPC family. main_width is the column where the
// main symbol ends, with comp_offset included, and an empty `addon` means that there is no add-on
// text.
struct upcean_layout {
    int kind = 0;
    int main_width = 0;
    int comp_offset = 0;
    int addon_gap = 0;
    unsigned char addon[6] = {};
};

// Draws the guard bars of EAN-13, EAN-8, UPC-E and UPC-A below the main bars.
void draw_guards(const vorn_symbol *symbol, unsigned char *buf, int image_width, int image_height, int si,
                 const upcean_layout &up, int xoffset, float bottom) {
    // Dark guard columns counted from the left guard. EAN-13 has two each at the left, in the
    // centre and at the right of its 95 modules.
    static constexpr int kEan13[] = {0, 2, 46, 48, 92, 94};
    static constexpr int kEan8[] = {0, 2, 32, 34, 64, 66};
    static constexpr int kUpce[] = {0, 2, 46, 48, 50};
    const int left = xoffset + up.comp_offset;
    // Takes a column relative to the left guard and adds the image offset and the composite's
    // shift. Every guard is 5 modules high.
    auto bar = [&](int column, int length) {
        fill_from_bottom(buf, image_width, image_height, (column + left) * si, (column + left + length) * si, bottom,
                         5.0f, si, kDark);
    };
    switch (up.kind) {
        case 13:
            for (int c : kEan13) bar(c, 1);
            break;
        case 8:
            for (int c : kEan8) bar(c, 1);
            break;
        case 6:
            for (int c : kUpce) bar(c, 1);
            break;
        case 12: {
            const int last = symbol->rows - 1;
            // UPC-A also lengthens the bars of its first and last digits. Their widths depend on
            // the digit, so they are read from the last row instead of a fixed table.
            auto runs = [&](int from, int to) {
                for (int c = from; c <= to && c + up.comp_offset < symbol->width; c++) {
                    const int column = c + up.comp_offset;
                    if (!module_is_set(symbol, last, column)) continue;
                    // Each run is drawn once, from its first module. A run that began before the
                    // range is skipped for the same reason.
                    if (column > 0 && module_is_set(symbol, last, column - 1)) continue;  // not a run start
                    int length = 1;
                    while (column + length < symbol->width && module_is_set(symbol, last, column + length)) length++;
                    bar(c, length);
                }
            };
            // Columns 0 to 10 take in the left guard and the first digit, 85 to 95 the last digit
            // and the right guard. Between them only the two centre bars are lengthened.
            runs(0, 10);
            bar(46, 1);
            bar(48, 1);
            runs(85, 95);
            break;
        }
        default: break;
    }
}

void draw_upcean_text(const vorn_symbol *symbol, unsigned char *buf, int image_width, int image_height, int si,
                      const upcean_layout &up, int xoffset, int text_top, int addon_top, int flags) {
    // Zeroed because output_upcean_split_text leaves unused parts alone; an empty part then draws
    // nothing.
    unsigned char part1[8] = {}, part2[8] = {}, part3[8] = {}, part4[8] = {};
    output_upcean_split_text(up.kind, symbol->text, part1, part2, part3, part4);
    const int left = xoffset + up.comp_offset;
    const int small = flags | VORN_SMALL_TEXT;
    auto put = [&](const unsigned char *part, int column, bool is_small) {
        // The column is where the part is centred. The small digits have 13 font rows against 14,
        // each half a module high, so moving them down by si / 2 lines up the feet of both sizes
        // when si is even.
        draw_string(buf, part, (column + left) * si, is_small ? text_top + si / 2 : text_top, is_small ? small : flags,
                    image_width, image_height, si);
    };
    int addon_2 = 0, addon_5 = 0;
    switch (up.kind) {
        case 6:
            // Columns count from the left guard, and negative ones fall in the left quiet zone.
            // The six middle digits occupy modules 3 to 44, so their centre is (3 + 45) / 2 = 24.
            put(part1, -7, true), put(part2, 24, false), put(part3, 56, true);
            addon_2 = 61, addon_5 = 75;
            break;
        case 8:
            put(part1, 17, false), put(part2, 50, false);
            addon_2 = 77, addon_5 = 91;
            break;
        case 12:
            put(part1, -7, true), put(part2, 27, false), put(part3, 67, false), put(part4, 102, true);
            addon_2 = 105, addon_5 = 119;
            break;
        case 13:
            put(part1, -8, false), put(part2, 24, false), put(part3, 71, false);
            addon_2 = 105, addon_5 = 119;
            break;
        // Stand-alone add-ons do not come this way; plot_default draws them as ordinary centred
        // text.
        default: return;
    }
    if (up.addon[0]) {
        // Two and five digits differ in width and so in their centre. For EAN-13 with a gap of 7,
        // two digits are centred on 105 + 7 = 112 and five on 119 + 7 = 126.
        const int column =
            (std::strlen(reinterpret_cast<const char *>(up.addon)) <= 2 ? addon_2 : addon_5) + up.addon_gap;
        draw_string(buf, up.addon, (column + left) * si, addon_top, flags, image_width, image_height, si);
    }
}

// The pixels of eight modules (bit k of `modules` is module k) at one or two pixels a module, as colour
// codes in the lanes of a word, lane k for pixel k: a byte copied into every lane, each lane masked to its
// own module's bit, and the lanes that kept a bit turned into kDark.
uint64_t module_pixels(unsigned modules, uint64_t lane_bits) {
    // `modules` must fit in one byte, so that the copies do not run into each other.
    const uint64_t x = (modules * 0x0101010101010101ULL) & lane_bits;
    // Adding 0x7F sets a lane's top bit exactly when the lane is not zero, and cannot carry into
    // the next, as a lane holds at most 0x80. Shifted down, that bit adds 1 to kLight, so kDark
    // must be kLight + 1. Modules 0x05 turn lanes 0 and 2 dark.
    return kLight * 0x0101010101010101ULL + (((x + 0x7F7F7F7F7F7F7F7FULL) >> 7) & 0x0101010101010101ULL);
}

// Paints one pixel row of a plain (not Ultracode) module row at one or two pixels a module, eight modules
// a step: a matrix row alternates too often for a fill per run to pay.
void paint_row(const vorn_symbol *symbol, int row, unsigned char *pixels, int si) {
    // Overwrites light pixels as well as dark ones, so the caller must be sure that the row holds
    // nothing yet and that the whole width fits in it.
    const unsigned char *bits = symbol->encoded_data[row];
    const int width = symbol->width;
    for (int c = 0; c < width; c += 8) {
        unsigned char chunk[16];
        const unsigned modules = bits[c >> 3];
        if (si == 1) {
            store_modules(chunk, module_pixels(modules, 0x8040201008040201ULL));
        } else {
            // At two pixels a module, eight modules fill 16 bytes: the low four bits make the
            // first half, the high four the second. The mask tests each bit in two neighbouring
            // lanes.
            store_modules(chunk, module_pixels(modules & 0x0F, 0x0808040402020101ULL));
            store_modules(chunk + 8, module_pixels(modules >> 4, 0x0808040402020101ULL));
        }
        // The last step copies only what is left of the width: 21 modules go as 8, 8 and 5.
        // Copying whole chunks would run past the symbol.
        std::memcpy(pixels + c * si, chunk, static_cast<size_t>(std::min(8, width - c) * si));
    }
}

// Draws at a whole number of pixels per module, si, from the bottom row upwards, then adds guards,
// text, separators and borders, and finally resamples if the scale needs a fractional module size.
// Levels are measured in modules above the image bottom, so the text band and border below the
// bars come first.
int plot_default(vorn_symbol *symbol, pixel_buffer &out, int &width, int &height) {
    float scale = symbol->scale;
    int si;
    if (scale < 0.5f) {
        // Raising the local scale to 0.5 also makes its double whole, so the resampling at the end
        // is skipped.
        scale = 0.5f;
        si = 1;
    } else if (2.0f * scale == std::floor(2.0f * scale)) {
        // Tested before the conversion, as a huge scale would not fit an int.
        if (2.0 * scale > kMaxPixels)
            return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "658: Insufficient memory for pixel buffer");
        // Scale 1.5 gives 3 pixels a module and needs no resampling.
        si = static_cast<int>(2.0f * scale);
    } else {
        si = 2;
    }
    const float large_bar = output_large_bar_height(symbol);
    int xo, yo, ro, bo;
    output_set_whitespace_offsets(symbol, &xo, &yo, &ro, &bo);

    upcean_layout up;
    up.main_width = symbol->width;
    // For other symbologies kind stays 0, which turns off the guard, add-on and digit handling
    // below.
    if (is_extendable(symbol->symbology)) {
        up.kind = output_process_upcean(symbol, &up.main_width, &up.comp_offset, up.addon, &up.addon_gap);
    }
    const bool show_text = symbol->show_hrt && symbol->text[0];
    const bool small_text = symbol->output_options & VORN_SMALL_TEXT;
    const bool long_guards = up.kind == 6 || up.kind == 8 || up.kind == 12 || up.kind == 13;

    int text_band = 0, flags = 0;
    if (up.kind == 0) {
        if (show_text) {
            // Room in modules below the bars for one line of text.
            text_band = small_text ? 6 : 8;
            flags = symbol->output_options & (VORN_SMALL_TEXT | VORN_BOLD_TEXT);
        }
    } else if (show_text) {
        text_band = 8;
        // Bit 0 selects the digit fonts in draw_string. Bold is not passed on, as those fonts have
        // no bold form there.
        flags = (symbol->output_options & VORN_SMALL_TEXT) | 1;
    } else {
        // Guards reach 5 modules below the bars even without text, so that room is still needed.
        text_band = long_guards ? 5 : 0;
    }
    const int text_gap = up.kind == 0 && small_text ? 5 : 7;

    // Summed in 64 bits because the offsets and si can both be large. Offsets 11 and 7 around 95
    // modules at si 2 give (11 + 95 + 7) * 2 = 226 pixels.
    const long long w = (static_cast<long long>(xo) + symbol->width + ro) * si;
    const long long h = (static_cast<long long>(symbol->height) + text_band + yo + bo) * si;
    out = new_buffer(w, h);
    // Also reached when negative whitespace leaves a width or height of zero or less.
    if (!out) return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "658: Insufficient memory for pixel buffer");
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    unsigned char *buf = out.get();

    // Rows, bottom up; the level counts modules above the image bottom.
    float level = static_cast<float>(text_band + bo);
    float addon_text_bottom = 0.0f;
    const int last = symbol->rows - 1;
    for (int r = last; r >= 0; r--) {
        // A stored height of 0 marks a row that takes its share of the remaining height.
        const float row_h = symbol->row_height[r] ? static_cast<float>(symbol->row_height[r]) : large_bar;
        // A row band whose pixel rows are all alike so far (the usual case: nothing drawn there yet) gets
        // its runs painted into its top pixel row only, which is then copied down the band.
        const int band_top = height - trunc_clamped((level + row_h) * si, height);
        const int band_end = height - trunc_clamped(level * si, height);
        const int y0 = std::max(band_top, 0), y1 = std::min(band_end, height);
        // EAN/UPC rows are left out because add-on bars begin and end at other levels than the
        // main bars, so the pixel rows of the band differ. A band one pixel high has nothing to
        // copy.
        bool copy_down = !up.kind && y1 - y0 > 1;
        for (int y = y0 + 1; copy_down && y < y1; y++) {
            copy_down = std::memcmp(buf + static_cast<size_t>(y) * width, buf + static_cast<size_t>(y0) * width,
                                    static_cast<size_t>(width)) == 0;
        }
        // An unpainted band's top row holds only light pixels; the fills below clip, this needs the row inside.
        const bool whole_row = copy_down && si <= 2 && symbol->symbology != VORN_ULTRA && xo >= 0 &&
                               (static_cast<long long>(xo) + symbol->width) * si <= width;
        if (whole_row) paint_row(symbol, r, buf + static_cast<size_t>(y0) * width + xo * si, si);
        for (int c = 0; !whole_row && c < symbol->width;) {
            const unsigned char code = module_code(symbol, r, c);
            int run = 1;
            if (symbol->symbology != VORN_ULTRA) {
                // Finds the whole run of equal modules, so that a wide bar needs one fill;
                // Ultracode compares colour codes instead, since neighbouring dark modules may
                // differ in colour.
                run = module_run(symbol, r, c, symbol->width);
            } else {
                while (c + run < symbol->width && module_code(symbol, r, c + run) == code) run++;
            }
            if (code != kLight && copy_down) {
                fill_rect(buf, width, height, (c + xo) * si, y0, (c + run + xo) * si, y0 + 1, code);
            } else if (code != kLight) {
                const int x0 = (c + xo) * si, x1 = (c + run + xo) * si;
                // Modules of the last row beyond the main symbol belong to the add-on, whose bars
                // are cut short at the top to leave room for its digits.
                if (up.kind && r == last && c > up.main_width) {
                    float bottom = level, bar_h = row_h - (text_gap + 1);
                    // Beside EAN symbols the add-on also reaches down as far as the guards. With
                    // level 8 and a row of 50, EAN-13 add-on bars run from 3 to 50 and UPC-A ones
                    // from 8 to 50, while the main bars end at 58.
                    if (up.kind != 12 && up.kind != 6) {
                        bottom = std::max(level - 5.0f, 0.0f);
                        bar_h += 5.0f;
                    }
                    // Keeps the add-on visible when the row is lower than the room taken for its
                    // digits.
                    if (bar_h < 0.5f) bar_h = 0.5f;
                    // The top of the add-on bars; in composites the add-on digits are placed above
                    // this level.
                    addon_text_bottom = bottom + bar_h;
                    fill_from_bottom(buf, width, height, x0, x1, bottom, bar_h, si, code);
                } else {
                    fill_from_bottom(buf, width, height, x0, x1, level, row_h, si, code);
                }
            }
            c += run;
        }
        // Light runs need no fill, but their pixels are copied too, which is correct because all
        // rows of the band were equal beforehand.
        if (copy_down) {
            for (int y = y0 + 1; y < y1; y++) {
                std::memcpy(buf + static_cast<size_t>(y) * width, buf + static_cast<size_t>(y0) * width,
                            static_cast<size_t>(width));
            }
        }
        // The next row up starts where this one ends; large_bar may be fractional, so the level is
        // a float.
        level += row_h;
    }

    if (long_guards) {
        // With text the guards start 3 modules above the border, and their 5 modules end at the
        // foot of the bars, 8 above it. Without text they run from 0 to 5, where the 5-module band
        // ends.
        draw_guards(symbol, buf, width, height, si, up, xo, static_cast<float>(bo + (show_text ? 3 : 0)));
    }

    if (show_text) {
        const int text_top = height - (text_band - 1) * si;
        // Text of other symbols and of stand-alone add-ons is one string centred under the symbol.
        // For these kinds main_width is the full symbol width.
        if (up.kind == 0 || up.kind == 2 || up.kind == 5) {
            unsigned char latin1[128];
            to_latin1(symbol->text, latin1);
            draw_string(buf, latin1, static_cast<int>((up.main_width / 2.0f + xo) * si), text_top, flags, width, height,
                        si);
        } else {
            const int addon_top = is_composite(symbol->symbology)
                                      ? height - trunc_clamped((addon_text_bottom + text_gap + 1) * si, height + 1)
                                      : yo * si;
            draw_upcean_text(symbol, buf, width, height, si, up, xo, text_top, addon_top, flags);
        }
    }

    // Separators between the rows of stacked symbols.
    if ((symbol->output_options & VORN_BARCODE_BIND) && symbol->rows > 1 && is_stackable(symbol->symbology)) {
        // Separators are 1 to 4 modules thick according to option_3; any other value gives 1.
        const float t = symbol->option_3 >= 1 && symbol->option_3 <= 4 ? static_cast<float>(symbol->option_3) : 1.0f;
        int x0 = xo * si, x1 = (xo + symbol->width) * si;
        if (is_codablock(symbol->symbology)) {
            // Leaves out 11 modules on the left and 13 on the right, the widths of the start and
            // stop patterns, so that the lines cross only the data between them.
            x0 = (xo + 11) * si;
            x1 = (xo + symbol->width - 13) * si;
        }
        for (int k = 1; k < symbol->rows; k++) {
            const float row_h = symbol->row_height[k - 1] ? static_cast<float>(symbol->row_height[k - 1]) : large_bar;
            // The line is centred on the boundary and takes half its thickness from each row. With
            // rows of 10, a band of 8, no border and thickness 2, the first one covers levels 17
            // to 19.
            const float centre = k * row_h + text_band + bo;
            fill_from_bottom(buf, width, height, x0, x1, centre - t / 2.0f, t, si, kDark);
        }
    }

    // Boundary bars above and below the rows, and the box sides.
    const int b = symbol->border_width;
    if (b > 0 && (symbol->output_options & (VORN_BARCODE_BIND | VORN_BARCODE_BOX))) {
        const bool box = symbol->output_options & VORN_BARCODE_BOX;
        int x0 = 0, x1 = width;
        // Without a box the bars are only as wide as the symbol; otherwise they cross the quiet
        // zones to the image edges.
        if (is_codablock(symbol->symbology) && !box) {
            x0 = xo * si;
            x1 = (xo + symbol->width) * si;
        }
        const float rows_top = static_cast<float>(text_band + bo + symbol->height);
        // The offset below the rows equals the border width here, so this bar fills the space
        // between text band and bars.
        fill_from_bottom(buf, width, height, x0, x1, static_cast<float>(text_band), static_cast<float>(b), si, kDark);
        fill_from_bottom(buf, width, height, x0, x1, rows_top, static_cast<float>(b), si, kDark);
        if (box) {
            // The sides run from the foot of the lower bar to the top of the upper one: height 50,
            // band 8 and border 2 put rows_top at 60 and make the sides 60 + 2 - 8 = 54 high.
            const float side_h = rows_top + b - text_band;
            fill_from_bottom(buf, width, height, 0, b * si, static_cast<float>(text_band), side_h, si, kDark);
            fill_from_bottom(buf, width, height, width - b * si, width, static_cast<float>(text_band), side_h, si,
                             kDark);
        }
    }

    // Scales whose double is not whole: resample the image drawn at 2 pixels per module.
    if (2.0f * scale != std::floor(2.0f * scale)) {
        // The image already has 2 pixels a module, so multiplying by the scale gives 2 * scale. At
        // scale 1.2, 100 modules go from 200 to 240 pixels.
        const double dw = std::trunc(width * static_cast<double>(scale));
        const double dh = std::trunc(height * static_cast<double>(scale));
        // A size that does not fit becomes 0, which new_buffer turns into null.
        const long long sw = fits(dw, dh) ? static_cast<long long>(dw) : 0;
        const long long sh = fits(dw, dh) ? static_cast<long long>(dh) : 0;
        pixel_buffer scaled = new_buffer(sw, sh);
        if (!scaled) {
            out.reset();
            return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "659: Insufficient memory for pixel buffer");
        }
        for (long long y = 0; y < sh; y++) {
            // Each new row or column takes the nearest source at or before y / scale: row 5 at
            // scale 1.2 reads row 4. The minimum guards against a quotient rounded up past the
            // last row.
            const int sy = std::min(static_cast<int>(y / scale), height - 1);
            const unsigned char *src = buf + static_cast<size_t>(sy) * width;
            unsigned char *dst = scaled.get() + static_cast<size_t>(y) * sw;
            for (long long x = 0; x < sw; x++) dst[x] = src[std::min(static_cast<int>(x / scale), width - 1)];
        }
        // Frees the first image, so `buf` must not be used after this line.
        out = std::move(scaled);
        width = static_cast<int>(sw);
        height = static_cast<int>(sh);
    }
    return 0;
}

// The quiet zone above and below: rows of background around the whole drawing, before it is rotated, in
// the pixels a whitespace module takes in each layout.
int add_quiet_rows(vorn_symbol *symbol, pixel_buffer &image, int width, int &height) {
    const int rows = output_whitespace_height(symbol);
    if (rows == 0) return 0;
    const float s = symbol->scale;
    double unit;
    // The three cases must give the same pixels per module as the painters: 2 * s with s at least
    // 0.5, f of the dots, and si or its resampled size for bars.
    if (symbol->symbology == VORN_MAXICODE) {
        unit = 2.0 * std::max(0.5f, s);
    } else if (symbol->output_options & VORN_BARCODE_DOTTY) {
        unit = std::max(2.0f, 2.0f * s);
    } else {
        unit = s < 0.5f ? 1.0 : 2.0 * s;
    }
    // Two modules at scale 1.5 make 2 * 3 = 6 pixels, so the height grows by 12.
    const double pad = std::trunc(rows * unit);
    if (pad == 0.0) return 0;
    pixel_buffer padded;
    // The size is tested as a double before the conversion; if it does not fit, `padded` stays
    // null and the error below is returned.
    if (fits(width, height + 2.0 * pad)) padded = new_buffer(width, height + 2 * static_cast<long long>(pad));
    if (!padded) return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "663: Insufficient memory for pixel buffer");
    // Only the drawing is copied, pad rows down; the rows around it are already light from
    // new_buffer.
    std::memcpy(padded.get() + static_cast<size_t>(pad) * width, image.get(), static_cast<size_t>(width) * height);
    image = std::move(padded);
    height += 2 * static_cast<int>(pad);
    return 0;
}

}  // namespace

// Draws the text centred on xposn with its top at yposn. Font cells are half a module in size, and
// only dark pixels are written, so whatever lies behind the text stays. The string is indexed by
// byte, so callers must pass Latin-1 and not UTF-8.
void draw_string(unsigned char *pixbuf, const unsigned char input_string[], int xposn, int yposn, int textflags,
                 int image_width, int image_height, int si) {
    const std::uint16_t *font;
    int rows, cols, advance, allowance = 0;
    const bool digits = textflags & 1;
    const bool bold = !digits && (textflags & VORN_BOLD_TEXT) && !(textflags & VORN_SMALL_TEXT);
    if (digits) {
        const bool small = textflags & VORN_SMALL_TEXT;
        font = small ? upcean_small_font : upcean_font;
        rows = small ? 13 : 14;
        cols = small ? 8 : 9;
        advance = small ? 12 : 13;
        // The gap after the last digit, 13 - 9 or 12 - 8, is not part of the text and would shift
        // it off centre.
        allowance = 4;
    } else if (textflags & VORN_SMALL_TEXT) {
        font = small_font, rows = 9, cols = 5, advance = 5;
    } else {
        font = ascii_font, rows = 14, cols = 7, advance = bold ? 9 : 7;
        if (bold) allowance = 1;
    }
    // Later tests clip at the bottom, left and right only, so a start above the image has to be
    // refused as a whole.
    if (yposn < 0) return;

    const int half_si = si / 2;
    const bool odd_si = si & 1;
    const int length = static_cast<int>(std::strlen(reinterpret_cast<const char *>(input_string)));
    const int text_width = advance * length - allowance;
    // Half the text's width in pixels. Two large digits are 13 * 2 - 4 = 22 cells wide; with si 2
    // a cell is 1 pixel, and the text starts 11 pixels left of xposn.
    int x_start = xposn - (text_width * half_si) / 2;
    // With an odd si a cell is half a pixel wider on average, so half the text width grows by a
    // quarter pixel per cell.
    if (odd_si) x_start -= text_width / 4;

    // Glyph column/row i starts at i * half_si, plus one pixel for each earlier wide column (odd si).
    auto cell_start = [&](int i) { return i * half_si + (odd_si ? (i + 1) / 2 : 0); };
    // Even cells get the spare pixel of an odd si. For si 3 the cells are 2, 1, 2, 1 pixels wide
    // and start at 0, 2, 3 and 5; for si 1 every second cell has no pixels.
    auto cell_size = [&](int i) { return half_si + (odd_si && (i % 2 == 0) ? 1 : 0); };

    for (int i = 0; i < length; i++) {
        const int c = input_string[i];
        const int x_char = x_start + i * advance * half_si + (odd_si ? i * advance / 2 : 0);
        int glyph;
        if (digits) {
            if (c < '0' || c > '9') continue;
            glyph = c - '0';
        } else if (c >= 33 && c <= 126) {
            glyph = c - 33;
        } else if (c >= 161) {
            // The fonts have no glyphs for codes 127 to 160, so code 161 follows directly on 126:
            // 126 - 33 = 93 and 161 - 67 = 94.
            glyph = c - 67;
        } else {
            // Spaces and codes without a glyph draw nothing but keep their width, because x_char
            // is computed from the index.
            continue;
        }
        const std::uint16_t *masks = font + glyph * rows;
        for (int gy = 0; gy < rows; gy++) {
            const int y0 = yposn + cell_start(gy);
            if (y0 >= image_height) break;
            const int y1 = std::min(y0 + cell_size(gy), image_height);
            const unsigned mask = masks[gy];
            for (int gx = 0; gx < cols; gx++) {
                // The leftmost column is the highest of the `cols` bits in the mask.
                if (!((mask >> (cols - 1 - gx)) & 1)) continue;
                int x0 = x_char + cell_start(gx);
                int x1 = x0 + cell_size(gx);
                // Bold widens each run by one pixel on its right.
                if (bold && (gx == cols - 1 || !((mask >> (cols - 2 - gx)) & 1))) x1++;
                if (x0 < 0) x0 = 0;
                if (x1 > image_width) x1 = image_width;
                for (int y = y0; y < y1; y++) {
                    for (int x = x0; x < x1; x++) pixbuf[static_cast<size_t>(y) * image_width + x] = kDark;
                }
            }
        }
    }
}

// Turns pixel codes into the record's RGB bitmap, three bytes a pixel, and into an alpha map if
// either colour has an alpha pair. Reads bitmap_width and bitmap_height, so these must be set
// before the call.
int buffer_plot(vorn_symbol *symbol, const unsigned char *pixelbuf) {
    const int fg_r = hex_pair(symbol->fgcolour), fg_g = hex_pair(symbol->fgcolour + 2),
              fg_b = hex_pair(symbol->fgcolour + 4);
    const int bg_r = hex_pair(symbol->bgcolour), bg_g = hex_pair(symbol->bgcolour + 2),
              bg_b = hex_pair(symbol->bgcolour + 4);
    const bool fg_has_alpha = std::strlen(symbol->fgcolour) > 6;
    const bool bg_has_alpha = std::strlen(symbol->bgcolour) > 6;
    const unsigned char fg_alpha = static_cast<unsigned char>(fg_has_alpha ? hex_pair(symbol->fgcolour + 6) : 255);
    const unsigned char bg_alpha = static_cast<unsigned char>(bg_has_alpha ? hex_pair(symbol->bgcolour + 6) : 255);

    std::free(symbol->bitmap);
    // Cleared at once so that a failed allocation below does not leave the record pointing to
    // freed memory.
    symbol->bitmap = nullptr;
    std::free(symbol->alphamap);
    symbol->alphamap = nullptr;

    const size_t pixels = static_cast<size_t>(symbol->bitmap_width) * symbol->bitmap_height;
    symbol->bitmap = static_cast<unsigned char *>(std::malloc(pixels * 3));
    if (!symbol->bitmap) return fail_with(symbol, VORN_ERROR_MEMORY, "661: Insufficient memory for bitmap buffer");

    // Colour table indexed by pixel code.
    unsigned char table[256][3] = {};
    for (int colour = 1; colour <= 8; colour++) {
        const unsigned char letter = static_cast<unsigned char>(ultra_colour[colour]);
        table[letter][0] = static_cast<unsigned char>(colour_to_red(colour));
        table[letter][1] = static_cast<unsigned char>(colour_to_green(colour));
        table[letter][2] = static_cast<unsigned char>(colour_to_blue(colour));
    }
    table[kLight][0] = static_cast<unsigned char>(bg_r);
    table[kLight][1] = static_cast<unsigned char>(bg_g);
    table[kLight][2] = static_cast<unsigned char>(bg_b);
    table[kDark][0] = static_cast<unsigned char>(fg_r);
    table[kDark][1] = static_cast<unsigned char>(fg_g);
    table[kDark][2] = static_cast<unsigned char>(fg_b);

    // Each pixel but the last is written as four bytes, the fourth overwritten by the next pixel: one
    // store per pixel instead of three.
    uint32_t wide[256];
    for (int code = 0; code < 256; code++) {
        wide[code] = 0;
        // Copying the bytes instead of shifting them keeps red, green and blue in this order in
        // memory on any byte order.
        std::memcpy(&wide[code], table[code], 3);
    }
    unsigned char *rgb = symbol->bitmap;
    for (size_t i = 0; i + 1 < pixels; i++, rgb += 3) std::memcpy(rgb, &wide[pixelbuf[i]], 4);
    // The last pixel gets exactly three bytes, since a fourth would fall behind the buffer. The
    // loop's test i + 1 < pixels also holds off an empty image, where pixels - 1 would wrap
    // around.
    if (pixels) std::memcpy(rgb, table[pixelbuf[pixels - 1]], 3);

    if (fg_has_alpha || bg_has_alpha) {
        symbol->alphamap = static_cast<unsigned char *>(std::malloc(pixels));
        if (!symbol->alphamap)
            return fail_with(symbol, VORN_ERROR_MEMORY, "662: Insufficient memory for alphamap buffer");
        // Everything that is not background takes the foreground's alpha, Ultracode colours
        // included.
        for (size_t i = 0; i < pixels; i++) symbol->alphamap[i] = pixelbuf[i] == kLight ? bg_alpha : fg_alpha;
    }
    return 0;
}

int save_raster_image_to_file(vorn_symbol *symbol, int image_height, int image_width, unsigned char *pixelbuf,
                              int rotate_angle, int file_type) {
    pixel_buffer rotated;
    unsigned char *image = pixelbuf;
    // The writers and buffer_plot read the size from the record, so it is set first and swapped
    // below for a quarter turn.
    symbol->bitmap_width = image_width;
    symbol->bitmap_height = image_height;
    // Any other angle leaves the image as it is.
    if (rotate_angle == 90 || rotate_angle == 180 || rotate_angle == 270) {
        rotated = new_buffer(image_width, image_height);
        if (!rotated)
            return fail_with(symbol, VORN_ERROR_ENCODING_PROBLEM, "650: Insufficient memory for pixel buffer");
        unsigned char *dst = rotated.get();
        const size_t total = static_cast<size_t>(image_width) * image_height;
        if (rotate_angle == 180) {
            // A half turn is the same pixels in reverse order.
            for (size_t i = 0; i < total; i++) dst[i] = pixelbuf[total - 1 - i];
        } else {
            // The new image is image_height wide and image_width high.
            for (int i = 0; i < image_width; i++) {
                for (int j = 0; j < image_height; j++) {
                    // For 90 degrees clockwise, new row i is old column i read from the bottom up;
                    // for 270 it is the column at image_width - 1 - i read from the top down.
                    const int src_row = rotate_angle == 90 ? image_height - 1 - j : j;
                    const int src_col = rotate_angle == 90 ? i : image_width - 1 - i;
                    dst[static_cast<size_t>(i) * image_height + j] =
                        pixelbuf[static_cast<size_t>(src_row) * image_width + src_col];
                }
            }
            symbol->bitmap_width = image_height;
            symbol->bitmap_height = image_width;
        }
        image = dst;
    }

    switch (file_type) {
        case OUT_BUFFER:
            // The codes themselves become the bitmap without a copy, and no alpha map is kept. If
            // there is no rotated copy the record takes over pixelbuf, so the caller must give up
            // its ownership of it.
            if (symbol->output_options & VORN_OUT_BUFFER_INTERMEDIATE) {
                std::free(symbol->bitmap);
                std::free(symbol->alphamap);
                symbol->alphamap = nullptr;
                symbol->bitmap = rotated ? rotated.release() : pixelbuf;
                return 0;
            }
            // buffer_plot builds its own RGB copy, so the rotated image can be freed on return.
            return buffer_plot(symbol, image);
        case OUT_PNG_FILE: return VORN_ERROR_INVALID_OPTION;
        case OUT_GIF_FILE: return gif_pixel_plot(symbol, image);
        case OUT_PCX_FILE: return pcx_pixel_plot(symbol, image);
        case OUT_TIF_FILE: return tif_pixel_plot(symbol, image);
        default: return bmp_pixel_plot(symbol, image);
    }
}

int plot_raster(vorn_symbol *symbol, int rotate_angle, int file_type) {
    if (file_type == OUT_PNG_FILE) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "660: PNG format disabled at compile time");
    }
    // Has to come before painting and output, because hex_pair and the writers take the colour
    // strings as checked upper-case hex digits.
    const int error = output_check_colour_options(symbol);
    if (error) return error;

    pixel_buffer image;
    int width = 0, height = 0, result;
    // MaxiCode is tested first, so the dotty option has no effect on it.
    if (symbol->symbology == VORN_MAXICODE) {
        result = plot_maxicode(symbol, image, width, height);
    } else if (symbol->output_options & VORN_BARCODE_DOTTY) {
        result = plot_dotty(symbol, image, width, height);
    } else {
        result = plot_default(symbol, image, width, height);
    }
    if (result) return result;
    // Added before the rotation, so a quarter turn moves these rows to the left and right sides.
    result = add_quiet_rows(symbol, image, width, height);
    if (result) return result;

    result = save_raster_image_to_file(symbol, height, width, image.get(), rotate_angle, file_type);
    // Unrotated intermediate output hands the buffer itself to the record.
    if (file_type == OUT_BUFFER && rotate_angle == 0 && (symbol->output_options & VORN_OUT_BUFFER_INTERMEDIATE) &&
        result == 0) {
        (void)image.release();
    }
    return result;
}
