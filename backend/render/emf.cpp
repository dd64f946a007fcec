// EMF writer: the unrotated vector description as an Enhanced Metafile; rotation becomes a world
// transform. All records are assembled in memory, then written at once.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/common.h"
#include "render/output.h"

namespace {

// Record type numbers fixed by the EMF format; each is the first word of its record.
enum : uint32_t {
    kHeader = 1,
    kPolygon = 3,
    kEof = 14,
    kSetMapMode = 17,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetWorldTransform = 35,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kEllipse = 42,
    kRectangle = 43,
    kExtCreateFontIndirectW = 82,
    kExtTextOutW = 84,
};

// Object indices.
constexpr uint32_t kBackgroundBrush = 1;
// Ultracode colour c uses brush c + 1, so colours 1 to 8 fill 2 to 9 and end just below kPen.
// Changing one index means checking that range and the handle count in the header.
constexpr uint32_t kForegroundBrush = 2;  // Ultracode colours use 2 to 9
constexpr uint32_t kPen = 10;
constexpr uint32_t kFirstFont = 11;
constexpr uint32_t kSecondFont = 12;
constexpr uint32_t kUltraForegroundBrush = 13;  // bars and boxes of Ultracode drawn in the foreground colour

// Declared ahead because emf_writer::font calls it before its definition.
int32_t trunc32(float v);

// Append-only buffer of little-endian fields. A record is begin() followed by its fields in order;
// nothing checks that the bytes appended match the size announced, so the two must be changed
// together.
struct emf_writer {
    std::vector<unsigned char> bytes;
    uint32_t records = 0;

    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(unsigned v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    void f32(float v) {
        // Copying the bits gives the IEEE representation the file needs without converting the
        // value or breaking aliasing rules.
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    // The size covers the whole record, including the eight bytes written here: select() passes 12
    // for type, size and one index. Counting here keeps the header's record total right, so every
    // record must start through this call.
    void begin(uint32_t type, uint32_t size) {
        u32(type);
        u32(size);
        records++;
    }
    // Red comes first here, followed by a zero byte, unlike the blue-first BMP palette.
    void colour(const unsigned char rgb[3]) {
        bytes.insert(bytes.end(), rgb, rgb + 3);
        bytes.push_back(0);
    }
    void rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        i32(left), i32(top), i32(right), i32(bottom);
    }
    void select(uint32_t object) {
        begin(kSelectObject, 12);
        u32(object);
    }
    void brush(uint32_t index, const unsigned char rgb[3]) {
        begin(kCreateBrushIndirect, 24);
        u32(index);
        u32(0);  // solid
        colour(rgb);
        u32(6);  // hatch
    }
    // The 104 bytes are 8 for type and size, 4 for the index, 20 for five 32-bit font fields, 8
    // single bytes and 64 for the face name.
    void font(uint32_t index, float size, bool bold) {
        begin(kExtCreateFontIndirectW, 104);
        u32(index);
        i32(trunc32(size));
        i32(0), i32(0), i32(0);
        i32(bold ? 700 : 400);
        for (int i = 0; i < 7; i++) bytes.push_back(0);  // italic ... quality
        bytes.push_back(0x82);                           // pitch and family
        static const char face[] = "sans-serif";
        // The name field has a fixed 32 UTF-16 units; the ten letters are followed by zeros, which
        // both terminate and pad it.
        for (int i = 0; i < 32; i++) u16(i < 10 ? static_cast<unsigned>(face[i]) : 0u);
    }
    void text_align(uint32_t mode) {
        begin(kSetTextAlign, 12);
        u32(mode);
    }
};

int32_t trunc32(float v) {
    // Converting a float outside the int32_t range is undefined, so both ends are clamped first.
    // The negated comparison also catches NaN, which becomes INT32_MIN. 2147483520 is the largest
    // float below 2^31.
    if (!(v > -2147483520.0f)) return INT32_MIN;
    if (v >= 2147483520.0f) return INT32_MAX;
    // The cast drops the fraction towards zero: 7.9 gives 7 and -7.9 gives -7.
    return static_cast<int32_t>(v);
}

// UTF-16 units of a string: ASCII as is, a two-byte sequence folded into one unit of U+0000 to U+00FF.
std::vector<uint16_t> utf16_units(const unsigned char *text) {
    std::vector<uint16_t> units;
    for (size_t i = 0; text[i]; i++) {
        if (text[i] < 0x80) {
            units.push_back(text[i]);
        } else if (text[i + 1]) {
            // For the bytes C3 A9, 0xC3 * 64 = 0x30C0, OR 0x29 gives 0x30E9, and the mask leaves
            // 0xE9. A lead byte right before the terminator yields no unit, which keeps i from
            // stepping past the end.
            units.push_back(static_cast<uint16_t>(((text[i] * 64) | (text[i + 1] & 0x3F)) & 0xFF));
            i++;
        }
    }
    return units;
}

// Extendable symbologies need the small text option as well before bold takes effect; for the
// others the bold option is enough.
bool bold_applies(const vorn_symbol *symbol) {
    const int options = symbol->output_options;
    if (!(options & VORN_BOLD_TEXT)) return false;
    return !is_extendable(symbol->symbology) || (options & VORN_SMALL_TEXT);
}

// These are GDI text alignment flags: baseline (24) alone for left, plus 2 for right, plus 6 for
// centre. Any halign other than 1 or 2 is centred.
uint32_t align_mode(int halign) { return halign == 1 ? 24 : halign == 2 ? 26 : 30; }

}  // namespace

// Scans the vector lists first, since the header's handle count and the objects to create depend
// on the fonts and colours in use. Then it creates the objects, draws background, rectangles,
// hexagons, circles and text in that order, later shapes covering earlier ones, and finally
// patches the totals into the header.
int emf_plot(vorn_symbol *symbol, int rotate_angle) {
    const vorn_vector *vector = symbol->vector;
    if (!vector) return VORN_ERROR_INVALID_DATA;
    const bool ultra = symbol->symbology == VORN_ULTRA;
    const int w = whole_size(vector->width), h = whole_size(vector->height);
    const bool turned = rotate_angle == 90 || rotate_angle == 270;
    // Only the header uses the turned size; drawing stays in unrotated w by h coordinates, which
    // the world transform maps onto the page.
    const int image_w = turned ? h : w, image_h = turned ? w : h;

    unsigned char fg[3], bg[3];
    for (int i = 0; i < 3; i++) {
        fg[i] = static_cast<unsigned char>(16 * ctoi(symbol->fgcolour[2 * i]) + ctoi(symbol->fgcolour[2 * i + 1]));
        bg[i] = static_cast<unsigned char>(16 * ctoi(symbol->bgcolour[2 * i]) + ctoi(symbol->bgcolour[2 * i + 1]));
    }
    // An eight-digit background colour ending in "00" is fully transparent, so its rectangle is
    // left out. The length test comes first so that a six-digit colour is not read beyond its
    // terminator.
    const bool draw_background =
        !(std::strlen(symbol->bgcolour) > 6 && symbol->bgcolour[6] == '0' && symbol->bgcolour[7] == '0');

    // Font sizes and the Ultracode colours in use.
    const vorn_vector_string *strings = vector->strings;
    // The first string's size goes to kFirstFont, and the first size that differs from it to
    // kSecondFont.
    float first_size = strings ? strings->fsize : 0.0f, second_size = 0.0f;
    bool has_second = false;
    for (const vorn_vector_string *s = strings; s; s = s->next) {
        if (s->fsize != first_size && !has_second) second_size = s->fsize, has_second = true;
    }
    bool colour_used[9] = {};
    bool ultra_foreground = false;
    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        if (r->colour >= 1 && r->colour <= 8) {
            colour_used[r->colour] = true;
        } else {
            ultra_foreground = true;
        }
    }
    // Other symbologies draw with kForegroundBrush, so the flag is cleared to keep brush 13 out of
    // their handle count.
    ultra_foreground = ultra && ultra_foreground;

