// BMP writer: 1-bit (two colours) or 4-bit (Ultracode) uncompressed bitmap, assembled in memory.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "render/output.h"

namespace {

// Turns a finished pixel buffer of one byte per pixel into a complete BMP image in memory, then
// writes it in one go to a file or to stdout. The little-endian put helpers fill the headers, the
// palette follows, and the pixel loop packs colour indices into rows. Index 0 is the background
// throughout, so the zero-filled buffer starts as a blank image.
void put16(unsigned char *p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char *p, unsigned long v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

int hex_pair(const char *s) { return 16 * ctoi(s[0]) + ctoi(s[1]); }

// BMP palettes store blue first, then green and red, with a reserved zero byte last.
void palette_entry(unsigned char *p, int red, int green, int blue) {
    p[0] = static_cast<unsigned char>(blue);
    p[1] = static_cast<unsigned char>(green);
    p[2] = static_cast<unsigned char>(red);
    p[3] = 0;
}

// 4-bit index of an Ultracode colour letter; "0", "1" and anything else are the background.
unsigned char ultra_index(unsigned char code) {
    // Starts at 1 because index 0 is already the fallback for the background.
    for (int i = 1; i <= 8; i++) {
        if (code == static_cast<unsigned char>(ultra_colour[i])) return static_cast<unsigned char>(i);
    }
    return 0;
}

}  // namespace

int bmp_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf) {
    const int width = symbol->bitmap_width, height = symbol->bitmap_height;
    const bool ultra = symbol->symbology == VORN_ULTRA;
    const int bits = ultra ? 4 : 1;
    // Headers take 14 + 40 bytes and each palette entry 4: 54 + 9 * 4 = 90, or 54 + 2 * 4 = 62.
    const size_t data_offset = ultra ? 90 : 62;
    // BMP rows are padded to whole 4-byte units: 33 pixels at 1 bit give (33 + 31) / 32 = 2 units,
    // 8 bytes.
    const size_t row_size = ((static_cast<size_t>(bits) * width + 31) / 32) * 4;
    const size_t data_size = row_size * height;
    const size_t file_size = data_offset + data_size;

    std::vector<unsigned char> file;
    try {
        // The zero fill matters: header fields not set below stay 0, and the pixel loop only ORs
        // bits in.
        file.assign(file_size, 0);
    } catch (const std::bad_alloc &) {
        std::strcpy(symbol->errtxt, "602: Out of memory");
        return VORN_ERROR_MEMORY;
    }
    unsigned char *p = file.data();
    p[0] = 'B', p[1] = 'M';
    put32(p + 2, file_size);
    put32(p + 10, data_offset);
    put32(p + 14, 40);
    put32(p + 18, static_cast<unsigned long>(width));
    put32(p + 22, static_cast<unsigned long>(height));
    put16(p + 26, 1);
    put16(p + 28, static_cast<unsigned>(bits));
    if (symbol->dpi > 0.0f) {
        // BMP wants pixels per metre, so 300 dpi becomes 11811; the cap keeps the result within 32
        // bits.
        const auto per_metre = static_cast<unsigned long>(std::lround(std::min(symbol->dpi, 1e6f) / 0.0254));
        put32(p + 38, per_metre);
        put32(p + 42, per_metre);
    }
    const unsigned colours = ultra ? 9 : 2;
    put32(p + 46, colours);
    put32(p + 50, colours);

    unsigned char *palette = p + 54;
    palette_entry(palette, hex_pair(symbol->bgcolour), hex_pair(symbol->bgcolour + 2), hex_pair(symbol->bgcolour + 4));
    if (ultra) {
        for (int i = 1; i <= 8; i++)
            palette_entry(palette + 4 * i, colour_to_red(i), colour_to_green(i), colour_to_blue(i));
    } else {
        palette_entry(palette + 4, hex_pair(symbol->fgcolour), hex_pair(symbol->fgcolour + 2),
                      hex_pair(symbol->fgcolour + 4));
    }

    // Rows bottom-up, leftmost pixel in the most significant bits.
    for (int row = 0; row < height; row++) {
        const unsigned char *src = pixelbuf + static_cast<size_t>(height - 1 - row) * width;
        unsigned char *dst = p + data_offset + static_cast<size_t>(row) * row_size;
        if (ultra) {
            // Two pixels share a byte, the even x in the high half.
            for (int x = 0; x < width; x++)
                dst[x >> 1] |= static_cast<unsigned char>(ultra_index(src[x]) << ((x & 1) ? 0 : 4));
        } else {
            for (int x = 0; x < width; x++) {
                // Pixel 10 sets 0x80 >> 2 = 0x20 in byte 1.
                if (src[x] == '1') dst[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
            }
        }
    }
    // Counts the padded pixel rows only, without headers and palette.
    symbol->bitmap_byte_length = static_cast<unsigned int>(data_size);

    const bool to_stdout = symbol->output_options & VORN_BARCODE_MEMORY;
    std::FILE *out = to_stdout ? stdout : std::fopen(symbol->outfile, "wb");
    if (!out) {
        std::strcpy(symbol->errtxt, "601: Can't open output file");
        return VORN_ERROR_FILE_ACCESS;
    }
    std::fwrite(file.data(), 1, file.size(), out);
    if (to_stdout) {
        // stdout belongs to the whole process, so it is flushed and left open.
        std::fflush(out);
    } else {
        std::fclose(out);
    }
    return 0;
}
