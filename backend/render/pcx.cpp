// PCX writer: 24-bit colour as three run-length encoded 8-bit planes per row.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/common.h"
#include "render/output.h"

namespace {

int hex_pair(const char *s) { return 16 * ctoi(s[0]) + ctoi(s[1]); }

void put16(std::FILE *out, unsigned v) {
    std::fputc(static_cast<int>(v & 0xFF), out);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), out);
}

// Runs of up to 63 equal bytes become a count byte (0xC0 + length) and the value; a single byte below
// 0xC0 stands for itself.
void write_rle(std::vector<unsigned char> &out, const unsigned char *line, int length) {
    int i = 0;
    while (i < length) {
        const unsigned char value = line[i];
        int run = 1;
        while (i + run < length && run < 63 && line[i + run] == value) run++;
        if (run > 1 || value >= 0xC0) out.push_back(static_cast<unsigned char>(0xC0 + run));
        out.push_back(value);
        i += run;
    }
}

}  // namespace

int pcx_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf) {
    const int width = symbol->bitmap_width, height = symbol->bitmap_height;
    const int line_bytes = width + (width & 1);
    // The header holds the last column, the last row and the even line length in 16 bits.
    if (line_bytes > 0xFFFF || height > 0x10000) {
        std::strcpy(symbol->errtxt, "622: Image too large for PCX");
        return VORN_ERROR_FILE_WRITE;
    }

    // Each pixel code's red, green and blue.
    unsigned char colour[256][3];
    for (int code = 0; code < 256; code++) {
        colour[code][0] = static_cast<unsigned char>(hex_pair(symbol->bgcolour));
        colour[code][1] = static_cast<unsigned char>(hex_pair(symbol->bgcolour + 2));
        colour[code][2] = static_cast<unsigned char>(hex_pair(symbol->bgcolour + 4));
    }
    colour[static_cast<unsigned char>('1')][0] = static_cast<unsigned char>(hex_pair(symbol->fgcolour));
    colour[static_cast<unsigned char>('1')][1] = static_cast<unsigned char>(hex_pair(symbol->fgcolour + 2));
    colour[static_cast<unsigned char>('1')][2] = static_cast<unsigned char>(hex_pair(symbol->fgcolour + 4));
    for (int i = 1; i <= 8; i++) {
        const unsigned char letter = static_cast<unsigned char>(ultra_colour[i]);
        colour[letter][0] = static_cast<unsigned char>(colour_to_red(i));
        colour[letter][1] = static_cast<unsigned char>(colour_to_green(i));
        colour[letter][2] = static_cast<unsigned char>(colour_to_blue(i));
    }

    const bool to_stdout = symbol->output_options & VORN_BARCODE_MEMORY;
    std::FILE *out = to_stdout ? stdout : std::fopen(symbol->outfile, "wb");
    if (!out) {
        std::strcpy(symbol->errtxt, "621: Can't open output file");
        return VORN_ERROR_FILE_ACCESS;
    }

    unsigned char header[128] = {};
    header[0] = 10;  // manufacturer
    header[1] = 5;   // version
    header[2] = 1;   // run-length encoding
    header[3] = 8;   // bits per pixel per plane
    std::fwrite(header, 1, 4, out);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(width - 1));
    put16(out, static_cast<unsigned>(height - 1));
    put16(out, 300);
    put16(out, 300);
    std::fwrite(header + 16, 1, 48, out);  // colour map
    std::fputc(0, out);                    // reserved
    std::fputc(3, out);                    // planes
    put16(out, static_cast<unsigned>(line_bytes));
    put16(out, 1);  // palette information
    put16(out, 0);
    put16(out, 0);
    std::fwrite(header + 74, 1, 54, out);  // filler

    // The image data is gathered first and written in one call rather than byte by byte.
    std::vector<unsigned char> line(static_cast<size_t>(line_bytes), 0);
    std::vector<unsigned char> encoded;
    encoded.reserve(static_cast<size_t>(line_bytes) * 3 * static_cast<size_t>(height) / 8 + 64);
    for (int row = 0; row < height; row++) {
        const unsigned char *src = pixelbuf + static_cast<size_t>(row) * width;
        for (int plane = 0; plane < 3; plane++) {
            for (int x = 0; x < width; x++) line[x] = colour[src[x]][plane];
            write_rle(encoded, line.data(), line_bytes);
        }
    }
    std::fwrite(encoded.data(), 1, encoded.size(), out);
    if (to_stdout) {
        std::fflush(out);
    } else {
        std::fclose(out);
    }
    return 0;
}
