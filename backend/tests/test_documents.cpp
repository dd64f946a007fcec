// The text documents byte for byte: numbers as C's printf writes them, whatever the value, a corpus of
// documents of every built symbology compared with its recorded manifest, and sizes beyond what a float
// can hold refused instead of written as "inf".
#include <gtest/gtest.h>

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
    };
    const Case cases[] = {{"out.svg", "Error 684: Image too large for SVG"},
                          {"out.eps", "Error 649: Image too large for EPS"}};
    for (const Case &c : cases) {
        record_ptr s = make_symbol(VORN_CODE128);
        s->scale = 3e38f;
        s->output_options = VORN_BARCODE_MEMORY;
        std::strcpy(s->outfile, c.outfile);
        const auto *data = reinterpret_cast<const unsigned char *>("AB12");
        EXPECT_EQ(VornBarcode_Encode_and_Print(s.get(), data, 4, 0), VORN_ERROR_FILE_WRITE) << c.outfile;
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_STREQ(s->rendered_text, "");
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
