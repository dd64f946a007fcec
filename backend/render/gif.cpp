// GIF writer: one image with a global colour table, LZW-compressed into data sub-blocks.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/common.h"
#include "render/output.h"

// Compression state: output bytes (starting with the minimum code size), the sub-block being filled
// and the dictionary as first-child / next-sibling trees over the pixel values.
struct gif_state {
    std::vector<unsigned char> out;
    size_t length_pos = 0;  // length byte of the sub-block being filled
    int free_bits = 8;      // free bits in the last byte; 8 when a new byte is due
    int clear_code = 0;
    // Next dictionary code to assign. The two codes just below the first free one are taken by the
    // clear code and the end code.
    int free_code = 0;
    int code_bits = 0;
    unsigned char suffix[4096] = {};
    unsigned short sibling[4096] = {};
    // Zero ends a list here and in sibling. That works because code 0 is a plain pixel value,
    // while added codes start at clear_code + 2.
    unsigned short child[4096] = {};
};

// Packs a code least significant bit first, opening a new sub-block after 255 data bytes. The output
// grows as needed, so this never fails.
int AddCodeToBuffer(gif_state *state, int code, int width) {
    while (width > 0) {
        if (state->free_bits == 8) {
            // The limit is tested when a new byte is due, so a sub-block of exactly 255 bytes
            // stays open until more bits arrive, and a newly opened one gets its first data byte
            // at once.
            if (state->out.size() - state->length_pos - 1 == 255) {
                state->out[state->length_pos] = 255;
                state->length_pos = state->out.size();
                state->out.push_back(0);
            }
            state->out.push_back(0);
        }
        const int used = 8 - state->free_bits;
        const int n = width < state->free_bits ? width : state->free_bits;
        // With 5 free bits, the 9-bit code 257 puts its low five bits (1) above the three used
        // ones, adding 8 to the byte. The rest, 257 >> 5 = 8, fills the low four bits of the next
        // byte.
        state->out.back() |= static_cast<unsigned char>((code & ((1 << n) - 1)) << used);
        code >>= n;
        width -= n;
        state->free_bits -= n;
        if (state->free_bits == 0) state->free_bits = 8;
    }
    return 0;
}