    emf_writer out;
    out.bytes.reserve(256 + 24 * 64);
    // Header; byte and record counts are filled in at the end.
    out.begin(kHeader, 108);
    out.rect(0, 0, image_w, image_h);
    // The frame is in hundredths of a millimetre, 30 per pixel; huge images keep it within int.
    const auto frame = [](int pixels) { return static_cast<int>(std::min<long long>(30LL * pixels, INT_MAX)); };
    out.rect(0, 0, frame(image_w), frame(image_h));
    out.u32(0x464D4520);
    out.u32(0x10000);
    // This word and the next sit at byte offsets 48 and 52, where the end of the function writes
    // the real values; adding a header field before them would shift both.
    out.u32(0);  // total bytes
    out.u32(0);  // records
    // The handle table must hold the highest object index used.
    uint32_t handles = strings ? (has_second ? kSecondFont + 1 : kFirstFont + 1) : kPen + 1;
    // Index 0 is reserved, so the count is the highest index plus one. Brush 13 lies above both
    // fonts, so this overrides the value chosen from the strings.
    if (ultra_foreground) handles = kUltraForegroundBrush + 1;
    out.u16(handles);
    out.u16(0);
    out.u32(0), out.u32(0), out.u32(0);
    // A reference device of 1000 pixels over 300 millimetres each way gives 0.3 mm per pixel,
    // matching the 30 hundredths used for the frame.
    out.u32(1000), out.u32(1000);
    out.u32(300), out.u32(300);
    out.u32(0), out.u32(0), out.u32(0);
    out.u32(0), out.u32(0);

