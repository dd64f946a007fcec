// Helpers shared by the QR family tests: reading format information back from a symbol, the
// zxing-wasm reader in batch form, and symbol inspection.
#ifndef VORN_TESTS_TEST_QR_COMMON_H
#define VORN_TESTS_TEST_QR_COMMON_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "vorn.h"

namespace qrtest {

// Characters of mode N, A, B or K (0 to 3) that a number of data bits holds.
inline int chars_in_bits(int bits, int mode) {
    switch (mode) {
        case 0: return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
        case 1: return bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
        case 2: return bits / 8;
        default: return bits / 13;
    }
}

inline bool dark(const vorn_symbol *s, int row, int col) { return module_is_set(s, row, col) != 0; }

// BCH remainder check of a (data << check_bits | remainder) word.
inline bool bch_valid(unsigned int word, unsigned int generator, int check_bits, int total_bits) {
    for (int i = total_bits - 1; i >= check_bits; --i) {
        if ((word >> i) & 1) word ^= generator << (i - check_bits);
    }
    return word == 0;
}

struct qr_format {
    bool valid = false;
    int level = 0;  // 1 L, 2 M, 3 Q, 4 H
    int mask = -1;
};

// First copy of the QR format information, beside the top-left finder (ISO/IEC 18004 7.9.1).
inline qr_format read_qr_format(const vorn_symbol *s) {
    static constexpr int pos[15][2] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                                       {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
    unsigned int word = 0;
    for (int i = 0; i < 15; ++i) word |= static_cast<unsigned int>(dark(s, pos[i][0], pos[i][1])) << i;
    word ^= 0x5412;
    qr_format f;
    f.valid = bch_valid(word, 0x537, 10, 15);
    static constexpr int level_of_bits[4] = {2, 1, 4, 3};  // 00 M, 01 L, 10 H, 11 Q
    f.level = level_of_bits[(word >> 13) & 3];
    f.mask = (word >> 10) & 7;
    return f;
}

struct micro_format {
    bool valid = false;
    int symbol_number = -1;  // 0 M1, 1 M2-L, 2 M2-M, 3 M3-L, 4 M3-M, 5 M4-L, 6 M4-M, 7 M4-Q
    int mask = -1;
};

inline micro_format read_micro_format(const vorn_symbol *s) {
    unsigned int word = 0;
    for (int c = 1; c <= 8; ++c) word |= static_cast<unsigned int>(dark(s, 8, c)) << (15 - c);
    for (int r = 1; r <= 7; ++r) word |= static_cast<unsigned int>(dark(s, r, 8)) << (r - 1);
    word ^= 0x4445;
    micro_format f;
    f.valid = bch_valid(word, 0x537, 10, 15);
    f.symbol_number = (word >> 12) & 7;
    f.mask = (word >> 10) & 3;
    return f;
}

inline std::string tools_dir() { return std::string(VORN_TEST_DATA) + "/../../../tools"; }

// Reads every image with one zxing-wasm process; entry i holds the bytes of image i, ok = false
// where nothing was read.
inline std::vector<decoded> wasm_read_batch(const std::vector<grey_image> &images, const std::string &formats) {
    std::vector<decoded> out(images.size());
    if (images.empty()) return out;
    char dir_template[] = "/tmp/vorn_wasm_XXXXXX";
    const char *dir = mkdtemp(dir_template);
    if (!dir) return out;
    std::vector<std::string> files;
    std::string cmd = "node '" + tools_dir() + "/zxing-wasm-read.mjs' --batch " + formats;
    for (size_t i = 0; i < images.size(); ++i) {
        files.push_back(std::string(dir) + "/" + std::to_string(i) + ".pgm");
        write_pgm(images[i], files.back());
        cmd += " '" + files.back() + "'";
    }
    cmd += " 2>/dev/null";
    std::string text;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    size_t line_start = 0;
    while (line_start < text.size()) {
        size_t line_end = text.find('\n', line_start);
        if (line_end == std::string::npos) line_end = text.size();
        const std::string line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        const size_t f = line.find("\"file\":\"");
        if (f == std::string::npos) continue;
        const size_t f_end = line.find('"', f + 8);
        const std::string file = line.substr(f + 8, f_end - f - 8);
        size_t index = 0;
        while (index < files.size() && files[index] != file) ++index;
        if (index == files.size()) continue;
        const size_t b = line.find("\"bytes\":[", f_end);
        if (b == std::string::npos) continue;
        decoded d;
        d.ok = true;
        const char *q = line.c_str() + b + 9;
        while (*q && *q != ']') {
            char *end;
            const long v = std::strtol(q, &end, 10);
            if (end == q) break;
            d.bytes.push_back(static_cast<char>(v));
            q = end;
            if (*q == ',') ++q;
        }
        out[index] = d;
    }
    for (const std::string &file : files) std::remove(file.c_str());
    rmdir(dir);
    return out;
}

}  // namespace qrtest

#endif