namespace {

int hex_pair(const char *s) { return 16 * ctoi(s[0]) + ctoi(s[1]); }

struct gif_palette {
    // Ten entries are enough: code_colour accepts '0', '1' and eight Ultracode letters, and
    // build_palette adds at most one entry per code.
    unsigned char rgb[10][3] = {};
    int count = 0;
    int index_of_code[256];  // -1 until the code is met
    int background = -1, foreground = -1;
    int screen_background = 0;
};

// The colours of '0' and '1' are read from the record's hex strings as pairs at offsets 0, 2 and
// 4, so these strings need at least six digits. Returns false for an unknown code.
bool code_colour(const vorn_symbol *symbol, unsigned char code, unsigned char rgb[3]) {
    if (code == '0' || code == '1') {
        const char *colour = code == '0' ? symbol->bgcolour : symbol->fgcolour;
        for (int i = 0; i < 3; i++) rgb[i] = static_cast<unsigned char>(hex_pair(colour + 2 * i));
        return true;
    }
    // Entry 0 is skipped. The matching index doubles as the colour number passed to the colour_to_
    // functions.
    for (int i = 1; i <= 8; i++) {
        if (code == static_cast<unsigned char>(ultra_colour[i])) {
            rgb[0] = static_cast<unsigned char>(colour_to_red(i));
            rgb[1] = static_cast<unsigned char>(colour_to_green(i));
            rgb[2] = static_cast<unsigned char>(colour_to_blue(i));
            return true;
        }
    }
    return false;
}

// Gives every pixel code met a table entry, sharing entries of equal colour.
bool build_palette(const vorn_symbol *symbol, const unsigned char *pixels, size_t total, gif_palette &pal) {
    for (int &i : pal.index_of_code) i = -1;
    bool screen_background_set = false;
    for (size_t i = 0; i < total; i++) {
        const unsigned char code = pixels[i];
        // A code is resolved the first time it is met; later pixels with it cost one table lookup.
        if (pal.index_of_code[code] >= 0) continue;
        unsigned char rgb[3];
        if (!code_colour(symbol, code, rgb)) return false;
        int entry = -1;
        for (int e = 0; e < pal.count; e++) {
            if (std::memcmp(pal.rgb[e], rgb, 3) == 0) entry = e;
        }
        if (entry < 0) {
            entry = pal.count++;
            std::memcpy(pal.rgb[entry], rgb, 3);
            if (code == '0') pal.background = entry;
            if (code == '1') pal.foreground = entry;
        }
        pal.index_of_code[code] = entry;
        // The first '0' or 'W' pixel decides the screen background. With neither in the image it
        // stays at entry 0.
        if (!screen_background_set && (code == '0' || code == 'W')) {
            pal.screen_background = entry;
            screen_background_set = true;
        }
    }
    return true;
}

// A six-digit colour has no alpha part and counts as opaque. The length test keeps both reads
// within the string and its NUL.
bool alpha_is_zero(const char *colour) { return std::strlen(colour) > 6 && colour[6] == '0' && colour[7] == '0'; }

// For a minimum code size of 2, code 4 clears, 5 ends the data, 6 is the first free code and codes
// start 3 bits wide. Clearing child is enough, because a code's suffix and sibling are written
// before it is linked in.
void reset_dictionary(gif_state &state, int min_code_size) {
    state.clear_code = 1 << min_code_size;
    state.free_code = state.clear_code + 2;
    state.code_bits = min_code_size + 1;
    std::memset(state.child, 0, sizeof(state.child));
}

// Needs at least one pixel. prefix is the code of the longest known string ending at the current
// pixel; it is written once the next pixel no longer extends it, and that longer string becomes a
// new entry.
void compress(gif_state &state, const unsigned char *pixels, size_t total, const int index_of_code[256],
              int min_code_size) {
    reset_dictionary(state, min_code_size);
    AddCodeToBuffer(&state, state.clear_code, state.code_bits);
    int prefix = index_of_code[pixels[0]];
    for (size_t i = 1; i < total; i++) {
        const int p = index_of_code[pixels[i]];
        int c = state.child[prefix];
        while (c && state.suffix[c] != p) c = state.sibling[c];
        if (c) {
            prefix = c;
            continue;
        }
        AddCodeToBuffer(&state, prefix, state.code_bits);
        const int n = state.free_code;
        state.suffix[n] = static_cast<unsigned char>(p);
        state.child[n] = 0;
        state.sibling[n] = state.child[prefix];
        state.child[prefix] = static_cast<unsigned short>(n);
        // With a minimum size of 2, the width goes from 3 to 4 bits when code 8 is added, the
        // first code that does not fit in 3 bits.
        if (n == (1 << state.code_bits)) state.code_bits++;
        state.free_code = n + 1;
        // Restarting here makes 4094 the highest code added, which keeps the table indexes in
        // bounds and the width at 12 bits or less. The clear code must go out at the old width,
        // before the reset.
        if (state.free_code == 0xFFF) {
            AddCodeToBuffer(&state, state.clear_code, state.code_bits);
            reset_dictionary(state, min_code_size);
        }
        prefix = p;
    }
    // The last matched string is still pending when the pixels run out. A one-pixel image skips
    // the loop and gets its single index here.
    AddCodeToBuffer(&state, prefix, state.code_bits);
    AddCodeToBuffer(&state, state.clear_code + 1, state.code_bits);
}

}  // namespace

