// Readers of GS1 DataBar element widths and the zxing-wasm batch reader, shared by the DataBar and
// composite tests.
#ifndef VORN_TESTS_DBAR_READ_H
#define VORN_TESTS_DBAR_READ_H

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "vorn.h"

inline char gs1_check(const std::string &digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * ((digits.size() - i) % 2 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

inline std::string gtin14(const std::string &digits) {
    std::string g = std::string(13 - std::min<size_t>(13, digits.size()), '0') + digits.substr(0, 13);
    return g + gs1_check(g);
}

// Bracketed GS1 data as the readers give it back: AIs and data run together, GS after a variable-length
// field that another follows.
inline std::string element_string(const std::string &bracketed) {
    static const std::set<std::string> fixed_prefixes = {"00", "01", "02", "03", "04", "11", "12", "13",
                                                         "14", "15", "16", "17", "18", "19", "20", "31",
                                                         "32", "33", "34", "35", "36", "41"};
    std::string out;
    size_t i = 0;
    while (i < bracketed.size()) {
        const size_t close = bracketed.find(']', i);
        const std::string ai = bracketed.substr(i + 1, close - i - 1);
        size_t next = bracketed.find('[', close);
        if (next == std::string::npos) next = bracketed.size();
        out += ai + bracketed.substr(close + 1, next - close - 1);
        if (next < bracketed.size() && !fixed_prefixes.count(ai.substr(0, 2))) out += '\x1d';
        i = next;
    }
    return out;
}

inline std::string hrt_of(const std::string &bracketed) {
    std::string t = bracketed;
    for (char &c : t) c = c == '[' ? '(' : c == ']' ? ')' : c;
    return t;
}

// Reads many symbols with one zxing-wasm process; returns the bytes of the first symbol found in each
// ("<none>" when nothing is read).
inline std::vector<std::string> wasm_read_all(const std::vector<const vorn_symbol *> &symbols,
                                              const std::string &formats) {
    std::vector<std::string> files;
    std::string command = zxing_wasm_command() + " --batch " + formats;
    for (size_t i = 0; i < symbols.size(); ++i) {
        char path[] = "/tmp/vorn_rss_XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        const std::string pgm = std::string(path) + ".pgm";
        std::rename(path, pgm.c_str());
        write_pgm(matrix_to_image(symbols[i], 2, 6), pgm);
        files.push_back(pgm);
        command += " '" + pgm + "'";
    }
    std::map<std::string, std::string> by_file;
    if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char line[1 << 16];
        while (std::fgets(line, sizeof(line), p)) {
            const std::string l = line;
            const size_t f = l.find("\"file\":\"");
            if (f == std::string::npos) continue;
            const std::string file = l.substr(f + 8, l.find('"', f + 8) - f - 8);
            const size_t at = l.find("\"bytes\":[");
            if (at == std::string::npos) continue;
            std::string bytes;
            std::istringstream in(l.substr(at + 9, l.find(']', at) - at - 9));
            for (std::string v; std::getline(in, v, ',');) bytes += static_cast<char>(std::stoi(v));
            by_file[file] = bytes;
        }
        pclose(p);
    }
    std::vector<std::string> out;
    for (const std::string &f : files) {
        out.push_back(by_file.count(f) ? by_file[f] : "<none>");
        std::remove(f.c_str());
    }
    return out;
}

// Element widths of a row from `from` up to the last dark module, the first element's colour given.
inline std::vector<int> elements_of(const vorn_symbol *s, int row, int from = 0) {
    std::vector<int> w;
    int c = from;
    while (c < s->width) {
        const int start = c, bit = module_is_set(s, row, c);
        while (c < s->width && module_is_set(s, row, c) == bit) c++;
        w.push_back(c - start);
    }
    return w;
}

// Independent inverse of the width generation: the index of a composition of `n` modules among all
// valid ones (none wider than `widest`, at least one narrow unless `no_narrow`) in lexicographic order.
inline int composition_index(const std::vector<int> &widths, int n, int widest, bool no_narrow) {
    const int elements = static_cast<int>(widths.size());
    std::vector<int> w(static_cast<size_t>(elements), 1);
    int index = 0;
    // Enumerate recursively in lexicographic order until the composition is met.
    bool found = false;
    std::function<void(int, int)> walk = [&](int e, int left) {
        if (found) return;
        if (e == elements - 1) {
            if (left < 1 || left > widest) return;
            w[static_cast<size_t>(e)] = left;
            bool narrow = false;
            for (int x : w) narrow |= x == 1;
            if (!no_narrow && !narrow) return;
            if (w == widths) {
                found = true;
                return;
            }
            index++;
            return;
        }
        for (int v = 1; v <= widest && v <= left - (elements - 1 - e); ++v) {
            w[static_cast<size_t>(e)] = v;
            walk(e + 1, left - v);
            if (found) return;
        }
    };
    walk(0, n);
    return found ? index : -1;
}

// The ISO/IEC 24724 Limited character groups: base, odd modules, widest odd, widest even, even combinations.
struct limited_group {
    int base, odd, widest_odd, widest_even, even_count;
};
inline constexpr limited_group kLimitedGroups[7] = {
    {0, 17, 6, 3, 28},         {183064, 13, 5, 4, 728}, {820064, 9, 3, 6, 6454},  {1000776, 15, 5, 4, 203},
    {1491021, 11, 4, 5, 2408}, {1979845, 19, 8, 1, 1},  {1996939, 7, 1, 8, 16632}};

// Reads a Limited character's value back from its 14 element widths (odd first).
inline long long limited_value(const std::vector<int> &w) {
    std::vector<int> odd, even;
    for (int k = 0; k < 7; ++k) {
        odd.push_back(w[static_cast<size_t>(2 * k)]);
        even.push_back(w[static_cast<size_t>(2 * k + 1)]);
    }
    int odd_sum = 0;
    for (int x : odd) odd_sum += x;
    for (const limited_group &g : kLimitedGroups) {
        if (g.odd != odd_sum) continue;
        const int vo = composition_index(odd, g.odd, g.widest_odd, true);
        const int ve = composition_index(even, 26 - g.odd, g.widest_even, false);
        if (vo < 0 || ve < 0) return -1;
        return g.base + static_cast<long long>(vo) * g.even_count + ve;
    }
    return -1;
}

// The value of a Limited row: left x 2,013,571 + right, and its weighted checksum.
inline long long limited_row_value(const vorn_symbol *s, int row, int *checksum, std::vector<int> *check) {
    const std::vector<int> e = elements_of(s, row);  // from the light guard module
    const std::vector<int> left(e.begin() + 2, e.begin() + 16), right(e.begin() + 30, e.begin() + 44);
    int sum = 0, weight = 1;
    for (int k = 0; k < 28; ++k, weight = weight * 3 % 89)
        sum += weight * (k < 14 ? left[static_cast<size_t>(k)] : right[static_cast<size_t>(k - 14)]);
    *checksum = sum % 89;
    check->assign(e.begin() + 16, e.begin() + 30);
    return limited_value(left) * 2013571 + limited_value(right);
}

// The value of an Expanded character from its 8 element widths (odd first, in reading order).
inline int expanded_value(const std::vector<int> &c) {
    constexpr int bases[5] = {0, 348, 1388, 2948, 3988}, odd_modules[5] = {12, 10, 8, 6, 4};
    constexpr int widest_odd[5] = {7, 5, 4, 3, 1}, widest_even[5] = {2, 4, 5, 6, 8};
    constexpr int even_counts[5] = {4, 20, 52, 104, 204};
    std::vector<int> odd, even;
    for (int k = 0; k < 4; ++k) {
        odd.push_back(c[static_cast<size_t>(2 * k)]);
        even.push_back(c[static_cast<size_t>(2 * k + 1)]);
    }
    int sum = 0;
    for (int x : odd) sum += x;
    for (int g = 0; g < 5; ++g) {
        if (odd_modules[g] != sum) continue;
        return bases[g] + composition_index(odd, sum, widest_odd[g], false) * even_counts[g] +
               composition_index(even, 17 - sum, widest_even[g], true);
    }
    return -1;
}

// The first data character of an Expanded row (after the guard, the check character and finder A1).
inline int expanded_first_value(const vorn_symbol *s, int row) {
    const std::vector<int> e = elements_of(s, row);
    std::vector<int> c(e.begin() + 15, e.begin() + 23);
    std::reverse(c.begin(), c.end());
    return expanded_value(c);
}

#endif
