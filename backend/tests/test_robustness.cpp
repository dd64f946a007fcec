// Deterministic stress of the whole library: every symbology number with an encoder (and a sample of
// unknown numbers) is fed empty, short, long, random, near-valid, GS1, escaped and malformed UTF-8 input
// under extreme option values; every success is rendered as bitmap, vector, SVG, EPS and TXT at all four
// rotations. After each call the record must keep its invariants: a result code 0 to 12 with a tagged
// message, NUL-terminated text fields and a module matrix that stays inside rows x width.
// Encoders are discovered from the symbology table, so new ones are covered as they are added.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

#if defined(__SANITIZE_ADDRESS__)
// One macro for both compilers: GCC defines __SANITIZE_ADDRESS__, Clang answers through
// __has_feature. That test sits in a nested #if because a preprocessor without __has_feature could
// not parse the call in one combined condition.
#define VORN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ASAN 1
#endif
#endif
#ifdef VORN_ASAN
#include <malloc.h>
#endif

namespace {

// All generators in these tests are seeded from this value, most of them with a multiplier or the
// symbology number mixed in. A failing case thus comes back on the next run, and one symbology's
// inputs do not depend on which others ran before it.
constexpr unsigned kSeed = 20919;
// The longest input the tests treat as possible: one byte more from a file must give error 230. It
// also bounds the search in longest_accepted and sizes the random pools.
constexpr int kMaxInput = 17400;

// ---------------------------------------------------------------------------------------------------
// The settings of one call, printable as a reproducer.

struct options {
    // fresh_record copies each member into the record and describe prints it. A new setting has to
    // be added in both places, or it is either not exercised or absent from the reproducer.
    int option_1 = -1, option_2 = 0, option_3 = 0;
    int input_mode = 0;
    int output_options = 0;
    int eci = 0;
    int height = 0;
    int whitespace = 0;
    int border = 0;
    float scale = 1.0f;
    float dot_size = 0.8f;
    int show_hrt = 1;
    int warn_level = 0;
    std::string fg = "000000", bg = "ffffff";
    std::string primary;
};

// Formats one call so that a failure can be repeated by hand. Only the settings go through the
// fixed buffer, where snprintf cuts an overlong line; primary and data are appended as strings and
// are not limited by its size.
std::string describe(int symbology, const std::string &data, const options &o) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "symbology %d, option_1 %d, option_2 %d, option_3 %d, input_mode %d, output_options 0x%X, eci %d, "
                  "height %d, whitespace %d, border %d, scale %g, dot_size %g, show_hrt %d, warn_level %d, "
                  "fg \"%s\", bg \"%s\", primary ",
                  symbology, o.option_1, o.option_2, o.option_3, o.input_mode, static_cast<unsigned>(o.output_options),
                  o.eci, o.height, o.whitespace, o.border, static_cast<double>(o.scale),
                  static_cast<double>(o.dot_size), o.show_hrt, o.warn_level, o.fg.c_str(), o.bg.c_str());
    return std::string(buf) + printable(o.primary) + ", data " + printable(data);
}