int gif_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf) {
    const int width = symbol->bitmap_width, height = symbol->bitmap_height;
    const size_t total = static_cast<size_t>(width) * height;
    // compress reads the first pixel unconditionally, so an empty image has to be turned away.
    if (total == 0) return VORN_ERROR_INVALID_DATA;
    // The screen descriptor holds 16-bit sizes; a larger image cannot be written truthfully.
    if (width > 0xFFFF || height > 0xFFFF) {
        std::strcpy(symbol->errtxt, "612: Image too large for GIF");
        return VORN_ERROR_FILE_WRITE;
    }

    // Built before the file is opened, so an unknown pixel code does not create or truncate the
    // output file.
    gif_palette pal;
    if (!build_palette(symbol, pixelbuf, total, pal)) {
        std::strcpy(symbol->errtxt, "611: unknown pixel colour");
        return VORN_ERROR_INVALID_DATA;
    }
    // Smallest table size exponent that holds the colours, at least 1: three colours give 2 bits,
    // ten give 4.
    int bits = 1;
    while ((1 << bits) < pal.count) bits++;
    int transparent = -1;
    // One index can be transparent, and the background takes precedence over the foreground.
    if (alpha_is_zero(symbol->bgcolour)) {
        transparent = pal.background;
    } else if (alpha_is_zero(symbol->fgcolour)) {
        transparent = pal.foreground;
    }

    const bool to_stdout = symbol->output_options & VORN_BARCODE_MEMORY;
    std::FILE *out = to_stdout ? stdout : std::fopen(symbol->outfile, "wb");
    if (!out) {
        std::strcpy(symbol->errtxt, "611: Can't open output file");
        return VORN_ERROR_FILE_ACCESS;
    }

    std::vector<unsigned char> head;
    // The transparency extension belongs to the 89a format, so the newer signature is used just
    // when it is written.
    const char *signature = transparent >= 0 ? "GIF89a" : "GIF87a";
    head.insert(head.end(), signature, signature + 6);
    auto put16 = [&](int v) {
        head.push_back(static_cast<unsigned char>(v & 0xFF));
        head.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    // The low three bits store the table size as an exponent less one: 4 bits give 0xF3 and a
    // table of 16 entries.
    head.push_back(static_cast<unsigned char>(0xF0 | (bits - 1)));
    head.push_back(static_cast<unsigned char>(pal.screen_background));
    head.push_back(0);
    // The table must have exactly as many entries as the descriptor announces, so unused ones are
    // filled with black.
    for (int e = 0; e < (1 << bits); e++) {
        for (int i = 0; i < 3; i++) head.push_back(e < pal.count ? pal.rgb[e][i] : 0);
    }
    if (transparent >= 0) {
        const unsigned char extension[] = {0x21, 0xF9, 0x04, 0x01, 0, 0, static_cast<unsigned char>(transparent), 0};
        head.insert(head.end(), extension, extension + sizeof(extension));
    }
    head.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    head.push_back(0);
    std::fwrite(head.data(), 1, head.size(), out);

    auto state = std::make_unique<gif_state>();
    // GIF requires a minimum code size of 2 even for a two-colour image.
    const int min_code_size = bits == 1 ? 2 : bits;
    state->out.reserve(total / 4 + 16);
    state->out.push_back(static_cast<unsigned char>(min_code_size));
    // Index 0 holds the code size; the byte pushed next is the first sub-block's length, filled in
    // later.
    state->length_pos = 1;
    state->out.push_back(0);
    compress(*state, pixelbuf, total, pal.index_of_code, min_code_size);
    // AddCodeToBuffer sets a length when it opens the following sub-block, so the last one has to
    // be set here.
    const size_t last_count = state->out.size() - state->length_pos - 1;
    state->out[state->length_pos] = static_cast<unsigned char>(last_count);
    if (last_count) state->out.push_back(0);  // an empty last sub-block already ends the data
    state->out.push_back(0x3B);
    std::fwrite(state->out.data(), 1, state->out.size(), out);

    if (to_stdout) {
        std::fflush(out);
    } else {
        std::fclose(out);
    }
    return 0;
}
