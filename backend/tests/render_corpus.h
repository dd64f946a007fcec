// A corpus of rendered documents: every built symbology with data it accepts, across scales, rotations,
// dots, colours, text settings and boundary options, rendered as SVG, EPS and EMF. Each case gets a
// stable name and the bytes of its document, so that two builds can be compared byte for byte.
#ifndef VORN_TESTS_RENDER_CORPUS_H
#define VORN_TESTS_RENDER_CORPUS_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "vorn.h"

namespace corpus {

inline uint64_t fnv1a(const std::string &bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct sample {
    const char *data;
    int input_mode;
};

// Data that some symbology or other accepts: digits of the usual lengths, text, GS1 and Latin-1.
constexpr sample kSamples[] = {
    {"1234567", 0},
    {"12345678901", 0},
    {"501234567890", 0},
    {"9780306406157", 0},
    {"ABC-123", 0},
    {"Hello World 123", 1},
    {"[01]09501101530003", 2},
    {"[01]09501101530003[10]ABC123[17]251231", 2},
    {"1234", 0},
    {"Gr\xC3\xBC\xC3\x9F"
     "e 42",
     1},
};

struct variant {
    float scale;
    int rotation;
    int options;
    int show_hrt;
    const char *fg;
    const char *bg;
    float dot_size;
    int whitespace;
    int border;
};

constexpr int kBind = 0x0002, kBox = 0x0004, kSmall = 0x0020, kBold = 0x0040, kCmyk = 0x0080, kDots = 0x0100;

constexpr variant kVariants[] = {
    {1.0f, 0, 0, 1, "000000", "ffffff", 0.8f, 0, 0},
    {0.5f, 90, kBold, 1, "112233", "ffeedd", 0.8f, 2, 1},
    {2.5f, 180, kSmall | kBox, 1, "000000", "ffffff", 0.8f, 3, 2},
    {10.0f, 270, kBind | kCmyk, 0, "ff000080", "00ff0040", 0.8f, 1, 3},
    {1.7f, 0, kDots, 1, "000000", "ffffff", 0.6f, 0, 0},
    {3.3f, 90, kDots | kBold | kSmall, 1, "0000ff", "ffffff00", 1.2f, 5, 0},
    {0.75f, 0, kCmyk | kBox, 1, "123456", "abcdef", 0.8f, 0, 4},
};

// Renders `format` ("svg", "eps" or "emf") into `doc`; returns the result code.
inline int render(int symbology, const sample &s, const variant &v, const char *format, std::string &doc) {
    vorn_symbol *symbol = VornBarcode_Create();
    if (!symbol) return 11;
    symbol->symbology = symbology;
    symbol->input_mode = s.input_mode;
    symbol->scale = v.scale;
    symbol->show_hrt = v.show_hrt;
    symbol->dot_size = v.dot_size;
    symbol->whitespace_width = v.whitespace;
    symbol->border_width = v.border;
    std::strcpy(symbol->fgcolour, v.fg);
    std::strcpy(symbol->bgcolour, v.bg);
    const bool emf = std::strcmp(format, "emf") == 0;
    char path[64];
    if (emf) {
        std::snprintf(path, sizeof(path), "/tmp/vorn_corpus_%d.emf", static_cast<int>(getpid()));
    } else {
        std::snprintf(path, sizeof(path), "out.%s", format);
    }
    std::strcpy(symbol->outfile, path);
    symbol->output_options = v.options | (emf ? 0 : 0x0008);
    const auto *data = reinterpret_cast<const unsigned char *>(s.data);
    const int result = VornBarcode_Encode_and_Print(symbol, data, static_cast<int>(std::strlen(s.data)), v.rotation);
    doc.clear();
    if (result < 5) {
        if (emf) {
            std::ifstream in(path, std::ios::binary);
            doc.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::remove(path);
        } else {
            doc = symbol->rendered_text;
        }
    }
    VornBarcode_Delete(symbol);
    return result;
}

// Calls visit(name, document) for every case that renders.
template <class Visit>
void for_each_case(Visit visit) {
    static const char *const kFormats[] = {"svg", "eps", "emf"};
    std::string doc;
    for (int symbology = 1; symbology <= 145; symbology++) {
        if (!VornBarcode_ValidID(symbology)) continue;
        for (size_t si = 0; si < sizeof(kSamples) / sizeof(kSamples[0]); si++) {
            for (size_t vi = 0; vi < sizeof(kVariants) / sizeof(kVariants[0]); vi++) {
                for (const char *format : kFormats) {
                    if (render(symbology, kSamples[si], kVariants[vi], format, doc) >= 5) continue;
                    char name[64];
                    std::snprintf(name, sizeof(name), "%d/%zu/%zu/%s", symbology, si, vi, format);
                    visit(std::string(name), doc);
                }
            }
        }
    }
}

}  // namespace corpus

#endif