    out.begin(kSetMapMode, 12);
    // Mode 1 is MM_TEXT: one unit per pixel, with y growing downwards.
    out.u32(1);

    if (rotate_angle == 90 || rotate_angle == 180 || rotate_angle == 270) {
        out.begin(kSetWorldTransform, 32);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // Each row holds m11, m12, m21, m22, dx, dy, with x' = m11 * x + m21 * y + dx and y' = m12
        // * x + m22 * y + dy. At 90 degrees with w = 200 and h = 50, (0, 0) goes to (50, 0) and
        // (200, 50) to (0, 200), a clockwise turn.
        const float m[3][6] = {{0, 1, -1, 0, fh, 0}, {-1, 0, 0, -1, fw, fh}, {0, -1, 1, 0, 0, fw}};
        for (float v : m[rotate_angle / 90 - 1]) out.f32(v);
    }

    out.brush(kBackgroundBrush, bg);
    if (ultra) {
        for (int c = 1; c <= 8; c++) {
            if (!colour_used[c]) continue;
            const unsigned char rgb[3] = {static_cast<unsigned char>(colour_to_red(c)),
                                          static_cast<unsigned char>(colour_to_green(c)),
                                          static_cast<unsigned char>(colour_to_blue(c))};
            out.brush(static_cast<uint32_t>(c) + 1, rgb);
        }
        if (ultra_foreground) out.brush(kUltraForegroundBrush, fg);
    } else {
        out.brush(kForegroundBrush, fg);
    }

    out.begin(kCreatePen, 28);
    out.u32(kPen);
    // Without this pen, rectangles, polygons and ellipses would get an outline around their fill.
    out.u32(5);  // null pen
    out.i32(1), out.i32(0);
    out.u32(0);

    const bool bold = bold_applies(symbol);
    if (strings) {
        out.font(kFirstFont, first_size, bold);
        if (has_second) out.font(kSecondFont, second_size, bold);
    }

    out.select(kBackgroundBrush);
    // The pen stays selected for the rest of the file; later selections change only the brush or
    // font.
    out.select(kPen);
    if (draw_background) {
        out.begin(kRectangle, 24);
        out.rect(0, 0, w, h);
    }

