// Renderers and the layout helpers they share.
#ifndef VORN_OUTPUT_H
#define VORN_OUTPUT_H

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vorn.h"

// File types passed to the renderers. 0 keeps the output in the record.
#define OUT_BUFFER 0
#define OUT_SVG_FILE 10
#define OUT_EPS_FILE 20
#define OUT_EMF_FILE 30
#define OUT_PNG_FILE 100
#define OUT_BMP_FILE 120
#define OUT_GIF_FILE 140
#define OUT_PCX_FILE 160
#define OUT_TIF_FILE 200

// Layout helpers shared by the raster and vector renderers; all measures in modules.
int output_check_colour_options(vorn_symbol *symbol);
void output_set_whitespace_offsets(const vorn_symbol *symbol, int *xoffset, int *yoffset, int *roffset, int *boffset);
// The quiet zone above and below the drawing, in modules (0 when negative, and held within int range).
int output_whitespace_height(const vorn_symbol *symbol);
// Returns the EAN/UPC kind: 0 none, 2/5 stand-alone add-on, 6 UPC-E, 8 EAN-8, 12 UPC-A, 13 EAN-13.
// `addon` receives up to 5 characters and a NUL (6 bytes).
int output_process_upcean(const vorn_symbol *symbol, int *main_width, int *comp_offset, unsigned char addon[6],
                          int *addon_gap);
float output_large_bar_height(const vorn_symbol *symbol);
// Parts need room for 7 characters and a NUL.
void output_upcean_split_text(int upceanflag, const unsigned char text[], unsigned char textpart1[],
                              unsigned char textpart2[], unsigned char textpart3[], unsigned char textpart4[]);

// Raster renderer. Pixel buffers hold one colour code per pixel ('0', '1' or an Ultracode letter).
int plot_raster(vorn_symbol *symbol, int rotate_angle, int file_type);
int save_raster_image_to_file(vorn_symbol *symbol, int image_height, int image_width, unsigned char *pixelbuf,
                              int rotate_angle, int file_type);
int buffer_plot(vorn_symbol *symbol, const unsigned char *pixelbuf);
void draw_string(unsigned char *pixbuf, const unsigned char input_string[], int xposn, int yposn, int textflags,
                 int image_width, int image_height, int si);

// Raster file writers; the pixel buffer is bitmap_width x bitmap_height codes.
int bmp_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf);
int pcx_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf);
int gif_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf);
int tif_pixel_plot(vorn_symbol *symbol, const unsigned char *pixelbuf);

// GIF LZW output: packs a code of `width` bits into the image data sub-blocks.
struct gif_state;
int AddCodeToBuffer(gif_state *state, int code, int width);

// Vector renderer.
int plot_vector(vorn_symbol *symbol, int rotate_angle, int file_type);
// Appends a string element after `*last_string` (or as the list head) and updates `*last_string`.
// Nothing is added when an allocation fails.
void vector_plot_add_string(vorn_symbol *symbol, const unsigned char *text, int align, vorn_vector_string **last_string,
                            float x, float y, float fsize, float width);
// Frees the record's vector description and sets `vector` to null.
void vector_free(vorn_symbol *symbol);

// Vector file writers.
int svg_plot(vorn_symbol *symbol);
int ps_plot(vorn_symbol *symbol);
int emf_plot(vorn_symbol *symbol, int rotate_angle);

// Text documents (SVG, EPS). Numbers are written with std::to_chars, which always uses a full stop as
// decimal separator and never consults the locale, so the caller's locale is neither read nor changed.
struct text_doc {
    char *data = nullptr;  // bytes [0, size) are the document, [size, capacity) room to grow into
    size_t size = 0;
    size_t capacity = 0;
    std::string owned;   // the storage when the document is not written in place
    bool finite = true;  // cleared when a number to be written is infinite or not a number

    text_doc() = default;
    text_doc(const text_doc &) = delete;
    text_doc &operator=(const text_doc &) = delete;

