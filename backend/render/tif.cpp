// TIFF writer: baseline little-endian TIFF in strips, bilevel, palette, RGB or CMYK with optional alpha;
// LZW-compressed in file mode, uncompressed to standard output.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "render/output.h"
#include "render/tif_lzw.h"

namespace {

// Turns a one-byte-per-pixel buffer of character codes into a TIFF. The two colours decide the
// photometric form, which fixes sample count, bit depth and strip size, and a code map plus a
// colour table then translate each pixel. Output runs in order: header, strips, directory, then
// the values too large for their directory entries. Standard output cannot be rewound, so its
// directory offset is worked out before anything is written. In file mode strip sizes are known
// only after compression, so the header is patched afterwards.
constexpr unsigned char ultra_rgbs[8][3] = {{255, 255, 255}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255},
                                            {255, 0, 0},     {255, 255, 0}, {0, 255, 0}, {0, 0, 0}};
// Parallel to ultra_rgbs: a letter's position here is its colour's index there, so 'C' at 1 is {0,
// 255, 255}. Reorder both together.
constexpr char ultra_chars[] = "WCBMRYGK";

enum : int { kShort = 3, kLong = 4, kRational = 5 };

// Layout of the samples. The defaults describe the one-bit case. `target` is the number of samples
// aimed at per strip, which comes to about 8192 uncompressed bytes in each form: 65536 / 8, 16384
// / 2 or 8192 / 1.
struct form {
    int pmi = 0;
    int spp = 1;
    int bits = 1;
    int pixels_per_byte = 8;
    bool alpha = false;
    int colour_map = 0;  // entries, 0 for none
    int target = 65536;
};

struct colour {
    unsigned char rgb[3];
    unsigned char alpha;
};

// Takes two base-16 digits per component. A string of six characters has no alpha part and counts
// as fully opaque.
colour read_colour(const char *s) {
    colour c;
    for (int i = 0; i < 3; i++) c.rgb[i] = static_cast<unsigned char>(16 * ctoi(s[2 * i]) + ctoi(s[2 * i + 1]));
    c.alpha = std::strlen(s) > 6 ? static_cast<unsigned char>(16 * ctoi(s[6]) + ctoi(s[7])) : 255;
    return c;
}

// Takes the largest component as the shared brightness and puts the rest into black, without
// rescaling. Each ink plus black equals 255 minus its RGB component: (100, 50, 0) gives (0, 50,
// 100, 155).
void to_cmyk(const unsigned char rgb[3], unsigned char out[4]) {
    unsigned char m = rgb[0];
    if (rgb[1] > m) m = rgb[1];
    if (rgb[2] > m) m = rgb[2];
    out[0] = static_cast<unsigned char>(m - rgb[0]);
    out[1] = static_cast<unsigned char>(m - rgb[1]);
    out[2] = static_cast<unsigned char>(m - rgb[2]);
    out[3] = static_cast<unsigned char>(255 - m);
}

// Picks the smallest layout that can hold the colours; the order of the tests matters, as CMYK
// overrides everything else. Black on white and white on black differ only in `pmi`, so a set bit
// is foreground in both. Other opaque output uses a 16-entry palette, enough for the ten Ultra
// colours. With alpha, two-colour symbols store index plus alpha, while Ultra stores full RGBA.
form choose_form(bool ultra, bool cmyk, const colour &fg, const colour &bg, bool opaque) {
    form f;
    auto is = [](const colour &c, int v) { return c.rgb[0] == v && c.rgb[1] == v && c.rgb[2] == v; };
    if (cmyk) {
        f.pmi = 5, f.spp = opaque ? 4 : 5, f.bits = 8, f.pixels_per_byte = 1, f.alpha = !opaque, f.target = 8192;
    } else if (!ultra && opaque && is(bg, 255) && is(fg, 0)) {
        f.pmi = 0;
    } else if (!ultra && opaque && is(bg, 0) && is(fg, 255)) {
        f.pmi = 1;
    } else if (opaque) {
        f.pmi = 3, f.bits = 4, f.pixels_per_byte = 2, f.colour_map = 16, f.target = 16384;
    } else if (!ultra) {
        f.pmi = 3, f.spp = 2, f.bits = 8, f.pixels_per_byte = 1, f.alpha = true, f.colour_map = 256, f.target = 8192;
    } else {
        f.pmi = 2, f.spp = 4, f.bits = 8, f.pixels_per_byte = 1, f.alpha = true, f.target = 8192;
    }
    return f;
}

void put16(std::vector<unsigned char> &v, unsigned x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
void put32(std::vector<unsigned char> &v, unsigned long x) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// One directory entry; `value` is the value itself (left-justified) or an offset.
void entry(std::vector<unsigned char> &v, int tag, int type, unsigned long count, unsigned long value) {
    put16(v, static_cast<unsigned>(tag));
    put16(v, static_cast<unsigned>(type));
    put32(v, count);
    if (type == kShort && count == 1) {
        put16(v, static_cast<unsigned>(value));
        put16(v, 0);
    } else {
        put32(v, value);
    }
}

}  // namespace

