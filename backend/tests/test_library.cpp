// Record lifecycle, symbology table and capability queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/encoders.h"
#include "fixtures.h"
#include "vorn.h"

namespace {

// Checks the library's public calls without encoding any data: the state of a freshly created
// record, null handling, which symbology numbers are accepted, capability masks and the version
// number. The expected values are written out here rather than read from the library's tables, so
// a changed default or table entry fails until it is changed here as well.
TEST(Library, NewRecordHasDefaults) {
    record_ptr s(VornBarcode_Create());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->symbology, 20);
    EXPECT_STREQ(s->fgcolour, "000000");
    EXPECT_STREQ(s->bgcolour, "ffffff");
    // On char pointers EXPECT_EQ compares addresses, so both spellings must refer to the same
    // buffer, not merely to equal text.
    EXPECT_EQ(s->fgcolor, s->fgcolour);
    EXPECT_EQ(s->bgcolor, s->bgcolour);
    EXPECT_STREQ(s->outfile, "out.gif");
    EXPECT_FLOAT_EQ(s->scale, 1.0f);
    // -1 leaves the choice to the encoder; 0 could not, since PDF417 takes 0 as a real security
    // level.
    EXPECT_EQ(s->option_1, -1);
    EXPECT_EQ(s->option_2, 0);
    EXPECT_EQ(s->option_3, 0);
    EXPECT_EQ(s->show_hrt, 1);
    EXPECT_EQ(s->fontsize, 8);
    EXPECT_FLOAT_EQ(s->dot_size, 0.8f);
    EXPECT_EQ(s->height, 0);
    EXPECT_EQ(s->rows, 0);
    EXPECT_EQ(s->width, 0);
    EXPECT_EQ(s->eci, 0);
    EXPECT_EQ(s->input_mode, 0);
    EXPECT_EQ(s->rendered_text[0], '\0');
    EXPECT_EQ(s->text[0], '\0');
    EXPECT_EQ(s->errtxt[0], '\0');
    EXPECT_EQ(s->bitmap, nullptr);
    EXPECT_EQ(s->vector, nullptr);
    EXPECT_EQ(s->debug, 0);
    EXPECT_EQ(s->warn_level, 0);
}

// There is nothing to compare: the test passes if both calls return without crashing.
TEST(Library, NullRecordIsIgnored) {
    VornBarcode_Clear(nullptr);
    VornBarcode_Delete(nullptr);
}

TEST(Library, ValidIdAcceptsExactlyTheTable) {
    const int accepted[] = {1,   2,   3,   4,   6,   7,   8,   9,   13,  14,  16,  18,  20,  21,  22,  23,
                            24,  25,  28,  29,  30,  31,  32,  34,  35,  37,  38,  40,  47,  49,  50,  51,
                            52,  53,  55,  56,  57,  58,  60,  63,  66,  67,  68,  69,  70,  71,  72,  73,
                            74,  75,  76,  77,  79,  80,  81,  82,  84,  85,  86,  87,  89,  90,  92,  93,
                            96,  97,  98,  99,  102, 104, 106, 108, 110, 112, 115, 116, 121, 128, 129, 130,
                            131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145};
    // Guards the list itself, so an entry lost or added by mistake is noticed.
    ASSERT_EQ(sizeof(accepted) / sizeof(accepted[0]), 95u);
    bool expect[200] = {};
    for (int n : accepted) expect[n] = true;
    for (int n = -5; n < 200; ++n) {
        // The n >= 0 test must come first, as it keeps negative numbers from indexing expect.
        EXPECT_EQ(VornBarcode_ValidID(n), n >= 0 && expect[n] ? 1 : 0) << n;
    }
    // Every accepted number is built.
    for (int n : accepted) EXPECT_NE(find_symbology(n)->encoder, nullptr) << n;
}

TEST(Library, CapabilityQueries) {
    EXPECT_EQ(VornBarcode_Cap(58, 0xFFFF), 0x0D70u);
    EXPECT_EQ(VornBarcode_Cap(71, 0xFFFF), 0x0370u);
    // The mask filters the answer: symbology 20 has 0x0203, and asking for bit 1 alone gives 1.
    EXPECT_EQ(VornBarcode_Cap(20, 1), 1u);
    EXPECT_EQ(VornBarcode_Cap(20, 0xFFFF), 0x0203u);
    EXPECT_EQ(VornBarcode_Cap(130, 0xFFFF), 0x002Du);
    EXPECT_EQ(VornBarcode_Cap(144, 0xFFFF), 0x0330u);
    // 39 is a gap inside the table, 146 lies just past its last number; both report no
    // capabilities.
    EXPECT_EQ(VornBarcode_Cap(39, 0xFFFF), 0u);
    EXPECT_EQ(VornBarcode_Cap(146, 0xFFFF), 0u);
    EXPECT_EQ(VornBarcode_Cap(-1, 0xFFFF), 0u);
    for (int n = 0; n < 200; ++n) {
        EXPECT_EQ(VornBarcode_Cap(n, 0xFFFF) & ~0x0F7Fu, 0u) << n;  // 0x0080 and 0x1000+ never set
    }
}

TEST(Library, Version) { EXPECT_EQ(VornBarcode_Version(), 20919); }

}  // namespace