    auto rectangle = [&](const vorn_vector_rect *r) {
        out.begin(kRectangle, 24);
        // The far edges are truncated after adding, so shapes that share an edge meet: x = 1.5
        // with width 1.5 ends at 3, where a neighbour at 3.0 starts. Truncating the width by
        // itself would end at 2 and leave a gap.
        out.rect(trunc32(r->x), trunc32(r->y), trunc32(r->x + r->width), trunc32(r->y + r->height));
    };
    if (ultra) {
        // One pass per colour in use lets a single brush selection serve all its rectangles.
        for (int c = 1; c <= 8; c++) {
            if (!colour_used[c]) continue;
            out.select(static_cast<uint32_t>(c) + 1);
            for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
                if (r->colour == c) rectangle(r);
            }
        }
        if (ultra_foreground) {
            out.select(kUltraForegroundBrush);
            for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
                if (r->colour < 1 || r->colour > 8) rectangle(r);
            }
        }
    } else {
        out.select(kForegroundBrush);
        for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) rectangle(r);
    }

    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        // The hexagon stands on a corner with d from top to bottom, and a is its half width,
        // sqrt(3) / 4 * d. For d = 4, rr = 2, q = 1 and a is about 1.73, which makes all sides 2
        // long.
        const float d = hex->diameter, rr = d / 2.0f, q = d / 4.0f, a = 0.4330127018922193f * d;
        const float x = hex->x, y = hex->y;
        out.begin(kPolygon, 76);
        out.rect(trunc32(x - a), trunc32(y - rr), trunc32(x + a), trunc32(y + rr));
        out.u32(6);
        const float points[6][2] = {{x, y + rr}, {x + a, y + q}, {x + a, y - q},
                                    {x, y - rr}, {x - a, y - q}, {x - a, y + q}};
        for (const auto &p : points) out.i32(trunc32(p[0])), out.i32(trunc32(p[1]));
    }

    const bool maxicode = symbol->symbology == VORN_MAXICODE;
    int circle_number = 0;
    for (const vorn_vector_circle *c = vector->circles; c; c = c->next, circle_number++) {
        // The first circle uses the foreground brush already selected; after it, odd circles take
        // the background and even ones the foreground. Each is a filled disc painted over the
        // earlier ones, so list order decides what stays visible.
        if (maxicode && circle_number > 0) out.select(circle_number % 2 ? kBackgroundBrush : kForegroundBrush);
        const float r = c->diameter / 2.0f;
        out.begin(kEllipse, 24);
        out.rect(trunc32(c->x - r), trunc32(c->y - r), trunc32(c->x + r), trunc32(c->y + r));
    }

    if (strings) {
        out.select(kFirstFont);
        out.begin(kSetTextColor, 12);
        out.colour(fg);
        float size_in_force = first_size;
        int previous_align = -1;
        auto write_string = [&](const vorn_vector_string *s) {
            // All strings of the first size are written before those of the second, so the font
            // changes at most once and never has to switch back.
            if (s->fsize != size_in_force) {
                out.select(kSecondFont);
                size_in_force = s->fsize;
            }
            if (s->halign != previous_align) {
                out.text_align(align_mode(s->halign));
                previous_align = s->halign;
            }
            std::vector<uint16_t> units = utf16_units(s->text);
            const uint32_t n = static_cast<uint32_t>(units.size());
            // Records must be a multiple of four bytes long, so an odd count gets one zero unit.
            // Three units become four and the size 76 + 8 = 84, while n stays 3 so the padding is
            // not drawn.
            if (n & 1) units.push_back(0);
            out.begin(kExtTextOutW, 76 + 2 * static_cast<uint32_t>(units.size()));
            out.rect(0, 0, -1, -1);
            out.u32(2);  // graphics mode
            out.f32(1.0f), out.f32(1.0f);
            out.i32(trunc32(s->x)), out.i32(trunc32(s->y));
            out.u32(n);
            // Offset of the characters from the start of the record; it equals the fixed part
            // counted in the size above and must change with it.
            out.u32(76);
            out.u32(0);
            out.rect(0, 0, -1, -1);
            out.u32(0);
            for (uint16_t u : units) out.u16(u);
        };
        for (const vorn_vector_string *s = strings; s; s = s->next) {
            if (s->fsize == first_size) write_string(s);
        }
        if (has_second) {
            for (const vorn_vector_string *s = strings; s; s = s->next) {
                if (s->fsize == second_size) write_string(s);
            }
        }
    }

    out.begin(kEof, 20);
    // The last word repeats the record's size, as the EMF end record requires.
    out.u32(0), out.u32(0), out.u32(20);

    // Totals in the header.
    const uint32_t total = static_cast<uint32_t>(out.bytes.size());
    // Same little-endian order as u32(), but written in place. This has to follow the end record
    // so that both totals include it.
    for (int i = 0; i < 4; i++) {
        out.bytes[48 + i] = static_cast<unsigned char>(total >> (8 * i));
        out.bytes[52 + i] = static_cast<unsigned char>(out.records >> (8 * i));
    }

    const bool to_stdout = symbol->output_options & VORN_BARCODE_MEMORY;
    std::FILE *file = to_stdout ? stdout : std::fopen(symbol->outfile, "wb");
    if (!file) {
        std::strcpy(symbol->errtxt, "640: Could not open output file");
        return VORN_ERROR_FILE_ACCESS;
    }
    std::fwrite(out.bytes.data(), 1, out.bytes.size(), file);
    if (to_stdout) {
        std::fflush(file);
    } else {
        std::fclose(file);
    }
    return 0;
}
