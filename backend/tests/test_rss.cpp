// GS1 DataBar: round trips of every form through zxing-cpp (Omnidirectional, Expanded) and the zxing-wasm
// reader (also Limited and the stacked forms), the encodation methods and general-purpose field of
// Expanded, row layouts, separators, the linkage flag and the messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "gs1/general_field.h"
#include "gs1/rss.h"

namespace {

int encode(vorn_symbol *s, const std::string &data) {
    switch (s->symbology) {
        case VORN_DBAR_LTD:
        case VORN_DBAR_LTD_CC: return encode_with(rsslimited, s, data);
        case VORN_DBAR_EXP:
        case VORN_DBAR_EXPSTK:
        case VORN_DBAR_EXP_CC:
        case VORN_DBAR_EXPSTK_CC: return encode_with(rssexpanded, s, data);
        default: return encode_with(rss14, s, data);
    }
}

record_ptr make(int symbology, int option_1 = -1, int option_2 = 0) {
    record_ptr s = make_symbol(symbology);
    s->option_1 = option_1;
    s->option_2 = option_2;
    return s;
}

// Encodes with the debug listing on and returns it.
std::string encode_traced(vorn_symbol *s, const std::string &data, int *ret) {
    s->debug = 1;
    testing::internal::CaptureStdout();
    *ret = encode(s, data);
    std::string out = testing::internal::GetCapturedStdout();
    s->debug = 0;
    return out;
}

int method_of(const std::string &trace) {
    const size_t at = trace.find("Now using method ");
    return at == std::string::npos ? -1 : std::stoi(trace.substr(at + 17));
}

char gs1_check(const std::string &digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * ((digits.size() - i) % 2 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string gtin14(const std::string &digits) {
    std::string g = std::string(13 - std::min<size_t>(13, digits.size()), '0') + digits.substr(0, 13);
    return g + gs1_check(g);
}

// Bracketed GS1 data as the readers give it back: AIs and data run together, GS after a variable-length
// field that another follows.
std::string element_string(const std::string &bracketed) {
    static const std::set<std::string> fixed_prefixes = {"00", "01", "02", "03", "04", "11", "12", "13", "14", "15",
                                                         "16", "17", "18", "19", "20", "31", "32", "33", "34", "35",
                                                         "36", "41"};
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

std::string hrt_of(const std::string &bracketed) {
    std::string t = bracketed;
    for (char &c : t) c = c == '[' ? '(' : c == ']' ? ')' : c;
    return t;
}

// Reads many symbols with one zxing-wasm process; returns the bytes of the first symbol found in each
// ("<none>" when nothing is read).
std::vector<std::string> wasm_read_all(const std::vector<const vorn_symbol *> &symbols, const std::string &formats) {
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
std::vector<int> elements_of(const vorn_symbol *s, int row, int from = 0) {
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
int composition_index(const std::vector<int> &widths, int n, int widest, bool no_narrow) {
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Omnidirectional and its stacked forms

// Data values whose characters sit at the edges of the character groups.
std::vector<std::string> omni_edge_values() {
    const int outer_edges[] = {0, 160, 161, 960, 961, 2014, 2015, 2714, 2715, 2840};
    const int inner_edges[] = {0, 335, 336, 1035, 1036, 1515, 1516, 1596};
    std::vector<std::string> out;
    for (size_t k = 0; k < 10; ++k) {
        const long long right = outer_edges[k] * 1597LL + inner_edges[k % 8];
        const long long left = (k % 2 ? 1379 : 0) * 1597LL + inner_edges[(k + 3) % 8];
        char buf[20];
        std::snprintf(buf, sizeof(buf), "%013lld", left * 4537077LL + right);
        out.push_back(buf);
    }
    return out;
}

TEST(DataBar, OmnidirectionalAndStackedRoundTrip) {
    std::vector<std::string> inputs = {"0950110153000", "09501101530003", "1", "0000000000000", "9999999999999",
                                       "2001234567890", "12345678901231"};
    for (const std::string &v : omni_edge_values()) inputs.push_back(v);

    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    std::vector<std::string> expected;
    for (const std::string &in : inputs) {
        SCOPED_TRACE(in);
        const std::string gtin = gtin14(in.size() == 14 ? in.substr(0, 13) : in);
        record_ptr omni = make(VORN_DBAR_OMN);
        ASSERT_EQ(encode(omni.get(), in), 0) << omni->errtxt;
        EXPECT_EQ(text_of(omni.get()), "(01)" + gtin);
        ASSERT_EQ(omni->rows, 1);
        EXPECT_EQ(omni->width, 96);
        const decoded d = zxing_read_one(omni.get(), "DataBar");
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.text, gtin);
        for (int symbology : {VORN_DBAR_OMN, VORN_DBAR_STK, VORN_DBAR_OMNSTK}) {
            record_ptr s = make(symbology);
            ASSERT_EQ(encode(s.get(), in), 0) << s->errtxt;
            symbols.push_back(s.get());
            records.push_back(std::move(s));
            expected.push_back(gtin);
        }
    }
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBar");
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], expected[i]) << "symbology " << symbols[i]->symbology;
    }
}

TEST(DataBar, StackedLayouts) {
    record_ptr stacked = make(VORN_DBAR_STK);
    ASSERT_EQ(encode(stacked.get(), "0950110153000"), 0);
    ASSERT_EQ(stacked->rows, 3);
    EXPECT_EQ(stacked->width, 50);
    EXPECT_EQ(stacked->row_height[0], 5);
    EXPECT_EQ(stacked->row_height[1], 1);
    EXPECT_EQ(stacked->row_height[2], 7);
    EXPECT_EQ(text_of(stacked.get()), "");
    // The top row ends in one dark and one light module, the bottom row starts with them.
    EXPECT_TRUE(module_is_set(stacked.get(), 0, 48));
    EXPECT_FALSE(module_is_set(stacked.get(), 0, 49));
    EXPECT_TRUE(module_is_set(stacked.get(), 2, 0));
    EXPECT_FALSE(module_is_set(stacked.get(), 2, 1));

    // Both halves together hold the omnidirectional row's 46 elements.
    record_ptr omni = make(VORN_DBAR_OMN);
    ASSERT_EQ(encode(omni.get(), "0950110153000"), 0);
    // Element runs from column 0, which is light in the top and the omnidirectional rows.
    const std::vector<int> whole = elements_of(omni.get(), 0);
    const std::vector<int> top = elements_of(stacked.get(), 0), bottom = elements_of(stacked.get(), 2, 2);
    ASSERT_EQ(whole.size(), 46u);
    ASSERT_EQ(top.size(), 25u);
    ASSERT_EQ(bottom.size(), 23u);
    EXPECT_EQ(std::vector<int>(top.begin(), top.begin() + 23), std::vector<int>(whole.begin(), whole.begin() + 23));
    EXPECT_EQ(bottom, std::vector<int>(whole.begin() + 23, whole.end()));

    // Separator between the halves: columns 1 to 3 light; where the rows agree, dark over light.
    for (int c = 0; c < 50; ++c) {
        const bool above = module_is_set(stacked.get(), 0, c), below = module_is_set(stacked.get(), 2, c);
        const bool sep = module_is_set(stacked.get(), 1, c);
        if (c < 4 || c > 45) {
            EXPECT_FALSE(sep) << c;
        } else if (above == below) {
            EXPECT_EQ(sep, !above) << c;
        }
    }

    record_ptr omni_stacked = make(VORN_DBAR_OMNSTK);
    ASSERT_EQ(encode(omni_stacked.get(), "0950110153000"), 0);
    ASSERT_EQ(omni_stacked->rows, 5);
    EXPECT_EQ(omni_stacked->width, 50);
    for (int r : {0, 4}) EXPECT_EQ(omni_stacked->row_height[r], 33);
    for (int r : {1, 2, 3}) EXPECT_EQ(omni_stacked->row_height[r], 1);
    for (int c = 0; c < 50; ++c) EXPECT_EQ(module_is_set(omni_stacked.get(), 2, c), c >= 5 && c <= 45 && c % 2 == 1) << c;
}

// A separator row over a data row: light over dark and outside [from, to); the complement elsewhere,
// except over the finders, where no two dark separator modules touch (wide light elements alternate).
void expect_separator(const vorn_symbol *s, int sep, int data, int from, int to,
                      const std::vector<rss_finder_span> &finders) {
    for (int c = 0; c < s->width; ++c) {
        const bool d = module_is_set(s, data, c), x = module_is_set(s, sep, c);
        bool in_finder = false;
        for (const rss_finder_span &f : finders) in_finder |= c >= f.start && c < f.end;
        if (c < from || c >= to || d) {
            EXPECT_FALSE(x) << "column " << c;
        } else if (!in_finder) {
            EXPECT_TRUE(x) << "column " << c;
        } else {
            EXPECT_FALSE(x && module_is_set(s, sep, c - 1)) << "column " << c;
            EXPECT_TRUE(x || module_is_set(s, sep, c - 1)) << "column " << c;
        }
    }
}

TEST(DataBar, CompositeSeparatorsAndLinkage) {
    // The linkage flag adds 10^13 to the value; zxing-cpp shows it as a leading "1".
    record_ptr linked = make(VORN_DBAR_OMN, RSS_LINKAGE_FLAG);
    ASSERT_EQ(encode(linked.get(), "0950110153000"), 0);
    const decoded d = zxing_read_one(linked.get(), "DataBar");
    EXPECT_EQ(d.text, std::string("10950110153000") + gs1_check("10950110153000"));
    EXPECT_EQ(text_of(linked.get()), "(01)09501101530003");

    struct {
        int symbology;
        int rows;
        int data_row;
        int from, to;
        std::vector<rss_finder_span> finders;
    } cases[] = {
        {VORN_DBAR_OMN_CC, 2, 1, 4, 92, {{18, 33}, {63, 78}}},
        {VORN_DBAR_STK_CC, 4, 1, 4, 46, {{18, 33}}},
        {VORN_DBAR_OMNSTK_CC, 6, 1, 4, 46, {{18, 33}}},
        {VORN_DBAR_LTD_CC, 2, 1, 4, 70, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbology);
        record_ptr s = make(c.symbology, RSS_LINKAGE_FLAG);
        ASSERT_EQ(encode(s.get(), "0950110153000"), 0) << s->errtxt;
        ASSERT_EQ(s->rows, c.rows);
        EXPECT_EQ(s->row_height[0], 1);
        expect_separator(s.get(), 0, c.data_row, c.from, c.to, c.finders);
    }
    // The separators inside Stacked Omnidirectional follow the same rule over their own rows.
    record_ptr omni_stacked = make(VORN_DBAR_OMNSTK);
    ASSERT_EQ(encode(omni_stacked.get(), "0950110153000"), 0);
    expect_separator(omni_stacked.get(), 1, 0, 4, 46, {{18, 33}});
    expect_separator(omni_stacked.get(), 3, 4, 4, 46, {{17, 32}});
}