    // At least n writable bytes at the end of the document.
    char *room(size_t n) {
        if (size + n > capacity) grow(size + n);
        return data + size;
    }
    void grow(size_t needed);
    bool in_place() const { return data && data != owned.data(); }
    std::string_view text() const { return {data, size}; }
};

// Two digits at a time, as printf-free integer writers do.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354"
    "5556575859606162636465666768697071727374757677787980818283848586878889909192939495969798"
    "99";

// The two digits of v (below 100) at p.
inline void write_two_digits(char *p, unsigned v) { std::memcpy(p, kDigitPairs + 2 * v, 2); }

// The decimal digits of v at p (as many bytes as it has digits, at most 20); returns the end.
inline char *write_digits(char *p, unsigned long long v) {
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 100) {
        write_two_digits(p, static_cast<unsigned>(v));
        return p + 2;
    }
    if (v < 10000) {  // most coordinates of a drawing
        const auto high = static_cast<unsigned>(v / 100), low = static_cast<unsigned>(v % 100);
        if (high < 10) {
            *p++ = static_cast<char>('0' + high);
        } else {
            write_two_digits(p, high);
            p += 2;
        }
        write_two_digits(p, low);
        return p + 2;
    }
    int length = 5;
    for (unsigned long long rest = v / 100000; rest; rest /= 10) length++;
    char *const end = p + length;
    char *q = end;
    for (; v >= 100; v /= 100) write_two_digits(q -= 2, static_cast<unsigned>(v % 100));
    if (v >= 10) {
        write_two_digits(q - 2, static_cast<unsigned>(v));
    } else {
        q[-1] = static_cast<char>('0' + v);
    }
    return end;
}

// A number printed with a fixed count of decimals, as C's "%.2f" prints it.
struct fixed_number {
    double value;
    int decimals;
};
inline fixed_number f1(double v) { return {v, 1}; }
inline fixed_number f2(double v) { return {v, 2}; }
inline fixed_number f3(double v) { return {v, 3}; }

inline void doc_put(text_doc &doc, std::string_view s) {
    std::memcpy(doc.room(s.size()), s.data(), s.size());
    doc.size += s.size();
}
// A literal's length is known here, so its copy compiles to a few moves.
template <size_t N>
void doc_put(text_doc &doc, const char (&s)[N]) {
    std::memcpy(doc.room(N - 1), s, N - 1);
    doc.size += N - 1;
}
inline void doc_put(text_doc &doc, char c) {
    *doc.room(1) = c;
    doc.size++;
}
inline void doc_put(text_doc &doc, int v) {
    char *p = doc.room(12);
    doc.size = static_cast<size_t>(std::to_chars(p, p + 12, v).ptr - doc.data);
}
void doc_put(text_doc &doc, fixed_number n);

// Appends each part in turn: strings, characters, ints and fixed_numbers.
template <class... Parts>
void doc_add(text_doc &doc, const Parts &...parts) {
    (doc_put(doc, parts), ...);
}

// A drawing size rounded up to a whole number, held within int range (sizes from a huge `scale`).
inline int whole_size(float size) {
    if (!(size > 0.0f)) return 0;
    if (size >= 2147483520.0f) return 2147483520;
    return static_cast<int>(std::ceil(size));
}

// The messages of a document format, each with its three-digit number.
struct document_messages {
    const char *open_failed;   // 10: `outfile` cannot be opened
    const char *no_memory;     // 11
    const char *too_large;     // 12: a coordinate beyond what a float holds
    const char *too_long;      // 5: longer than `rendered_text` in memory mode
    const char *write_failed;  // 12
};

// Builds a text document from the record's vector description and delivers it: in memory mode written in
// place into `rendered_text` (left empty on failure), otherwise to `outfile`.
int write_document(vorn_symbol *symbol, void (*build)(const vorn_symbol *, text_doc &), const document_messages &m);

#endif