int tif_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf) {
    const int width = symbol->bitmap_width, height = symbol->bitmap_height;
    const bool ultra = symbol->symbology == VORN_ULTRA;
    const bool cmyk = symbol->output_options & VORN_CMYK_COLOUR;
    const colour fg = read_colour(symbol->fgcolour), bg = read_colour(symbol->bgcolour);
    // The AND is 255 only if both alphas are 255, so one translucent colour is enough to need an
    // alpha sample.
    const bool opaque = (fg.alpha & bg.alpha) == 255;
    const form f = choose_form(ultra, cmyk, fg, bg, opaque);

    // Colour entries (RGB or CMYK, then alpha) and the pixel map from code to sample value or index.
    unsigned char entries[10][5] = {};
    unsigned char map[256] = {};
    int entry_count = 0;
    // Alpha goes straight after the colour components, at index 3 for RGB and 4 for CMYK, so
    // copying the first `spp` bytes of an entry yields a complete pixel. Opaque CMYK has `spp` 4
    // and so leaves the alpha out.
    auto set_entry = [&](int i, const unsigned char rgb[3], unsigned char alpha) {
        if (cmyk) {
            to_cmyk(rgb, entries[i]);
            entries[i][4] = alpha;
        } else {
            std::memcpy(entries[i], rgb, 3);
            entries[i][3] = alpha;
        }
        if (i + 1 > entry_count) entry_count = i + 1;
    };
    if (ultra) {
        for (int i = 0; i < 8; i++) {
            map[static_cast<unsigned char>(ultra_chars[i])] = static_cast<unsigned char>(i);
            // The eight fixed colours have no alpha of their own and take the foreground's.
            set_entry(i, ultra_rgbs[i], fg.alpha);
        }
        map[static_cast<unsigned char>('0')] = 8;
        set_entry(8, bg.rgb, bg.alpha);
        map[static_cast<unsigned char>('1')] = 9;
        set_entry(9, fg.rgb, fg.alpha);
    } else {
        // Only '1' needs mapping: every other code, '0' included, stays at 0, the background
        // entry.
        map[static_cast<unsigned char>('1')] = 1;
        set_entry(0, bg.rgb, bg.alpha);
        set_entry(1, fg.rgb, fg.alpha);
    }

    // Strips.
    long rows_per_strip = f.target / (static_cast<long>(f.spp) * width);
    if (rows_per_strip < 1) rows_per_strip = 1;
    long strip_count = 1;
    if (rows_per_strip >= height) {
        rows_per_strip = height;
    } else {
        strip_count = (height + rows_per_strip - 1) / rows_per_strip;
    }
    // Each row starts on a fresh byte, so a partly used last byte is counted whole: 10 bilevel
    // pixels take (10 + 7) / 8 = 2 bytes.
    const size_t bytes_per_row = ((static_cast<size_t>(width) + f.pixels_per_byte - 1) / f.pixels_per_byte) * f.spp;
    std::vector<unsigned long> strip_bytes(static_cast<size_t>(strip_count)), strip_offsets(strip_bytes.size());
    unsigned long long total = 0;
    for (long s = 0; s < strip_count; s++) {
        const long rows = s == strip_count - 1 && height % rows_per_strip ? height % rows_per_strip : rows_per_strip;
        strip_bytes[s] = static_cast<unsigned long>(rows * bytes_per_row);
        // These sizes and offsets are for uncompressed data. They are final for standard output,
        // but in file mode the write loop replaces them.
        strip_offsets[s] = static_cast<unsigned long>(8 + total);
        total += strip_bytes[s];
    }

    if (symbol->debug & 1) {
        std::printf(
            "TIFF (%dx%d) Strip Count %ld, Rows Per Strip %ld, Pixels Per Sample %d, Samples Per Pixel %d, PMI %d\n",
            width, height, strip_count, rows_per_strip, f.pixels_per_byte, f.spp, f.pmi);
    }

    unsigned long long dir_offset = 8 + total;
    // A TIFF directory must begin on an even offset. The padding byte written after the strips has
    // to match this step.
    if (dir_offset & 1) dir_offset++;
    // TIFF offsets are 32 bits wide, so the size is checked before the output is opened.
    if (dir_offset > 0xFFFF0000ULL) {
        std::strcpy(symbol->errtxt, "670: Output file size too big");
        return VORN_ERROR_MEMORY;
    }

    const bool to_stdout = symbol->output_options & VORN_BARCODE_MEMORY;
    const int compression = to_stdout ? 1 : 5;
    std::FILE *out = to_stdout ? stdout : std::fopen(symbol->outfile, "wb+");
    if (!out) {
        std::strcpy(symbol->errtxt, "672: Can't open output file");
        return VORN_ERROR_FILE_ACCESS;
    }
    auto finish = [&]() {
        if (to_stdout) {
            std::fflush(out);
        } else {
            std::fclose(out);
        }
    };

    std::vector<unsigned char> header;
    header.push_back('I');
    header.push_back('I');
    put16(header, 42);
    // Already correct for standard output; in file mode it only holds the place until the strips
    // are written.
    put32(header, static_cast<unsigned long>(dir_offset));
    std::fwrite(header.data(), 1, header.size(), out);

    tif_lzw::encoder lzw;
    if (compression == 5) {
        try {
            lzw.table.resize(tif_lzw::kHashSize);
        } catch (const std::bad_alloc &) {
            finish();
            std::strcpy(symbol->errtxt, "673: Failed to malloc LZW hash table");
            return VORN_ERROR_MEMORY;
        }
    }

    std::vector<unsigned char> strip(static_cast<size_t>(rows_per_strip) * bytes_per_row + 1), packed;
    unsigned long position = 8;
    int row = 0;
    for (long s = 0; s < strip_count; s++) {
        // Must be read before compression overwrites strip_bytes[s] with the packed size.
        const size_t rows = strip_bytes[s] / (bytes_per_row ? bytes_per_row : 1);
        // The 1-bit and 4-bit cases OR pixels into the buffer, so bits left from the previous
        // strip would show through. It also zeroes the padding at row ends.
        std::fill(strip.begin(), strip.end(), 0);
        // `row` runs on across strips, while `r` restarts at the top of the strip buffer.
        for (size_t r = 0; r < rows; r++, row++) {
            const unsigned char *src = pixelbuf + static_cast<size_t>(row) * width;
            unsigned char *dst = strip.data() + r * bytes_per_row;
            for (int x = 0; x < width; x++) {
                const unsigned char value = map[src[x]];
                switch (f.spp == 1 ? f.bits : 8) {
                    // The leftmost pixel is the highest bit: x = 10 lands in byte 1, shifted left
                    // by 5.
                    case 1: dst[x >> 3] |= static_cast<unsigned char>((value & 1) << (7 - (x & 7))); break;
                    // Even pixels take the high half of the byte and odd ones the low half.
                    case 4: dst[x >> 1] |= static_cast<unsigned char>((value & 0xF) << ((x & 1) ? 0 : 4)); break;
                    default:
                        if (f.spp == 1) {
                            dst[x] = value;
                        } else if (f.spp == 2) {
                            // Palette with alpha: the sample is the index itself, followed by that
                            // entry's alpha.
                            dst[2 * x] = value;
                            dst[2 * x + 1] = cmyk ? entries[value][4] : entries[value][3];
                        } else {
                            std::memcpy(dst + static_cast<size_t>(x) * f.spp, entries[value],
                                        static_cast<size_t>(f.spp));
                        }
                        break;
                }
            }
        }
        strip_offsets[s] = position;
        if (compression == 5) {
            packed.clear();
            lzw.compress(strip.data(), strip_bytes[s], packed);
            std::fwrite(packed.data(), 1, packed.size(), out);
            strip_bytes[s] = static_cast<unsigned long>(packed.size());
        } else {
            std::fwrite(strip.data(), 1, strip_bytes[s], out);
        }
        position += strip_bytes[s];
    }
    if (position & 1) {
        std::fputc(0, out);
        position++;
    }
    if (compression == 5) {
        dir_offset = position;
        // Byte 4 of the header holds the directory offset. The second seek returns to the end of
        // the strips, where the directory is appended.
        std::fseek(out, 4, SEEK_SET);
        header.clear();
        put32(header, static_cast<unsigned long>(dir_offset));
        std::fwrite(header.data(), 1, 4, out);
        std::fseek(out, static_cast<long>(dir_offset), SEEK_SET);
    }

    // Directory, then the values that do not fit in their entries.
    const bool bilevel = f.pmi == 0 || f.pmi == 1;
    // Ten entries are always written; the rest follow the same conditions as the entry calls
    // below. A mismatch would shift every offset computed from here on.
    int count = 10 + (bilevel ? 0 : 1) + (f.spp > 1 ? 1 : 0) + (f.colour_map ? 1 : 0) + (f.alpha ? 1 : 0);
    // The directory takes 2 bytes of count, 12 per entry and 4 for the next-directory link. The
    // blocks after it are laid out in the order they are written below. With RGBA, one strip and
    // dir_offset 1000, there are 13 entries, so the bit depths start at 1162, the resolutions at
    // 1170 and 1178, and the file ends at 1186.
    unsigned long extra = static_cast<unsigned long>(dir_offset) + 2 + 12 * count + 4;
    const unsigned long bits_offset = extra;
    if (f.spp > 2) extra += 2 * f.spp;
    const unsigned long offsets_offset = extra;
    if (strip_count > 1) extra += 4 * strip_count;
    const unsigned long counts_offset = extra;
    if (strip_count > 1) extra += 4 * strip_count;
    const unsigned long xres_offset = extra;
    const unsigned long yres_offset = extra + 8;
    extra += 16;
    const unsigned long map_offset = extra;
    if (f.colour_map) extra += 6 * f.colour_map;

    std::vector<unsigned char> dir;
    put16(dir, static_cast<unsigned>(count));
    const int size_type = width > 0xFFFF || height > 0xFFFF ? kLong : kShort;
    // TIFF wants entries in ascending tag order, so a new tag must be inserted at its sorted place
    // and added to `count`.
    entry(dir, 256, size_type, 1, static_cast<unsigned long>(width));
    entry(dir, 257, size_type, 1, static_cast<unsigned long>(height));
    if (!bilevel) {
        // Up to two shorts fit in the four value bytes, so they are stored inline: two 8-bit
        // samples give 0x00080008.
        if (f.spp <= 2) {
            const unsigned long both =
                static_cast<unsigned long>(f.bits) | (f.spp == 2 ? static_cast<unsigned long>(f.bits) << 16 : 0);
            put16(dir, 258);
            put16(dir, kShort);
            put32(dir, static_cast<unsigned long>(f.spp));
            put32(dir, both);
        } else {
            entry(dir, 258, kShort, static_cast<unsigned long>(f.spp), bits_offset);
        }
    }
    entry(dir, 259, kShort, 1, static_cast<unsigned long>(compression));
    entry(dir, 262, kShort, 1, static_cast<unsigned long>(f.pmi));
    // A single offset fits in the entry itself; with more strips the entry points to the table
    // instead. The byte counts work the same way.
    entry(dir, 273, kLong, static_cast<unsigned long>(strip_count),
          strip_count == 1 ? strip_offsets[0] : offsets_offset);
    if (f.spp > 1) entry(dir, 277, kShort, 1, static_cast<unsigned long>(f.spp));
    entry(dir, 278, kLong, 1, static_cast<unsigned long>(rows_per_strip));
    entry(dir, 279, kLong, static_cast<unsigned long>(strip_count), strip_count == 1 ? strip_bytes[0] : counts_offset);
    entry(dir, 282, kRational, 1, xres_offset);
    entry(dir, 283, kRational, 1, yres_offset);
    // Unit 2 is the inch, matching the dpi figures.
    entry(dir, 296, kShort, 1, 2);
    if (f.colour_map) entry(dir, 320, kShort, 3UL * f.colour_map, map_offset);
    if (f.alpha) entry(dir, 338, kShort, 1, 1);
    // A zero link marks this as the last directory.
    put32(dir, 0);

    if (f.spp > 2) {
        for (int i = 0; i < f.spp; i++) put16(dir, static_cast<unsigned>(f.bits));
    }
    if (strip_count > 1) {
        for (unsigned long o : strip_offsets) put32(dir, o);
        for (unsigned long b : strip_bytes) put32(dir, b);
    }
    // Resolution as a rational in hundredths, so that a fractional dpi survives.
    const bool dpi = symbol->dpi > 0.0f;
    // 72.5 dpi becomes 7250 / 100. The cap keeps the numerator at 100,000,000 or less, within 32
    // bits. Without a dpi, 72 / 1 is written.
    const unsigned long res = dpi ? static_cast<unsigned long>(std::lround(std::min(symbol->dpi, 1e6f) * 100.0)) : 72;
    for (int i = 0; i < 2; i++) {
        put32(dir, res);
        put32(dir, dpi ? 100 : 1);
    }
    if (f.colour_map) {
        // TIFF colour maps hold all reds, then all greens, then all blues, as 16-bit values.
        // Multiplying by 257 stretches 255 to exactly 65535. Slots past the entries in use are
        // filled with zero to keep the declared size.
        for (int component = 0; component < 3; component++) {
            for (int i = 0; i < f.colour_map; i++) {
                put16(dir, i < entry_count && !cmyk ? entries[i][component] * 257u : 0u);
            }
        }
    }
    std::fwrite(dir.data(), 1, dir.size(), out);

    if (!to_stdout) {
        const long length = std::ftell(out);
        std::fclose(out);
        // `extra` has grown to the planned end of the file, so any other final position means the
        // output does not match the layout.
        if (length < 0 || static_cast<unsigned long>(length) != extra) {
            std::strcpy(symbol->errtxt, "674: Failed to write all output");
            return VORN_ERROR_FILE_WRITE;
        }
        return 0;
    }
    std::fflush(out);
    return 0;
}