// One record reused for every call: allocating a fresh megabyte-sized record per call dominates the run
// time under the sanitizers. Everything after `rendered_text` is reset to a newly created record's state.
vorn_symbol *fresh_record(int symbology, const options &o) {
    // The pristine record is only ever read, as the template for the reset. It must not be encoded
    // into, since its state would then leak into all later calls.
    static record_ptr pristine(VornBarcode_Create());
    static record_ptr work(VornBarcode_Create());
    // The caller gets a pointer to shared storage: the next fresh_record call wipes it, so two
    // results cannot be held side by side.
    vorn_symbol *s = work.get();
    // This has to precede the copy: memcpy overwrites the pointers in the copied part, and a
    // rendering still reachable only through them would be lost.
    VornBarcode_Clear(s);  // frees the renderings
    constexpr size_t kHead = offsetof(vorn_symbol, symbology);
    std::memcpy(reinterpret_cast<char *>(s) + kHead, reinterpret_cast<const char *>(pristine.get()) + kHead,
                sizeof(vorn_symbol) - kHead);
    // The copy brought over pointers into the pristine record's own colour arrays. They are aimed
    // back at this record's arrays, otherwise the colours written below would not be the ones
    // these pointers show.
    s->fgcolor = s->fgcolour;
    s->bgcolor = s->bgcolour;
    s->symbology = symbology;
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->option_3 = o.option_3;
    s->input_mode = o.input_mode;
    s->output_options = o.output_options;
    s->eci = o.eci;
    s->height = o.height;
    s->whitespace_width = o.whitespace;
    s->border_width = o.border;
    s->scale = o.scale;
    s->dot_size = o.dot_size;
    s->show_hrt = o.show_hrt;
    s->warn_level = o.warn_level;
    // snprintf cuts a string that is too long for its field and still terminates it, so overlong
    // colours and primaries reach the library as the longest text the field can hold.
    std::snprintf(s->fgcolour, sizeof s->fgcolour, "%s", o.fg.c_str());
    std::snprintf(s->bgcolour, sizeof s->bgcolour, "%s", o.bg.c_str());
    std::snprintf(s->primary, sizeof s->primary, "%s", o.primary.c_str());
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Invariants

bool nul_within(const void *field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// "Error NNN: ..." or "Warning NNN: ...".
::testing::AssertionResult tagged(const char *errtxt, const char *prefix) {
    // Expects a terminated message. For "Error 200: Input data NULL" and the prefix "Error ", m
    // below points at "200: Input data NULL".
    const size_t n = std::strlen(prefix);
    if (std::strncmp(errtxt, prefix, n) != 0) {
        return ::testing::AssertionFailure() << "message \"" << errtxt << "\" does not start with \"" << prefix << "\"";
    }
    const char *m = errtxt + n;
    // The && chain stops at the first mismatch, and a NUL is a mismatch, so a message that ends
    // right after its prefix is not read beyond its terminator.
    const bool numbered = m[0] >= '0' && m[0] <= '9' && m[1] >= '0' && m[1] <= '9' && m[2] >= '0' && m[2] <= '9' &&
                          m[3] == ':' && m[4] == ' ';
    if (!numbered) return ::testing::AssertionFailure() << "message \"" << errtxt << "\" has no number";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult message_matches(const vorn_symbol *s, int result) {
    // Termination is checked first because tagged measures and prints the message as a C string.
    if (!nul_within(s->errtxt, sizeof s->errtxt)) return ::testing::AssertionFailure() << "errtxt not terminated";
    if (result < 0 || result > 12) return ::testing::AssertionFailure() << "result " << result << " out of range";
    // Results from VORN_ERROR up need an error tag, those from 1 up to it a warning tag. A result
    // of 0 passes whatever the message holds; run_one separately requires it to be empty after an
    // encode.
    if (result >= VORN_ERROR) return tagged(s->errtxt, "Error ");
    if (result >= 1) return tagged(s->errtxt, "Warning ");
    return ::testing::AssertionSuccess();
}

// Every module outside rows x width is clear (Ultracode stores one byte per module).
::testing::AssertionResult matrix_clean(const vorn_symbol *s) {
    static const unsigned char kZero[VORN_ROW_BYTES] = {};
    // Chooses the layout of a row: one byte per module, or eight modules per byte with the lowest
    // bit as the leftmost column.
    const bool bytes = s->symbology == VORN_ULTRA;
    for (int r = 0; r < VORN_MAX_ROWS; ++r) {
        const unsigned char *row = s->encoded_data[r];
        // For rows below the symbol the limit is column 0, so the entire row has to be clear.
        const int from = r < s->rows ? s->width : 0;  // first column that must be clear
        // Whole bytes from the first one past `from`, then the bits of a partly used byte.
        const int first_byte = bytes ? from : (from + 7) / 8;
        // Quick path that compares whole bytes and then the rest of a partly used one. For width
        // 13, first_byte is 2 and byte 1 is shifted right by 5, leaving columns 13 to 15. When the
        // width is a multiple of 8 there is no partial byte and the shift is skipped.
        if (std::memcmp(row + first_byte, kZero, static_cast<size_t>(VORN_ROW_BYTES - first_byte)) == 0 &&
            (bytes || from % 8 == 0 || (row[from / 8] >> (from % 8)) == 0)) {
            continue;
        }
        // Reached only for a row that failed the quick comparison. It goes module by module to
        // name the first stray one in the failure text.
        for (int c = from; c < (bytes ? VORN_ROW_BYTES : VORN_MAX_WIDTH); ++c) {
            if (bytes ? row[c] != 0 : ((row[c >> 3] >> (c & 7)) & 1)) {
                return ::testing::AssertionFailure()
                       << "module (" << r << ", " << c << ") set outside " << s->rows << " x " << s->width;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The record's fixed fields after any call; `result` decides whether a symbol must be present.
::testing::AssertionResult fields_sound(const vorn_symbol *s, int result) {
    // Leaves the message's tag and the result range alone, so it also fits after rendering, when
    // errtxt may belong to the last output call instead of the encode.
    if (!nul_within(s->errtxt, sizeof s->errtxt)) return ::testing::AssertionFailure() << "errtxt not terminated";
    if (!nul_within(s->text, sizeof s->text)) return ::testing::AssertionFailure() << "text not terminated";
    // These bounds come before matrix_clean, which uses width to compute offsets into a row.
    if (s->rows < 0 || s->rows > VORN_MAX_ROWS || s->width < 0 || s->width > VORN_MAX_WIDTH) {
        return ::testing::AssertionFailure() << "matrix " << s->rows << " x " << s->width << " out of bounds";
    }
    // After an error no symbol is required, and whatever the matrix holds is not inspected.
    if (result >= VORN_ERROR) return ::testing::AssertionSuccess();
    if (s->rows < 1 || s->width < 1) {
        return ::testing::AssertionFailure() << "success without a symbol (" << s->rows << " x " << s->width << ")";
    }
    // With one byte per module the width must also fit the row's byte count. Without this check
    // the length VORN_ROW_BYTES - first_byte in matrix_clean could turn negative and become huge
    // as a size_t.
    if (s->symbology == VORN_ULTRA && s->width > VORN_ROW_BYTES) {
        return ::testing::AssertionFailure() << "Ultracode width " << s->width;
    }
    return matrix_clean(s);
}

::testing::AssertionResult record_sound(const vorn_symbol *s, int result) {
    // To be called straight after the encode, while errtxt still holds that call's message. The
    // message is judged first, then the fields.
    auto m = message_matches(s, result);
    if (!m) return m;
    return fields_sound(s, result);
}

// Reads the last byte of a heap block so that the sanitizer catches a short allocation; under ASan the
// block's exact size is known and compared as well.
::testing::AssertionResult block_holds(const unsigned char *p, size_t bytes) {
    if (!p) return ::testing::AssertionFailure() << "null block";
    // bytes must be at least 1, which holds for the callers because bitmap_sound rejects empty
    // dimensions first. The volatile target keeps the compiler from dropping a read whose value is
    // not used.
    volatile unsigned char last = p[bytes - 1];
    (void)last;
#ifdef VORN_ASAN
    // Under the sanitizer this returns the requested size, so equality can be demanded. An
    // ordinary allocator may report a rounded-up size, hence the condition around this block.
    const size_t usable = malloc_usable_size(const_cast<unsigned char *>(p));
    if (usable != bytes) return ::testing::AssertionFailure() << "block of " << usable << " bytes, expected " << bytes;
#endif
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult bitmap_sound(const vorn_symbol *s) {
    if (s->bitmap_width <= 0 || s->bitmap_height <= 0) {
        return ::testing::AssertionFailure() << "bitmap " << s->bitmap_width << " x " << s->bitmap_height;
    }
    // Both factors are widened before multiplying, so the product of two large int dimensions does
    // not overflow. They are known to be positive here, so the casts cannot wrap.
    const size_t pixels = static_cast<size_t>(s->bitmap_width) * static_cast<size_t>(s->bitmap_height);
    // The intermediate form has one byte per pixel, the normal one three. A 100 x 50 bitmap is
    // therefore a block of 5000 or 15000 bytes.
    const size_t depth = (s->output_options & VORN_OUT_BUFFER_INTERMEDIATE) ? 1 : 3;
    auto b = block_holds(s->bitmap, pixels * depth);
    if (!b) return b << " (bitmap " << s->bitmap_width << " x " << s->bitmap_height << ")";
    // The alpha map is optional and has one byte per pixel in either form.
    if (s->alphamap) return block_holds(s->alphamap, pixels);
    return ::testing::AssertionSuccess();
}

bool finite_all(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

::testing::AssertionResult vector_sound(const vorn_symbol *s) {
    const vorn_vector *v = s->vector;
    if (!v) return ::testing::AssertionFailure() << "no vector";
    // Sizes are only meaningful for a usable scale; a scale of 0, below 0 or NaN scales everything with it.
    const bool usable_scale = std::isfinite(s->scale) && s->scale > 0.0f && s->scale < 1.0e6f;
    // Decides whether the numbers are judged at all. Under extreme settings coordinates may be
    // meaningless, but the lists must still end and the strings must still match their lengths, so
    // those checks below do not depend on it.
    const bool geometry = usable_scale && s->height >= 0 && s->height < 1000000 && s->whitespace_width >= 0 &&
                          s->whitespace_width < 1000000 && s->border_width >= 0 && s->border_width < 1000000;
    // The finite test is needed beside the comparisons: NaN <= 0 is false, so a NaN size would
    // otherwise pass.
    if (geometry && (!finite_all({v->width, v->height}) || v->width <= 0 || v->height <= 0)) {
        return ::testing::AssertionFailure() << "vector size " << v->width << " x " << v->height;
    }
    constexpr long kMaxElements = 10000000;  // guards against a cyclic list
    // One counter runs through all four lists, so the limit applies to their total.
    long n = 0;
    for (const vorn_vector_rect *r = v->rectangles; r; r = r->next) {
        if (++n > kMaxElements) return ::testing::AssertionFailure() << "rectangle list does not end";
        if (geometry && !finite_all({r->x, r->y, r->width, r->height})) {
            return ::testing::AssertionFailure() << "rectangle";
        }
    }
    for (const vorn_vector_hexagon *h = v->hexagons; h; h = h->next) {
        if (++n > kMaxElements) return ::testing::AssertionFailure() << "hexagon list does not end";
        if (geometry && !finite_all({h->x, h->y, h->diameter})) return ::testing::AssertionFailure() << "hexagon";
    }
    for (const vorn_vector_circle *c = v->circles; c; c = c->next) {
        if (++n > kMaxElements) return ::testing::AssertionFailure() << "circle list does not end";
        if (geometry && !finite_all({c->x, c->y, c->diameter})) return ::testing::AssertionFailure() << "circle";
    }
    for (const vorn_vector_string *t = v->strings; t; t = t->next) {
        if (++n > kMaxElements) return ::testing::AssertionFailure() << "string list does not end";
        if (geometry && !finite_all({t->x, t->y, t->fsize, t->width})) {
            return ::testing::AssertionFailure() << "string";
        }
        // The pointer is tested before strlen reads through it, and the negative length before it
        // is cast to size_t.
        if (!t->text || t->length < 0) return ::testing::AssertionFailure() << "string text";
        if (std::strlen(reinterpret_cast<const char *>(t->text)) != static_cast<size_t>(t->length)) {
            return ::testing::AssertionFailure() << "string length " << t->length << " for \"" << t->text << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

// A last line without a newline counts too. A file that cannot be opened gives 0, which does not
// match the at least one row of a successful symbol.
size_t count_lines(const std::string &path) {
    std::ifstream in(path);
    size_t lines = 0;
    std::string line;
    while (std::getline(in, line)) ++lines;
    return lines;
}

// ---------------------------------------------------------------------------------------------------
// Rendering of a successful encode

std::string temp_path(const char *extension) {
    // The process id keeps test processes that run in parallel apart. Within one process the same
    // extension always gives the same name, so each user removes its file before the next one
    // writes.
    return (std::filesystem::temp_directory_path() /
            ("vorn_robust_" + std::to_string(static_cast<long>(getpid())) + extension))
        .string();
}

// Raster output is skipped where the settings would only make a huge but valid image; sizes beyond the
// renderer's pixel limit are kept, as they fail at once.
bool affordable(const vorn_symbol *s) {
    // The estimate is done in double because the fields may be INT_MIN or INT_MAX, where integer
    // negation, doubling or summing would overflow.
    const double scale = s->scale;
    // Infinity and NaN are passed on to the renderer; with NaN both comparisons at the end would
    // be false and the case would be skipped.
    if (!std::isfinite(scale)) return true;
    // For scale 1, width 100, height 50, one row and no margins this gives 140 x 91 x 4 = 50960
    // pixels, well under the lower bound.
    const double unit = 2.0 * std::max(scale, 0.5);
    const double width = s->width + 2.0 * std::fabs(static_cast<double>(s->whitespace_width)) +
                         2.0 * std::fabs(static_cast<double>(s->border_width)) + 40.0;
    const double height = std::fabs(static_cast<double>(s->height)) + s->rows +
                          2.0 * std::fabs(static_cast<double>(s->border_width)) + 40.0;
    const double pixels = width * height * unit * unit;
    // Only the band from 2.0e7 to 1.0e10 pixels is left out.
    return pixels < 2.0e7 || pixels > 1.0e10;
}

// Renders at the given rotations; `rotations` holds 0 to make the rotation-0 TXT dump as well.
void render_all(vorn_symbol *s, int encode_result, const std::string &what,
                const std::vector<int> &rotations = {0, 90, 180, 270}, bool files = false) {
    // Attaches the reproducer to each failure inside this function, so the single expectations
    // need not repeat it.
    SCOPED_TRACE(what);
    const bool raster = affordable(s);
    // Remembers the size at rotation 0 for the turned ones. The comparison needs 0 to come first
    // in the list; when the caller asks for another single rotation, width0 stays -1 and nothing
    // is compared.
    int width0 = -1, height0 = -1;
    for (int rotation : rotations) {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        if (raster) {
            const int r = VornBarcode_Buffer(s, rotation);
            if (r != 0) {
                EXPECT_TRUE(message_matches(s, r)) << "Buffer";
            }
            // A warning still comes with a bitmap, so only results from VORN_ERROR up skip the
            // check.
            if (r < VORN_ERROR) {
                EXPECT_TRUE(bitmap_sound(s));
                if (rotation == 0) {
                    width0 = s->bitmap_width;
                    height0 = s->bitmap_height;
                } else if (width0 > 0) {
                    // A 100 x 60 bitmap must become 60 x 100 at 90 and 270 degrees and keep its
                    // shape at 180.
                    const bool turned = rotation != 180;
                    EXPECT_EQ(turned ? s->bitmap_height : s->bitmap_width, width0);
                    EXPECT_EQ(turned ? s->bitmap_width : s->bitmap_height, height0);
                }
            }
        }
        const int v = VornBarcode_Buffer_Vector(s, rotation);
        if (v != 0) {
            EXPECT_TRUE(message_matches(s, v)) << "Buffer_Vector";
        }
        if (v < VORN_ERROR) {
            EXPECT_TRUE(vector_sound(s));
        }

        // The print calls need other options and file names than the case under test. Both are put
        // back at the end of each pass, so the next rotation renders with the case's own settings.
        const int saved_options = s->output_options;
        char saved_outfile[sizeof s->outfile];
        std::memcpy(saved_outfile, s->outfile, sizeof saved_outfile);
        // With this flag the output lands in rendered_text; the extension of outfile only selects
        // the format and no file is expected.
        s->output_options |= VORN_BARCODE_MEMORY;
        for (const char *name : {"out.svg", "out.eps"}) {
            std::strcpy(s->outfile, name);
            // Emptied before each print, so the check for a non-empty result below cannot be met
            // by what the previous format left behind.
            s->rendered_text[0] = '\0';
            const int p = VornBarcode_Print(s, rotation);
            if (p != 0) {
                EXPECT_TRUE(message_matches(s, p)) << name;
            }
            EXPECT_TRUE(nul_within(s->rendered_text, sizeof s->rendered_text)) << name;
            if (p < VORN_ERROR) {
                EXPECT_NE(s->rendered_text[0], '\0') << name;
            }
        }
        s->output_options = saved_options & ~VORN_BARCODE_MEMORY;
        // The text dump shows the module matrix itself, one line per row, so it is made for one
        // rotation only. The memory flag was dropped just above, as this output goes to a real
        // file.
        if (rotation == 0) {
            const std::string txt = temp_path(".txt");
            std::snprintf(s->outfile, sizeof s->outfile, "%s", txt.c_str());
            const int t = VornBarcode_Print(s, rotation);
            if (t != 0) {
                EXPECT_TRUE(message_matches(s, t)) << "txt";
            }
            // Counted only after a clean 0, since a warning or an error may leave the file
            // different or absent.
            if (t == 0) {
                EXPECT_EQ(count_lines(txt), static_cast<size_t>(s->rows));
            }
            std::remove(txt.c_str());
        }
        s->output_options = saved_options;
        std::memcpy(s->outfile, saved_outfile, sizeof saved_outfile);
    }
    if (files && raster) {
        // The file writers, each to a temporary file (after the bitmaps: raster files at small scales drop
        // the text).
        const int saved_options = s->output_options;
        // Random option sets can have the memory flag on; it is cleared because this part is about
        // the file writers.
        s->output_options &= ~VORN_BARCODE_MEMORY;
        for (const char *extension : {".bmp", ".gif", ".pcx", ".tif", ".emf", ".svg", ".eps"}) {
            const std::string path = temp_path(extension);
            std::snprintf(s->outfile, sizeof s->outfile, "%s", path.c_str());
            // A writer may refuse the settings. The requirement is that a nonzero result comes
            // with a properly tagged message.
            const int f = VornBarcode_Print(s, 0);
            if (f != 0) {
                EXPECT_TRUE(message_matches(s, f)) << extension;
            }
            std::remove(path.c_str());
        }
        s->output_options = saved_options;
    }
    // Checked with the result of the encode, because that decides whether a symbol must be
    // present. Rendering has to leave the matrix, the row and column counts and the text intact.
    EXPECT_TRUE(fields_sound(s, encode_result)) << "after output";
}

// ---------------------------------------------------------------------------------------------------
// Inputs

std::string random_bytes(std::mt19937 &rng, size_t length, const std::string &alphabet = std::string()) {
    std::string s(length, '\0');
    for (char &c : s) {
        // An empty alphabet stands for all 256 byte values, NUL included. Otherwise the characters
        // come from the given set.
        c = alphabet.empty() ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
    }
    return s;
}

// These are arrays, not pointers, so sizeof gives their length plus the NUL. The byte insertion in
// inputs_for depends on that for kPrintable.
const char kDigits[] = "0123456789";
const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
const char kPrintable[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// Inputs close to what the encoders accept, and their slightly broken neighbours.
const char *const kNearValid[] = {
    "0",
    "12",
    "12345",
    "1234567",
    "12345670",
    "123456789012",
    "1234567890128",
    "1234567890123",
    "12345678901231",
    "123456789012345675",
    "1234567890123+12",
    "1234567890128+12345",
    "123456+12",
    "0123456+1",
    "978123456789",
    "9781234567897",
    "979123456789X",
    "123456789X",
    "12345678901234567",
    "1M8GDM9AXKP042788",
    "WP0ZZZ99ZTS392124",
    "A1234B",
    "a12345b",
    "A12345C+",
    "CODE39",
    "HELLO WORLD",
    "Hello, World!",
    "*ABC*",
    "12345678901",
    "1234567890123456789012345678901234567890",
    "00000000000000000000",
    "99999999999999999999",
    "131070",
    "3",
    "-1",
    "1-2-3",
    "+",
    "+12345",
    "%",
    "\\",
    "[",
    "]",
    "[]",
    "[01]",
    "[01]12345678901231",
    "[01]12345678901234",
    "[01]1234567890123",
    "[01]12345678901231[10]ABC123[21]xyz",
    "[00]123456789012345675",
    "[91]ABC[92]DEF[93]GHI[94]JKL[95]MNO",
    "[8004]0123456789012345678901234567890",
    "[90]",
    "[9]123",
    "[999]123",
    "[12345]1",
    "(01)12345678901231",
    "[01]12345678901231[",
    "[01]12345678901231[]",
    "[3103]000123",
    "[11]991332[17]251231",
    "[253]1234567890128ABC",
    "[414]1234567890128[254]A",
    "[8018]123456789012345675",
    "[7240]A\x7F",
    "\x1D"
    "0112345678901231",
    "\xC3\xA9t\xC3\xA9",
    "\xD0\x96",
    "\xE6\x97\xA5\xE6\x9C\xAC",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xEF\xBB\xBF",
    "\xEF\xBB\xBF"
    "A",
    "\xC0\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xE2\x82",
    "\xFF\xFE",
    "\x80",
    "A\\x41\\u00E9\\\\",
    "\\x4",
    "\\x",
    "\\q",
    "\\uD800",
    "\\uFFFE",
    "\\u12",
    "\\uZZZZ",
    "\\0\\E\\a\\b\\t\\n\\v\\f\\r\\e\\G\\R\\\\",
    "\\xFF\\x00\\x80",
    "[01]12345678901231\\G10ABC",
    "\\u0416",
    "ABC\\",
};

// A GS1 bracket string of about `length` bytes made of repeated element strings.
std::string long_gs1(std::mt19937 &rng, size_t length) {
    static const char *const kParts[] = {"[01]12345678901231", "[10]ABC123", "[21]XYZ",         "[99]", "[91]",
                                         "[3103]000123",       "[17]251231", "[8004]0123456789"};
    std::string s;
    // The length is a lower bound: whole parts are added until it is reached, so the result can
    // run over by one part and its filler.
    while (s.size() < length) {
        s += kParts[rng() % (sizeof kParts / sizeof kParts[0])];
        // A part that ends in a bracket has an identifier but no data. It gets 1 to 40 printable
        // characters, which may themselves include brackets.
        if (s.back() == ']') s += random_bytes(rng, 1 + rng() % 40, kPrintable);
    }
    return s;
}

// One input together with the length argument to pass. They are kept apart because the length may
// be -1, and because data may hold NUL bytes that a C string would end at.
struct input {
    std::string data;
    int length;  // as passed: usually data.size(), -1 for NUL-terminated
};

std::vector<input> inputs_for(int symbology) {
    // Seeded by symbology, so the list is the same on each run. All draws below share this
    // generator: inserting one changes the random inputs that follow it.
    std::mt19937 rng(kSeed + static_cast<unsigned>(symbology));
    std::vector<input> in;
    // Passes the exact size, so inputs with embedded NUL bytes arrive whole.
    auto add = [&](std::string d) { in.push_back({d, static_cast<int>(d.size())}); };
    in.push_back({"", 0});
    in.push_back({"", -1});
    in.push_back({"12345", -1});
    // The explicit count is needed because construction from the literal alone would stop after
    // the A.
    in.push_back({std::string("A\0B", 3), 3});
    for (const char *one : {"0", "A", "a", "*", "[", "\\", "+", " ", "\x7F", "\x80", "\xFF"}) add(one);
    add(std::string(1, '\0'));
    for (const char *near : kNearValid) add(near);
    // Near-valid inputs with one byte changed, one dropped or one added.
    for (int i = 0; i < 12; ++i) {
        std::string d = kNearValid[rng() % (sizeof kNearValid / sizeof kNearValid[0])];
        // The position may equal the size. Changing or dropping a byte then does nothing, while
        // the insertion appends.
        const size_t at = rng() % (d.size() + 1);
        switch (rng() % 3) {
            case 0:
                if (at < d.size()) d[at] = static_cast<char>(rng() & 0xFF);
                break;
            case 1:
                if (at < d.size()) d.erase(at, 1);
                break;
            default: d.insert(at, 1, kPrintable[rng() % (sizeof kPrintable - 1)]); break;
        }
        // Dropping the only byte of a one-character input leaves nothing, and the empty input is
        // already in the list.
        if (!d.empty()) add(d);
    }
    // Digits, the common upper-case set, printable and arbitrary bytes at lengths around the usual limits.
    static const size_t kLengths[] = {2,   3,   4,    5,    6,    7,    8,    9,    10,   11,   12,   13,  14,  15,
                                      17,  18,  19,   20,   24,   30,   31,   32,   45,   48,   50,   60,  61,  65,
                                      80,  85,  90,   100,  103,  110,  111,  128,  150,  160,  200,  256, 300, 400,
                                      500, 700, 1000, 1500, 2000, 2335, 2710, 3000, 3600, 4296, 7089, 7090};
    for (size_t n : kLengths) {
        add(random_bytes(rng, n, kDigits));
        add(random_bytes(rng, n, kUpper));
        // Above 500 bytes the slower kinds are thinned out by divisibility: 3000 gets both
        // printable and arbitrary bytes, 2335 gets neither and is run with digits and upper-case
        // characters only.
        if (n <= 500 || n % 3 == 0) add(random_bytes(rng, n, kPrintable));
        if (n <= 500 || n % 2 == 0) add(random_bytes(rng, n));
    }
    // One byte value at the longest length, arbitrary bytes at the same length, one byte too many,
    // and a run made only of escape characters.
    add(std::string(kMaxInput, '7'));
    add(random_bytes(rng, kMaxInput));
    add(std::string(kMaxInput + 1, '1'));
    add(std::string(kMaxInput, '\\'));
    // GS1 element strings, short to very long.
    for (size_t n : {20, 60, 100, 200, 500, 2000, 8000}) add(long_gs1(rng, n));
    // Multibyte text: valid UTF-8 of many scripts, and broken sequences at random places.
    static const char *const kUtf8[] = {"\xC3\xA9",
                                        "\xD0\x96",
                                        "\xE6\x97\xA5",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xD7\x90",
                                        "\xEA\xB0\x80",
                                        "\xE3\x81\x82",
                                        "A",
                                        "1"};
    // n counts characters, not bytes: a string of 10 can have up to 40 bytes.
    for (size_t n : {1, 3, 10, 40, 200, 1000}) {
        std::string d;
        for (size_t i = 0; i < n; ++i) d += kUtf8[rng() % (sizeof kUtf8 / sizeof kUtf8[0])];
        add(d);
        // Inserts one byte from 0x80 to 0xFF at any byte position, so it can land inside a
        // multibyte character as well as between two.
        d.insert(rng() % (d.size() + 1), 1, static_cast<char>(0x80 + rng() % 0x80));
        add(d);
    }
    // Escape sequences, well-formed and not.
    static const char *const kEscapes[] = {"\\0",     "\\E",     "\\G",     "\\R", "\\\\", "\\x41", "\\xC3",
                                           "\\u00E9", "\\u0416", "\\uFFFF", "\\x", "\\u",  "A",     "9"};
    for (size_t n : {1, 5, 30, 300}) {
        std::string d;
        // Neighbouring pieces can combine: an unfinished \x followed by 9 and A reads as a
        // complete \x9A, while \x before another backslash stays broken.
        for (size_t i = 0; i < n; ++i) d += kEscapes[rng() % (sizeof kEscapes / sizeof kEscapes[0])];
        add(d);
    }
    return in;
}

// ---------------------------------------------------------------------------------------------------
// Options

template <typename T, size_t N>
T pick(std::mt19937 &rng, const T (&pool)[N]) {
    // The array's size is deduced from the reference, so a pool can grow without a count to
    // maintain, though a longer pool changes what a given seed selects.
    return pool[rng() % N];
}

// One pool for all three option fields: small selectors, values around size limits, combined
// high-bit flags and both ends of the int range, so each field also meets values meant for another
// one.
const int kOptionValues[] = {-1,    0,           1,      2,       3,       4,           5,          6,     7,     8,
                             9,     10,          12,     16,      17,      20,          30,         32,    36,    40,
                             41,    47,          48,     49,      50,      60,          90,         100,   101,   200,
                             255,   256,         1000,   -2,      -100,    65535,       0x100,      0x200, 0x300, 0x400,
                             0x800, 200 | 0x300, 0x1000, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1};
const int kInputModes[] = {0, 1, 2, 8, 9, 10, 3, 7, 15, 16, -1, INT_MIN, INT_MAX};
const int kOutputBits[] = {VORN_BARCODE_BIND,  VORN_BARCODE_BOX, VORN_READER_INIT,   VORN_SMALL_TEXT,
                           VORN_BOLD_TEXT,     VORN_CMYK_COLOUR, VORN_BARCODE_DOTTY, VORN_OUT_BUFFER_INTERMEDIATE,
                           VORN_BARCODE_MEMORY};
const int kEcis[] = {0,  0,   0,   3,   4,      7,       20, 26, 28, 29,      30,
                     32, 170, 899, 900, 999999, 1000000, 1,  2,  -1, INT_MIN, INT_MAX};
// A value listed twice is drawn twice as often. Here 2 draws in 11 leave the height at 0, which
// lets some cases get past the layout and exercise other settings.
const int kHeights[] = {0, 0, 1, 5, 50, 200, 1000, -1, -50, INT_MAX, INT_MIN};
const int kSpaces[] = {0, 0, 1, 3, 10, 100, -1, -10, 100000000, INT_MAX, INT_MIN};
const float kScales[] = {1.0f,
                         1.0f,
                         0.0f,
                         0.01f,
                         0.4f,
                         0.5f,
                         0.75f,
                         1.5f,
                         2.0f,
                         3.3f,
                         7.0f,
                         -1.0f,
                         1.0e6f,
                         1.0e30f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min()};
const float kDotSizes[] = {0.8f,
                           0.8f,
                           0.01f,
                           0.009f,
                           0.5f,
                           1.0f,
                           5.0f,
                           20.0f,
                           20.01f,
                           0.0f,
                           -1.0f,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
const char *const kColours[] = {"000000", "ffffff", "FF000080", "00000000",  "zzzzzz",
                                "",       "12345",  "1234567",  "123456789", "0000ffxx"};
const char *const kPrimaries[] = {"",
                                  "1234567",
                                  "123456789012",
                                  "12345678901231",
                                  "[01]12345678901231",
                                  "1234567890123+12345",
                                  "152382802840001",
                                  "1234567890123456789012345678901234567890123456789012345678901234567890123456789012"
                                  "345678901234567890123456789012345678901234567"};

// Draws a complete setting from the generator. The order of the draws is part of what makes a case
// repeatable, and the conditional ones shift everything after them when they are taken.
options random_options(std::mt19937 &rng) {
    options o;
    o.option_1 = pick(rng, kOptionValues);
    o.option_2 = pick(rng, kOptionValues);
    o.option_3 = pick(rng, kOptionValues);
    o.input_mode = pick(rng, kInputModes);
    for (int bit : kOutputBits) {
        if (rng() % 4 == 0) o.output_options |= bit;
    }
    // Replaces the bits gathered above: about one set in sixteen has all bits on, or all except
    // the sign bit.
    if (rng() % 16 == 0) o.output_options = rng() % 2 ? -1 : INT_MAX;
    o.eci = pick(rng, kEcis);
    o.height = pick(rng, kHeights);
    o.whitespace = pick(rng, kSpaces);
    o.border = pick(rng, kSpaces);
    o.scale = pick(rng, kScales);
    o.dot_size = pick(rng, kDotSizes);
    o.show_hrt = static_cast<int>(rng() % 3);
    o.warn_level = static_cast<int>(rng() % 3);
    if (rng() % 4 == 0) o.fg = kColours[rng() % (sizeof kColours / sizeof kColours[0])];
    if (rng() % 4 == 0) o.bg = kColours[rng() % (sizeof kColours / sizeof kColours[0])];
    // Two sets in three keep an empty primary, so encoders that need one are also run without it.
    if (rng() % 3 == 0) o.primary = kPrimaries[rng() % (sizeof kPrimaries / sizeof kPrimaries[0])];
    return o;
}

// A few option sets with one field at an extreme and the rest at defaults: each extreme is met alone.
std::vector<options> single_extremes() {
    std::vector<options> sets;
    // Seven values in each of three fields, then five input modes and one output flag, give 27
    // sets in all.
    for (int v : {-1, 0, 1, 4, 40, INT_MIN, INT_MAX}) {
        options o;
        o.option_1 = v;
        sets.push_back(o);
        // Starting again from defaults is what keeps the extremes apart; without it option_1 would
        // still hold v in the next set.
        o = options();
        o.option_2 = v;
        sets.push_back(o);
        o = options();
        o.option_3 = v;
        sets.push_back(o);
    }
    for (int mode : {1, 2, 8, 9, 10}) {
        options o;
        o.input_mode = mode;
        sets.push_back(o);
    }
    options o;
    o.output_options = VORN_READER_INIT;
    sets.push_back(o);
    return sets;
}

// Carried by reference through a whole test. The totals also steer run_one: calls selects when the
// debug listing is on, successes how much gets rendered.
struct stress_counts {
    int calls = 0, successes = 0;
};

// With VORN_ROBUST_TRACE set, every case is printed to standard error before it runs, so that a sanitizer
// report can be matched to its input.
bool tracing() {
    // The environment is read once, at the first call, so changing the variable during a run has
    // no effect.
    static const bool on = std::getenv("VORN_ROBUST_TRACE") != nullptr;
    return on;
}

// Runs one encode (and the renderings when it succeeds) and checks the record all the way.
void run_one(int symbology, const input &in, const options &o, bool render, stress_counts &counts) {
    if (tracing()) std::fprintf(stderr, "case: %s\n", describe(symbology, in.data, o).c_str());
    vorn_symbol *s = fresh_record(symbology, o);
    // The copy is a heap block of exactly the input plus one NUL, so the sanitizer notices a read
    // beyond it. The NUL makes the length -1 valid.
    std::vector<unsigned char> data(in.data.begin(), in.data.end());
    data.push_back('\0');
    // Every eighth call prints the debug listings, to /dev/null.
    const bool listing = counts.calls % 8 == 7;
    int saved_stdout = -1;
    if (listing) {
        // Text already buffered is written out before the descriptor changes, otherwise it would
        // vanish into /dev/null with the listing.
        std::fflush(stdout);
        saved_stdout = dup(STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
        s->debug = 1;
    }
    const int result = VornBarcode_Encode(s, data.data(), in.length);
    if (listing) {
        // The same in reverse: the listing must leave the buffer while the descriptor still points
        // to /dev/null, or it would appear on the restored output.
        std::fflush(stdout);
        dup2(saved_stdout, STDOUT_FILENO);
        close(saved_stdout);
        // Switched off so that the renderings of this record do not print their own listings to
        // the test output.
        s->debug = 0;
    }
    ++counts.calls;
    // Evaluated before any rendering, since an output call may replace the message that belongs to
    // this result.
    const ::testing::AssertionResult sound = record_sound(s, result);
    EXPECT_TRUE(sound) << describe(symbology, in.data, o) << ", result " << result;
    // A record that failed its checks is not rendered, because its sizes or matrix cannot be
    // relied on.
    if (!sound || result >= VORN_ERROR) return;
    // A clean success on a fresh record carries no message.
    if (result == 0) {
        EXPECT_STREQ(s->errtxt, "") << describe(symbology, in.data, o);
    }
    // Counts successes with rendering off too, so long inputs also use up the allowances below.
    ++counts.successes;
    // The first successes are drawn at every rotation, later ones at one rotation in turn, up to a limit
    // that keeps large symbols quick.
    if (!render || counts.successes > 100) return;
    // Successes 1 to 16 get all four rotations, and the first 8 of them the file writers as well.
    // From 17 on one rotation is taken by remainder: 17 % 4 = 1 gives 90 degrees, 18 gives 180.
    // After 100 nothing is drawn.
    static const int kRotations[] = {0, 90, 180, 270};
    const std::vector<int> rotations =
        counts.successes <= 16 ? std::vector<int>{0, 90, 180, 270} : std::vector<int>{kRotations[counts.successes % 4]};
    render_all(s, result, describe(symbology, in.data, o), rotations, counts.successes <= 8);
}

// Symbology numbers to stress: all accepted numbers, then a sample of rejected ones.
std::vector<int> encoder_numbers() {
    std::vector<int> numbers;
    // The scan ends at 200 and keeps only numbers found in the table. An encoder with a higher
    // number needs a larger bound here to be tested.
    for (int n = 0; n <= 200; ++n) {
        if (find_symbology(n)) numbers.push_back(n);
    }
    return numbers;
}

// The parameter is the symbology number, so each encoder is a test of its own that can be run or
// fail alone.
class Stress : public ::testing::TestWithParam<int> {};

TEST_P(Stress, BadInputNeverBreaksTheRecord) {
    const int symbology = GetParam();
    const std::vector<input> inputs = inputs_for(symbology);
    std::mt19937 rng(kSeed * 7 + static_cast<unsigned>(symbology));
    stress_counts counts;
    for (const input &in : inputs) {
        // Inputs over 600 bytes run three times without rendering, shorter ones eight times: once
        // with defaults and seven times with random options, of which the default run and the
        // first four random ones may be drawn.
        const bool long_input = in.data.size() > 600;
        run_one(symbology, in, options(), !long_input, counts);
        // Long inputs get a couple of option sets, short ones many.
        const int sets = long_input ? 2 : 7;
        for (int k = 0; k < sets; ++k) run_one(symbology, in, random_options(rng), !long_input && k < 4, counts);
        if (::testing::Test::HasFailure()) return;  // one reproducer per symbology is enough
    }
    // Every extreme alone, on a handful of short inputs.
    for (const options &o : single_extremes()) {
        for (const char *d : {"1", "12345678901231", "ABC", "[01]12345678901231"}) {
            run_one(symbology, {d, static_cast<int>(std::strlen(d))}, o, true, counts);
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Goes into the test report. A sudden drop in successes there shows that most inputs have
    // become rejections, which the invariants alone would not reveal.
    RecordProperty("calls", counts.calls);
    RecordProperty("successes", counts.successes);
}

// Test names may hold only letters, digits and underscores and must differ within a suite, which
// the letter S and the unique number satisfy. Symbology 20 is listed as S20.
std::string number_name(const ::testing::TestParamInfo<int> &info) { return "S" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Robustness, Stress, ::testing::ValuesIn(encoder_numbers()), number_name);

// Random element strings for the GS1 symbologies: real and made-up AIs, data of every length and character
// class, stray and nested brackets.
std::string random_gs1(std::mt19937 &rng) {
    static const char *const kAis[] = {
        "00",   "01",   "02",   "10",   "11",   "17",   "20",   "21",   "22",   "235",   "240",  "253",  "254",  "255",
        "30",   "310",  "3103", "392",  "3922", "393",  "3932", "410",  "414",  "421",   "4300", "4321", "7003", "7007",
        "7023", "7040", "7230", "7240", "8003", "8004", "8006", "8007", "8010", "8013",  "8017", "8018", "8020", "8030",
        "8110", "8112", "8200", "90",   "91",   "99",   "0",    "1",    "23",   "12345", "",     "9999"};
    static const char kCset82[] = "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // The last pool is empty, which random_bytes takes as arbitrary bytes. The first three contain
    // no brackets, so with them brackets inside the data come only from the step that adds a stray
    // one.
    static const char *const kPools[] = {kDigits, kCset82, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ#-/", ""};
    std::string s;
    const int elements = 1 + static_cast<int>(rng() % 6);
    static const char *const kValid[] = {"[01]12345678901231",
                                         "[10]ABC-12/3",
                                         "[21]12345abc",
                                         "[17]251231",
                                         "[3103]000123",
                                         "[8004]0123456ABC",
                                         "[90]XYZ",
                                         "[91]a%b",
                                         "[00]123456789012345675",
                                         "[400]PO123",
                                         "[8200]http://x.y/z",
                                         "[11]991332",
                                         "[392]1",
                                         "[3922]12345",
                                         "[7003]2512311200"};
    for (int e = 0; e < elements; ++e) {
        // Half of the elements are taken from the ready-made list, so that parsing often gets past
        // the first element and reaches the checks that compare several.
        if (rng() % 2 == 0) {
            s += kValid[rng() % (sizeof kValid / sizeof kValid[0])];
            continue;
        }
        s += "[";
        s += kAis[rng() % (sizeof kAis / sizeof kAis[0])];
        // One identifier in sixteen is left open, so the text that follows runs into it.
        if (rng() % 16 != 0) s += "]";
        // Mostly 0 to 19 characters, but one time in eight up to 119, more than many fields allow.
        const size_t length = rng() % 8 == 0 ? rng() % 120 : rng() % 20;
        s += random_bytes(rng, length, kPools[rng() % 4]);
        // About one element in twenty ends with a single extra bracket, opening or closing.
        if (rng() % 20 == 0) s += rng() % 2 ? "[" : "]";
    }
    return s;
}

TEST(Robustness, RandomGs1Data) {
    std::mt19937 rng(kSeed * 13);
    stress_counts counts;
    for (int n : encoder_numbers()) {
        if (!VornBarcode_Cap(n, VORN_CAP_GS1)) continue;
        for (int i = 0; i < 300; ++i) {
            const std::string data = random_gs1(rng);
            options o;
            // The three conditions have different periods, so over the 300 rounds escape mode and
            // the relaxed check occur alone, together and not at all.
            o.input_mode = VORN_GS1_MODE | (i % 5 == 0 ? VORN_ESCAPE_MODE : 0);
            o.warn_level = i % 3 == 0 ? VORN_WARN_RELAXED_GS1 : 0;
            // Every fourth round discards the settings above for random ones, then forces plain
            // GS1 mode again, since most random modes would not parse the data as GS1. Round 0
            // therefore has no escape mode although i % 5 is 0.
            if (i % 4 == 0) o = random_options(rng), o.input_mode = VORN_GS1_MODE;
            run_one(n, {data, static_cast<int>(data.size())}, o, i % 10 == 0, counts);
        }
        if (::testing::Test::HasFailure()) return;
    }
    RecordProperty("successes", counts.successes);
    // Without this the test would pass silently if no symbology reported GS1 support and the loop
    // did nothing.
    EXPECT_GT(counts.calls, 0);
}

// ---------------------------------------------------------------------------------------------------
// Rejected numbers and the pipeline's own limits.

TEST(Robustness, UnknownAndUnbuiltNumbers) {
    // Only soundness is required, not rejection: some of these numbers, such as 100 and 103, are
    // mapped to a successor and do encode.
    std::vector<int> numbers = {INT_MIN, -1000, -1,  0,   5,   10,  11,  12,  15,   17,     19,  26,  27,
                                33,      36,    39,  41,  45,  46,  48,  54,  59,   61,     62,  64,  65,
                                78,      83,    88,  91,  94,  95,  100, 101, 103,  105,    107, 109, 111,
                                113,     114,   117, 120, 127, 146, 150, 255, 1000, INT_MAX};
    std::mt19937 rng(kSeed);
    stress_counts counts;
    for (int n : numbers) {
        for (const char *d : {"1", "12345", "ABC", "[01]12345678901231", "\xC3\xA9", "\\x41"}) {
            run_one(n, {d, static_cast<int>(std::strlen(d))}, options(), true, counts);
            run_one(n, {d, static_cast<int>(std::strlen(d))}, random_options(rng), true, counts);
        }
    }
    EXPECT_GT(counts.calls, 0);
}

TEST(Robustness, PipelineLimits) {
    auto s = make_symbol(VORN_CODE128);
    // Without a record there is nowhere to put a message, so the return code is all that can be
    // checked. With a record and null data the message is checked too.
    EXPECT_EQ(VornBarcode_Encode(nullptr, reinterpret_cast<const unsigned char *>("1"), 1), VORN_ERROR_INVALID_DATA);
    EXPECT_EQ(VornBarcode_Encode(s.get(), nullptr, 1), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "Error 200: Input data NULL");
    for (int rotation : {0, 90}) {
        EXPECT_EQ(VornBarcode_Buffer(nullptr, rotation), VORN_ERROR_INVALID_DATA);
        EXPECT_EQ(VornBarcode_Buffer_Vector(nullptr, rotation), VORN_ERROR_INVALID_DATA);
        EXPECT_EQ(VornBarcode_Print(nullptr, rotation), VORN_ERROR_INVALID_DATA);
    }
    // Output of a record that holds no symbol, and rotations that are not accepted.
    auto empty = make_symbol(VORN_CODE128);
    // The record has never been encoded into. The expectation is that each call returns a code in
    // range with a matching tag, whether the missing symbol or the rotation is noticed first.
    for (int rotation : {0, 45, -90, 360, INT_MIN}) {
        int r = VornBarcode_Buffer(empty.get(), rotation);
        EXPECT_TRUE(message_matches(empty.get(), r));
        r = VornBarcode_Buffer_Vector(empty.get(), rotation);
        EXPECT_TRUE(message_matches(empty.get(), r));
        std::strcpy(empty->outfile, "out.svg");
        empty->output_options = VORN_BARCODE_MEMORY;
        r = VornBarcode_Print(empty.get(), rotation);
        EXPECT_TRUE(message_matches(empty.get(), r));
        empty->output_options = 0;
    }
    // File input at and beyond the limit.
    const std::string path = temp_path(".in");
    // One byte, the longest accepted size and one byte more. Whether the digits fit the symbol is
    // left open; only the oversized file has a fixed message.
    for (size_t size : {size_t(1), size_t(kMaxInput), size_t(kMaxInput + 1)}) {
        {
            // The stream lives in its own block so that its destructor flushes and closes the file
            // before the library reads it.
            std::ofstream out(path, std::ios::binary);
            out << std::string(size, '5');
        }
        auto f = make_symbol(VORN_CODE128);
        const int r = VornBarcode_Encode_File(f.get(), path.c_str());
        EXPECT_TRUE(record_sound(f.get(), r));
        if (size > static_cast<size_t>(kMaxInput)) {
            EXPECT_STREQ(f->errtxt, "Error 230: Input file too long");
        }
    }
    std::remove(path.c_str());
    auto f = make_symbol(VORN_CODE128);
    // Both arguments are evaluated before message_matches runs, so it reads the message that this
    // very call has left.
    EXPECT_TRUE(message_matches(f.get(), VornBarcode_Encode_File(f.get(), "/nonexistent/vorn/input")));
    // A directory opens for reading on Linux but has no data.
    const std::string directory = std::filesystem::temp_directory_path().string();
    const int r = VornBarcode_Encode_File(f.get(), directory.c_str());
    EXPECT_GE(r, VORN_ERROR);
    EXPECT_TRUE(message_matches(f.get(), r));
}

// Encoding stackable symbols into one record again and again stops at the last matrix row.
TEST(Robustness, StackingStopsAtTheLastRow) {
    static const char *const kCandidates[] = {"12345",          "1234567", "12345670",           "123456789012",
                                              "12345678901231", "ABC",     "[01]12345678901231", "1"};
    for (int n : encoder_numbers()) {
        // Only symbologies that report stacking are used, because the others are not meant to add
        // rows to an existing symbol.
        if (!VornBarcode_Cap(n, VORN_CAP_STACKABLE)) continue;
        const char *data = nullptr;
        // Takes the first candidate that this symbology accepts. Each try uses its own record, so
        // a refused one leaves no rows or message behind.
        for (const char *d : kCandidates) {
            auto probe = make_symbol(n);
            if (VornBarcode_Encode(probe.get(), reinterpret_cast<const unsigned char *>(d), 0) < VORN_ERROR) {
                data = d;
                break;
            }
        }
        // A symbology that accepts none of the candidates is passed over instead of failing the
        // test.
        if (!data) continue;
        SCOPED_TRACE("symbology " + std::to_string(n) + ", data " + data);
        auto s = make_symbol(n);
        // Separator bars and a border are on, so that the repeated encodes are also checked with
        // those settings.
        s->output_options = VORN_BARCODE_BIND;
        s->border_width = 1;
        int result = 0;
        // Each successful encode adds at least one row, so going five past the row limit is sure
        // to reach it. The record is checked after every encode, including those that are refused.
        for (int i = 0; i < VORN_MAX_ROWS + 5; ++i) {
            result = VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data), 0);
            ASSERT_TRUE(record_sound(s.get(), result)) << "after " << i + 1 << " encodes";
        }
        EXPECT_LE(s->rows, VORN_MAX_ROWS);
        // The stack is drawn only if the last encode still went through.
        if (result < VORN_ERROR) render_all(s.get(), result, "stacked");
    }
}

// The longest input each encoder accepts, found by bisection for several option settings; the inputs at
// and just past it are where capacity arithmetic goes wrong.
// `hint`, when not 0, is a limit found before: many settings share it or one near it.
int longest_accepted(int symbology, const options &o, const std::string &pool, stress_counts &counts, int hint = 0) {
    // Tries the first n bytes of the pool. Longer tries extend shorter ones, so the limit found
    // belongs to one growing text. Each try also checks the record.
    auto accepts = [&](int n) {
        vorn_symbol *s = fresh_record(symbology, o);
        const std::string data = pool.substr(0, static_cast<size_t>(n));
        const int result = VornBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.data()), n);
        ++counts.calls;
        EXPECT_TRUE(record_sound(s, result)) << describe(symbology, data, o) << ", result " << result;
        return result < VORN_ERROR;
    };
    // Galloping up from the hint, or from 1, so that no probe is much longer than the limit.
    int good = 1, bad = kMaxInput + 1;
    // A hint that is refused, or is 0, falls through to the test of a single byte. A return of 0
    // means only that one byte is not accepted; the callers then skip the setting.
    if (hint > 0 && hint < kMaxInput && accepts(hint)) {
        good = hint;
    } else if (!accepts(1)) {
        return 0;
    }
    // good is an accepted length at all times. With a limit of 100 and no hint the tries are 1, 2,
    // 4, 8, 16, 32, 64 and then 128, which is refused and becomes bad. If the step would pass
    // kMaxInput first, bad keeps its initial value of one above it.
    for (int step = 1; good + step <= kMaxInput; step *= 2) {
        if (!accepts(good + step)) {
            bad = good + step;
            break;
        }
        good += step;
    }
    // Halves the gap while good stays accepted and bad refused or out of range. From 64 and 128
    // the tries are 96, 112, 104, 100, 102 and 101, which leaves 100.
    while (bad - good > 1) {
        const int mid = good + (bad - good) / 2;
        (accepts(mid) ? good : bad) = mid;
    }
    return good;
}

class Capacity : public ::testing::TestWithParam<int> {};

TEST_P(Capacity, InputsAtTheLimitKeepTheRecordSound) {
    const int symbology = GetParam();
    std::mt19937 rng(kSeed * 11 + static_cast<unsigned>(symbology));
    // Each pool is kMaxInput bytes long, so any prefix the search asks for exists. Three kinds of
    // content are used because the limit usually depends on how densely the characters can be
    // packed.
    const std::string pools[] = {random_bytes(rng, kMaxInput, kDigits), random_bytes(rng, kMaxInput, kUpper),
                                 random_bytes(rng, kMaxInput)};
    static const int kSizes[] = {-1, 0, 1, 2, 3, 4, 5, 8, 10, 16, 20, 24, 30, 32, 36, 40, 41, 48, 50};
    stress_counts counts;
    for (int k = 0; k < 3; ++k) {
        options o;
        // The first round keeps the defaults; the other two draw a size and a level from kSizes.
        if (k > 0) {
            o.option_1 = pick(rng, kSizes);
            o.option_2 = pick(rng, kSizes);
            if (k % 3 == 0) o.option_3 = 200;
        }
        for (const std::string &pool : pools) {
            const int limit = longest_accepted(symbology, o, pool, counts);
            if (limit == 0) continue;
            for (int n : {limit - 1, limit, limit + 1}) {
                // Skips length 0 when the limit is 1, and the length past the pool when the limit
                // is kMaxInput.
                if (n < 1 || n > kMaxInput) continue;
                // The same length with other content and in other modes.
                std::string data = pool.substr(0, static_cast<size_t>(n));
                // Only the input exactly at the limit is drawn, and only in the first two rounds;
                // its neighbours are just encoded.
                run_one(symbology, {data, n}, o, n == limit && k < 2, counts);
                options modes = o;
                // The arbitrary bytes are mostly not valid UTF-8, so in this mode they test the
                // rejection, while digits and upper-case characters stay valid.
                modes.input_mode = VORN_UNICODE_MODE;
                run_one(symbology, {data, n}, modes, false, counts);
                // The same characters in another order can need more or fewer mode switches, so
                // this input may land on the other side of the limit. The order comes from the
                // standard library's shuffle and can differ between libraries for the same seed.
                std::shuffle(data.begin(), data.end(), rng);
                run_one(symbology, {data, n}, o, false, counts);
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    RecordProperty("calls", counts.calls);
}

INSTANTIATE_TEST_SUITE_P(Robustness, Capacity, ::testing::ValuesIn(encoder_numbers()), number_name);

// Two-dimensional and stacked symbologies: every size and error-correction selector, each at the longest
// input it accepts and one byte more.
std::vector<int> sized_numbers() {
    std::vector<int> numbers;
    for (int n : encoder_numbers()) {
        // These are named one by one because the capability queried below does not have to cover
        // them; a new stacked symbology belongs in this list.
        const bool stacked = n == VORN_PDF417 || n == VORN_PDF417COMP || n == VORN_MICROPDF417 || n == VORN_HIBC_PDF ||
                             n == VORN_HIBC_MICPDF || n == VORN_CODE16K || n == VORN_CODE49 || n == VORN_CODABLOCKF ||
                             n == VORN_HIBC_BLOCKF;
        if (stacked || VornBarcode_Cap(n, VORN_CAP_FIXED_RATIO)) numbers.push_back(n);
    }
    return numbers;
}

class SizeOptions : public ::testing::TestWithParam<int> {};

TEST_P(SizeOptions, EverySelectorAtItsCapacity) {
    const int symbology = GetParam();
    std::mt19937 rng(kSeed * 17 + static_cast<unsigned>(symbology));
    const std::string pools[] = {random_bytes(rng, kMaxInput, kDigits), random_bytes(rng, kMaxInput)};
    // Seventy settings in all: 12 values of option_1, 51 of option_2 and 7 of option_3, each with
    // the other fields at their defaults.
    std::vector<options> sets;
    for (int v = -1; v <= 10; ++v) {
        options o;
        o.option_1 = v;
        sets.push_back(o);
    }
    for (int v = 0; v <= 50; ++v) {
        options o;
        o.option_2 = v;
        sets.push_back(o);
    }
    for (int v : {3, 10, 50, 90, 91, 200, 0x500}) {
        options o;
        o.option_3 = v;
        sets.push_back(o);
    }
    stress_counts counts;
    const bool masks = VornBarcode_Cap(symbology, VORN_CAP_MASK) != 0;
    // One remembered limit per pool, since digits and arbitrary bytes have different capacities.
    // Neighbouring selectors often share a limit, which makes it a good starting point for the
    // next search.
    int last_limit[2] = {0, 0};
    for (const options &o : sets) {
        // The search runs with a fixed mask where one can be chosen (capacity does not depend on it, and
        // mask evaluation dominates the time); the inputs at the limit are then encoded as set.
        options probe = o;
        // Only the search uses the fixed mask. A setting that already chooses something in
        // option_3 is left as it is.
        if (masks && probe.option_3 == 0) probe.option_3 = 0x100;
        // Digits and arbitrary bytes in turn from one setting to the next.
        const int k = static_cast<int>(&o - sets.data()) % 2;
        {
            const std::string &pool = pools[k];
            const int limit = longest_accepted(symbology, probe, pool, counts, last_limit[k]);
            // A 0 is stored as well; the next search with this pool then starts from 1 instead of
            // from an outdated limit.
            last_limit[k] = limit;
            if (limit == 0) continue;
            // Holds one byte more than fits, and the call below takes the shortened form. When the
            // limit is kMaxInput the pool has no further byte, and the longer length then covers
            // the NUL that run_one appends.
            const std::string data = pool.substr(0, static_cast<size_t>(limit) + 1);
            run_one(symbology, {data.substr(0, static_cast<size_t>(limit)), limit}, o, counts.successes < 6, counts);
            run_one(symbology, {data, limit + 1}, o, false, counts);
            if (::testing::Test::HasFailure()) return;
        }
    }
    RecordProperty("calls", counts.calls);
}

INSTANTIATE_TEST_SUITE_P(Robustness, SizeOptions, ::testing::ValuesIn(sized_numbers()), number_name);

// Layout settings far outside the usual range on a small symbol of every kind: the renderers either draw
// or refuse with a tagged error.
TEST(Robustness, ExtremeLayoutSettings) {
    static const int kExtremes[] = {-1, -10, 300, 100000000, INT_MAX, INT_MIN};
    static const char *const kCandidates[] = {"1", "12345", "1234567", "123456789012", "12345678901231", "ABC"};
    stress_counts counts;
    for (int n : encoder_numbers()) {
        const char *data = nullptr;
        // Looks for data this symbology accepts under default settings, so that a refusal further
        // down comes from the layout value and not from the data.
        for (const char *d : kCandidates) {
            auto probe = make_symbol(n);
            if (VornBarcode_Encode(probe.get(), reinterpret_cast<const unsigned char *>(d), 0) < VORN_ERROR) {
                data = d;
                break;
            }
        }
        if (!data) continue;
        // The counter picks which one of whitespace, border and height gets the extreme value; the
        // other two stay at 0.
        for (int field = 0; field < 3; ++field) {
            for (int v : kExtremes) {
                options o;
                (field == 0 ? o.whitespace : field == 1 ? o.border : o.height) = v;
                // The box is switched on so that the border width takes part in the drawing.
                if (field == 1) o.output_options = VORN_BARCODE_BOX;
                vorn_symbol *s = fresh_record(n, o);
                const int result = VornBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data), 0);
                const std::string what = describe(n, data, o);
                ASSERT_TRUE(record_sound(s, result)) << what;
                // An encoder may already refuse the value. Such cases are not counted, so the
                // final expectation shows that some did reach the renderers.
                if (result >= VORN_ERROR) continue;
                // Both an upright and a quarter turn are drawn, because the turn swaps which
                // dimension the extreme value enlarges.
                for (int rotation : {0, 90}) {
                    const int r = VornBarcode_Buffer(s, rotation);
                    if (r != 0) {
                        EXPECT_TRUE(message_matches(s, r)) << what;
                    }
                    if (r < VORN_ERROR) {
                        EXPECT_TRUE(bitmap_sound(s)) << what;
                    }
                    const int v2 = VornBarcode_Buffer_Vector(s, rotation);
                    if (v2 != 0) {
                        EXPECT_TRUE(message_matches(s, v2)) << what;
                    }
                    if (v2 < VORN_ERROR) {
                        EXPECT_TRUE(vector_sound(s)) << what;
                    }
                }
                ++counts.calls;
            }
        }
    }
    EXPECT_GT(counts.calls, 0);
}

// Whitespace, border and height anywhere in int range: the renderers draw or refuse the pixel buffer
// without overflowing their size sums.
TEST(Robustness, HugeLayoutSettingsDoNotOverflow) {
    // One field per case sits at an end of the int range, so a failure points to the sum that
    // field enters. Both border cases also request the box.
    const struct {
        int whitespace, border, height, output_options;
    } cases[] = {
        {INT_MAX, 0, 0, 0},
        {0, 0, INT_MAX, 0},
        {INT_MIN, 0, 0, 0},
        {0, INT_MAX, 0, VORN_BARCODE_BOX},
        {0, INT_MIN, 0, VORN_BARCODE_BOX},
        {0, 0, INT_MIN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("whitespace " + std::to_string(c.whitespace) + ", border " + std::to_string(c.border) +
                     ", height " + std::to_string(c.height));
        auto s = make_symbol(VORN_CODE128);
        s->whitespace_width = c.whitespace;
        s->border_width = c.border;
        s->height = c.height;
        s->output_options = c.output_options;
        // The encode has to succeed here, because these settings concern the drawing and the test
        // would otherwise reach no renderer.
        ASSERT_LT(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("1"), 1), VORN_ERROR);
        for (int rotation : {0, 90}) {
            const int r = VornBarcode_Buffer(s.get(), rotation);
            if (r != 0) {
                EXPECT_TRUE(message_matches(s.get(), r));
            }
            if (r < VORN_ERROR) {
                EXPECT_TRUE(bitmap_sound(s.get()));
            }
            // For the vector only the result and its message are checked, as coordinates from such
            // settings carry no useful size.
            const int v = VornBarcode_Buffer_Vector(s.get(), rotation);
            if (v != 0) {
                EXPECT_TRUE(message_matches(s.get(), v));
            }
        }
    }
}

// A huge scale keeps the EMF frame (30 times the drawing size) within int.
TEST(Robustness, EmfHugeScaleDoesNotOverflow) {
    // The first scale is beyond int on its own. The second fits, but times 30 it is 3.0e8, so a
    // drawing 8 units wide already passes 2147483647.
    for (float scale : {1.0e30f, 1.0e7f}) {
        auto s = make_symbol(VORN_EXCODE39);
        s->scale = scale;
        ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("0"), 1), 0);
        const std::string path = temp_path(".emf");
        std::snprintf(s->outfile, sizeof s->outfile, "%s", path.c_str());
        const int r = VornBarcode_Print(s.get(), 0);
        // Either outcome is accepted, a written file or a refusal, as long as a nonzero result
        // carries its tag.
        if (r != 0) {
            EXPECT_TRUE(message_matches(s.get(), r));
        }
        std::remove(path.c_str());
    }
}

// The one-call wrappers pass the encode warning or the output error on.
TEST(Robustness, WrappersKeepTheRecordSound) {
    for (int n : encoder_numbers()) {
        for (const char *d : {"1", "12345678901231", "\xFF", "[01]12345678901231"}) {
            // 45 is not a quarter turn, so it shows what a wrapper reports when the data may
            // encode but the output step is refused.
            for (int rotation : {0, 270, 45}) {
                auto s = make_symbol(n);
                s->input_mode = VORN_ESCAPE_MODE;
                int r = VornBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char *>(d), 0, rotation);
                // fields_sound only asks whether there was an error, so all error codes are passed
                // as one. The record may still hold a symbol then, and its text fields and sizes
                // must be in order.
                EXPECT_TRUE(fields_sound(s.get(), r < VORN_ERROR ? r : VORN_ERROR)) << n << " " << d;
                if (r != 0) {
                    EXPECT_TRUE(message_matches(s.get(), r)) << n << " " << d;
                }
                // Each wrapper starts with a new record, so neither stacked rows nor a message
                // from the previous call can influence its result.
                s = make_symbol(n);
                r = VornBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char *>(d), -1,
                                                         rotation);
                if (r != 0) {
                    EXPECT_TRUE(message_matches(s.get(), r)) << n << " " << d;
                }
                s = make_symbol(n);
                s->output_options = VORN_BARCODE_MEMORY;
                std::strcpy(s->outfile, "out.svg");
                r = VornBarcode_Encode_and_Print(s.get(), reinterpret_cast<const unsigned char *>(d), 0, rotation);
                if (r != 0) {
                    EXPECT_TRUE(message_matches(s.get(), r)) << n << " " << d;
                }
            }
        }
    }
}

// The checks themselves: a module just outside the matrix, in a row below it or in a partly used byte is
// found, modules inside are not.
TEST(Robustness, MatrixCheckFindsStrayModules) {
    auto s = make_symbol(VORN_CODE128);
    // Sets up a 2 x 13 matrix by hand; the two modules set next are its last and first corners,
    // which must be accepted.
    s->rows = 2;
    s->width = 13;
    set_module(s.get(), 1, 12);
    set_module(s.get(), 0, 0);
    EXPECT_TRUE(matrix_clean(s.get()));
    // The positions cover each branch of the check: columns 13 and 15 share byte 1 with valid
    // columns, column 16 begins the first byte that must be all clear, row 2 lies just below, and
    // the last one is far from the symbol.
    for (const auto &at : {std::pair<int, int>{0, 13}, {1, 15}, {0, 16}, {2, 0}, {199, 1143}}) {
        set_module(s.get(), at.first, at.second);
        EXPECT_FALSE(matrix_clean(s.get())) << at.first << ", " << at.second;
        // The module is cleared again so that each round fails because of its own position alone.
        // The final expectation confirms that nothing was left behind.
        unset_module(s.get(), at.first, at.second);
    }
    EXPECT_TRUE(matrix_clean(s.get()));
}

// A linear row stacked under rows of fixed height, with a height at the bottom of the int range: the
// height settling subtracts the fixed rows without overflow.
TEST(Robustness, SettlingAnExtremeHeightUnderFixedRows) {
    auto s = make_symbol(VORN_DATAMATRIX);
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("1"), 1), 0);
    const int fixed_rows = s->rows;
    for (int height : {INT_MIN, INT_MIN + 1, INT_MAX}) {
        // Switching the symbology on the same record adds a linear row below the Data Matrix,
        // whose rows have a fixed height that the requested total must be reduced by.
        s->symbology = VORN_CODE128;
        s->height = height;
        const int result = VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("1"), 1);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(fields_sound(s.get(), result));
    }
    // Three encodes add one row each, so a 10-row symbol ends with 13 rows. This also shows that
    // no encode started the record afresh.
    EXPECT_EQ(s->rows, fixed_rows + 3);
}

// The obsolete HIBC numbers 103 to 111 name the HIBC symbology one below them; none may encode nothing.
TEST(Robustness, ObsoleteHibcNumbersReachTheirSuccessors) {
    // The pairs are written out because the distance varies: 100 and 101 are two above their
    // successors, the others one.
    const struct {
        int obsolete, successor;
    } cases[] = {{100, 98}, {101, 99}, {103, 102}, {105, 104}, {107, 106}, {109, 108}, {111, 110}};
    for (const auto &c : cases) {
        auto s = make_symbol(c.obsolete);
        const int result = VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("A123"), 4);
        // The record itself must show the successor's number, so later calls on it work with the
        // valid symbology.
        EXPECT_EQ(s->symbology, c.successor) << c.obsolete;
        EXPECT_TRUE(record_sound(s.get(), result)) << c.obsolete;
        // Catches a call that reports success or a mere warning but has produced no symbol.
        EXPECT_GT(s->rows, 0) << c.obsolete;
    }
}

}  // namespace
