// Small helpers shared by the C++ tests.
#ifndef VORN_TESTS_FIXTURES_H
#define VORN_TESTS_FIXTURES_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/common.h"
#include "vorn.h"

struct record_deleter {
    void operator()(vorn_symbol *s) const { VornBarcode_Delete(s); }
};
using record_ptr = std::unique_ptr<vorn_symbol, record_deleter>;

inline record_ptr make_symbol(int symbology = VORN_CODE128) {
    record_ptr s(VornBarcode_Create());
    s->symbology = symbology;
    return s;
}

// Calls an encoder on a private, NUL-terminated copy of the data (encoders may modify their input).
template <typename Encoder>
int encode_with(Encoder encoder, vorn_symbol *s, const std::string &data) {
    std::vector<unsigned char> buf(data.begin(), data.end());
    buf.push_back(0);
    return encoder(s, buf.data(), static_cast<int>(data.size()));
}

// Bytes as a quoted C-like string (printable ASCII as it is, other bytes as \xNN), cut after `limit`, for
// failure messages.
inline std::string printable(const std::string &data, size_t limit = 48) {
    std::string out = "\"";
    for (size_t i = 0; i < data.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += "\"";
    if (data.size() > limit) out += "... (" + std::to_string(data.size()) + " bytes)";
    return out;
}

inline std::string text_of(const vorn_symbol *s) { return reinterpret_cast<const char *>(s->text); }

// Test data of a given length: capitals A to Z over and over, and digits in a fixed scramble.
inline std::string letters(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('A' + i % 26);
    return out;
}
inline std::string digits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + (i * 7 + 3) % 10);
    return out;
}

// Whether row y of the record's RGB bitmap is dark from column x0 up to x1.
inline bool dark_span(const vorn_symbol *s, int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
        if (s->bitmap[(static_cast<size_t>(y) * s->bitmap_width + x) * 3] >= 128) return false;
    }
    return true;
}

// UTF-8 form of one code point.
inline std::string utf8(unsigned int c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Element widths of one matrix row, bar first, one character ('0' + width) each.
inline std::string widths_of(const vorn_symbol *s, int row = 0) {
    std::string widths;
    int c = 0;
    while (c < s->width) {
        const int start = c;
        const int bit = module_is_set(s, row, c);
        while (c < s->width && module_is_set(s, row, c) == bit) c++;
        widths += static_cast<char>('0' + (c - start));
    }
    return widths;
}

#endif
