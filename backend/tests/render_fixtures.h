// Helpers for the renderer tests: hand-built EAN/UPC rows and external rasterisers.
#ifndef VORN_TESTS_RENDER_FIXTURES_H
#define VORN_TESTS_RENDER_FIXTURES_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/common.h"
#include "decode_util.h"
#include "vorn.h"

// Appends one row from a string of '0'/'1' modules.
inline void add_row(vorn_symbol *s, const std::string &modules, int row_height = 0) {
    for (size_t c = 0; c < modules.size(); c++) {
        if (modules[c] == '1') set_module(s, s->rows, static_cast<int>(c));
    }
    s->row_height[s->rows] = row_height;
    s->rows++;
    if (static_cast<int>(modules.size()) > s->width) s->width = static_cast<int>(modules.size());
}

// EAN/UPC digit patterns as modules; left-hand odd (L) codes start with a space.
inline std::string ean_digit(int digit, char set) {
    static const char *const kWidths[10] = {"3211", "2221", "2122", "1411", "1132",
                                            "1231", "1114", "1312", "1213", "3112"};
    std::string w = kWidths[digit];
    if (set == 'G') w = std::string(w.rbegin(), w.rend());
    std::string out;
    bool bar = set == 'R';
    for (char c : w) {
        out.append(static_cast<size_t>(c - '0'), bar ? '1' : '0');
        bar = !bar;
    }
    return out;
}

// The 95 modules of an EAN-13 symbol for 13 digits.
inline std::string ean13_modules(const std::string &digits) {
    static const char *const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                            "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    const char *parity = kParity[digits[0] - '0'];
    std::string m = "101";
    for (int i = 1; i <= 6; i++) m += ean_digit(digits[i] - '0', parity[i - 1]);
    m += "01010";
    for (int i = 7; i <= 12; i++) m += ean_digit(digits[i] - '0', 'R');
    m += "101";
    return m;
}

// A two-digit EAN add-on (20 modules).
inline std::string ean_addon2_modules(const std::string &digits) {
    const int value = std::stoi(digits) % 4;
    std::string m = "1011";
    m += ean_digit(digits[0] - '0', (value & 2) ? 'G' : 'L');
    m += "01";
    m += ean_digit(digits[1] - '0', (value & 1) ? 'G' : 'L');
    return m;
}

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool spit(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    return static_cast<bool>(out);
}

// Runs a command and returns its standard output.
inline std::string run_command(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Reads a binary PGM (P5, maxval 255) as written by Ghostscript's pgmraw device.
inline grey_image read_pgm(const std::string &path) {
    grey_image image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P5") return image;
    auto next_int = [&]() {
        int v = 0;
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> v;
        return v;
    };
    image.width = next_int();
    image.height = next_int();
    next_int();
    in.get();
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    in.read(reinterpret_cast<char *>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

// Decodes any image file ImageMagick reads into 8-bit RGB (empty on failure).
struct rgb_image {
    int width = 0, height = 0;
    std::string pixels;  // 3 bytes per pixel, row-major
};
inline rgb_image magick_rgb(const std::string &path) {
    rgb_image image;
    const std::string ppm = run_command("convert '" + path + "' -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P6" || maxval != 255) return rgb_image{};
    in.get();
    image.pixels = ppm.substr(static_cast<size_t>(in.tellg()));
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) return rgb_image{};
    return image;
}

// A fresh path under the temporary directory for this test.
inline std::string temp_path(const std::string &name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vorn_render_" +
           std::to_string(getpid()) + "_" + name;
}

#endif
