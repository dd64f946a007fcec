// The text documents byte for byte: numbers as C's printf writes them, whatever the value, a corpus of
// documents of every built symbology compared with its recorded manifest, and sizes beyond what a float
// can hold refused instead of written as "inf".
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "render/output.h"
#include "render_corpus.h"

namespace {

std::string written(double v, int decimals) {
    text_doc doc;
    doc_put(doc, fixed_number{v, decimals});
    return std::string(doc.text());
}

std::string printed(double v, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
    return buf;
}

TEST(DocumentNumbers, FixedDecimalsMatchPrintf) {
    std::mt19937 rng(7);
    for (int i = 0; i < 300000; i++) {
        const int decimals = 1 + i % 3;
        uint32_t bits = rng();
        float any;
        std::memcpy(&any, &bits, sizeof(any));
        if (std::isfinite(any)) {
            ASSERT_EQ(written(any, decimals), printed(any, decimals)) << any;
        }
        // Drawing coordinates: hundredths and eighths, where ties to even matter.
        const float coordinate = static_cast<float>(rng() % 4000000) / 1000.0f - 2000.0f;
        ASSERT_EQ(written(coordinate, decimals), printed(coordinate, decimals)) << coordinate;
        const float eighth = static_cast<float>(rng() % 100000) / 8.0f;
        ASSERT_EQ(written(eighth, 2), printed(eighth, 2)) << eighth;
        const double opacity = (rng() % 256) / 255.0;  // a double, not a float
        ASSERT_EQ(written(opacity, 3), printed(opacity, 3)) << opacity;
    }
    for (double v : {0.0, -0.0, 0.125, 0.375, -0.001, 2.5, 1e9, 3.4e38, -3.4e38, 123456789.0}) {
        EXPECT_EQ(written(v, 2), printed(v, 2)) << v;
    }
}

TEST(DocumentNumbers, DigitsOfEveryMagnitude) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; i++) {
        const unsigned long long v = rng() >> (rng() % 64);
        for (const unsigned long long n : {v, v % 100000, v % 10000 + 9990}) {
            char buf[24];
            ASSERT_EQ(std::string(buf, write_digits(buf, n)), std::to_string(n));
        }
    }
}

TEST(DocumentNumbers, NonFiniteValuesMarkTheDocument) {
    text_doc doc;
    doc_add(doc, "x=", f2(1.5));
    EXPECT_TRUE(doc.finite);
    doc_add(doc, f2(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(doc.finite);
    EXPECT_EQ(doc.text(), "x=1.50");
}

TEST(DocumentNumbers, AScaleNearTheFloatMaximumIsRefused) {
    struct Case {
        const char *outfile;
        const char *message;
        int options;
    };
    const Case cases[] = {{"out.svg", "Error 684: Image too large for SVG", 0},
                          {"out.svg", "Error 684: Image too large for SVG", VORN_SVG_PATHS},
                          {"out.eps", "Error 649: Image too large for EPS", 0}};
    for (const Case &c : cases) {
        record_ptr s = make_symbol(VORN_CODE128);
        s->scale = 3e38f;
        s->output_options = VORN_BARCODE_MEMORY | c.options;
        std::strcpy(s->outfile, c.outfile);
        const auto *data = reinterpret_cast<const unsigned char *>("AB12");
        EXPECT_EQ(VornBarcode_Encode_and_Print(s.get(), data, 4, 0), VORN_ERROR_FILE_WRITE) << c.outfile;
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_STREQ(s->rendered_text, "");
    }
}

std::string svg_of(int symbology, const char *data, float scale, int options) {
    record_ptr s = make_symbol(symbology);
    s->scale = scale;
    s->output_options = VORN_BARCODE_MEMORY | options;
    std::strcpy(s->outfile, "out.svg");
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    EXPECT_EQ(VornBarcode_Encode_and_Print(s.get(), bytes, static_cast<int>(std::strlen(data)), 0), 0);
    return s->rendered_text;
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Rects stay the document unless paths are asked for; then the bars of a colour are one path, whose
// numbers are as short as their value allows: whole numbers without a point, fractions without
// trailing zeros.
TEST(SvgPaths, OnePathOfShortNumbersWhenAsked) {
    const std::string rects = svg_of(VORN_QRCODE, "paths", 1.0f, 0);
    EXPECT_EQ(rects.rfind("<?xml", 0), 0u);
    EXPECT_GT(count_of(rects, "<rect x=\""), 10u);

    const std::string whole = svg_of(VORN_QRCODE, "paths", 1.0f, VORN_SVG_PATHS);
    EXPECT_EQ(whole.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"42\" height=\"42\"", 0), 0u) << whole;
    EXPECT_EQ(count_of(whole, "<path"), 1u);
    EXPECT_EQ(count_of(whole, "<rect"), 1u);  // the background
    EXPECT_EQ(whole.find('.', whole.find(" d=\"")), std::string::npos) << whole;
    EXPECT_LT(whole.size() * 4, rects.size());

    const std::string fraction = svg_of(VORN_QRCODE, "paths", 0.37f, VORN_SVG_PATHS);
    const size_t d = fraction.find(" d=\"");
    ASSERT_NE(d, std::string::npos);
    const std::string data = fraction.substr(d + 4, fraction.find('"', d + 4) - d - 4);
    EXPECT_NE(data.find(".74"), std::string::npos) << data;  // a module is 0.74 wide
    EXPECT_NE(data.find('-'), std::string::npos) << data;    // relative steps back
    for (size_t i = 0; i + 1 < data.size(); i++) {
        const bool ends_number = !std::isdigit(static_cast<unsigned char>(data[i + 1])) && data[i + 1] != '.';
        if (ends_number && data[i] == '0') {
            // A trailing zero only ends a whole number ("10"), never a fraction ("0.70").
            size_t j = i;
            while (j > 0 && std::isdigit(static_cast<unsigned char>(data[j - 1]))) j--;
            EXPECT_FALSE(j > 0 && data[j - 1] == '.') << data.substr(j > 8 ? j - 8 : 0, 16);
        }
    }
}

// The manifest holds the length and FNV-1a digest of each document of the corpus as the writers made it
// when it was recorded (tools/render_corpus.cpp rewrites it after a deliberate change). Cases that render
// now but are not in the manifest (symbologies built since) are not compared.
TEST(DocumentCorpus, EveryDocumentIsByteForByteAsRecorded) {
    std::ifstream in(VORN_TEST_DATA "/render_corpus.txt");
    ASSERT_TRUE(in) << "manifest missing";
    std::map<std::string, std::string> manifest;
    std::string name, length, digest;
    while (in >> name >> length >> digest) manifest[name] = length + " " + digest;
    ASSERT_GT(manifest.size(), 1000u);

    size_t compared = 0;
    corpus::for_each_case([&](const std::string &case_name, const std::string &doc) {
        const auto it = manifest.find(case_name);
        if (it == manifest.end()) return;
        char got[48];
        std::snprintf(got, sizeof(got), "%zu %016" PRIx64, doc.size(), corpus::fnv1a(doc));
        EXPECT_EQ(it->second, got) << case_name;
        compared++;
    });
    EXPECT_EQ(compared, manifest.size()) << "cases of the manifest that no longer render";
}

}  // namespace
