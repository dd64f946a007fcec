// GS1 bracket syntax: verification results, messages and the reduced string.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "gs1/gs1.h"

namespace {

// Feeds bracketed GS1 strings to gs1_verify and checks three results: the return code, the
// complete message text and the reduced string. Calls to the checker go through verify, which
// builds a new symbol and exactly sized buffers for one input and returns the results by value, so
// the tests share no state and can run in any order. Most tests are tables of literal rows;
// expect_faults walks those about faults, comparing code and message but not the reduced string.
// In these tables 0 means accepted, 4 a warning that still yields a reduced string, and 6 an
// error.
struct verified {
    int rc;
    std::string message;
    // Text up to the first NUL in the output buffer. It stays empty when rc is 5 or more, so an
    // empty value doesn't show that the checker wrote nothing.
    std::string reduced;
};

// Runs gs1_verify with a reduced buffer of exactly length + 1 bytes, as its callers size it.
verified verify(const std::string &data, int warn_level = 0) {
    // A new symbol per call keeps an earlier input's errtxt from showing up in this result. The
    // expected empty messages depend on that.
    record_ptr s = make_symbol(VORN_GS1_128);
    s->warn_level = warn_level;
    // The copy has no terminating NUL, so the checker has to go by the length it is given.
    // Unsigned bytes also let a value such as 0x80 arrive as 128 rather than as a negative char.
    std::vector<unsigned char> source(data.begin(), data.end());
    // The non-zero fill makes the terminator check meaningful: a NUL found later must have been
    // written by gs1_verify. A zeroed buffer would hide a missing terminator.
    std::vector<unsigned char> reduced(data.size() + 1, 0xEE);
    const int rc = gs1_verify(s.get(), source.data(), static_cast<int>(data.size()), reduced.data());
    verified v{rc, s->errtxt, ""};
    // Takes in both success (0) and warnings (4), which must leave a terminated string. After an
    // error the buffer's content is not examined.
    if (rc < 5) {
        // The search is bounded by the buffer size and comes before the copy, because assign reads
        // until it meets a NUL and would run off the end of an unterminated buffer.
        const void *nul = std::memchr(reduced.data(), 0, reduced.size());
        // A fatal ASSERT can't be used in a function that returns a value, so the failure is
        // recorded here and the condition below skips the copy.
        EXPECT_NE(nul, nullptr) << data;
        if (nul) v.reduced.assign(reinterpret_cast<const char *>(reduced.data()));
    }
    return v;
}

// Row for input that must be accepted outright. The expected return code of 0 is not stored, since
// the loop using these rows asserts it.
struct reduce_case {
    const char *data;
    const char *reduced;
};

// FNC1 ("[") only after a variable-length field that another AI follows.
TEST(GS1Verify, ValidInputReduces) {
    // A separator depends on the AI, not on whether its data happens to have a fixed size: (4321)
    // holds one digit here, yet "[4321]1[4307]GB" becomes "43211[4307GB". The two 0229 rows at the
    // end pin leap days: years 24 and 00 both accept 29 February, whereas year 25 is rejected in
    // ContentWarnings.
    const reduce_case cases[] = {
        // No separator after (01) and (17), one after (10), none at the end.
        {"[01]09501101530003[17]250101[10]ABC[21]1", "01095011015300031725010110ABC[211"},
        {"[01]09501101530003", "0109501101530003"},
        {"[10]ABC[01]09501101530003", "10ABC[0109501101530003"},
        {"[00]106141411234567897[3103]000189[15]251231[10]A1", "0010614141123456789731030001891525123110A1"},
        // (41n) has a predefined length like (01).
        {"[20]12[11]250100[412]0614141123452[30]1", "2012112501004120614141123452301"},
        {"[235]ABC[10]X", "235ABC[10X"},
        {"[91]x!\"%&'()*+,-./:;<=>?_z", "91x!\"%&'()*+,-./:;<=>?_z"},
        {"[8013]1987654Ad4X4bL5ttr2310c2K", "80131987654Ad4X4bL5ttr2310c2K"},
        {"[8007]GB82WEST12345698765432", "8007GB82WEST12345698765432"},
        {"[8007]DE89370400440532013000[8006]123456789012310102", "8007DE89370400440532013000[8006123456789012310102"},
        {"[8008]21010112", "800821010112"},
        {"[8008]210101235959", "8008210101235959"},
        {"[7007]210101211231[7003]2512312359", "7007210101211231[70032512312359"},
        {"[4324]2512000000[4321]1[4307]GB[423]276040", "43242512000000[43211[4307GB[423276040"},
        {"[421]276ABC[3912]978123[7030]999X", "421276ABC[3912978123[7030999X"},
        {"[4300]A%20B[8011]0[8001]12345678901291", "4300A%20B[80110[800112345678901291"},
        {"[8003]00614141123452X[8010]12#-/[7040]1AB_", "800300614141123452X[801012#-/[70401AB_"},
        {"[253]0614141123452ABC[255]0614141123452123[3375]123456",
         "2530614141123452ABC[2550614141123452123[3375123456"},
        {"[8110]106141411234562501101233251231[8200]http://x", "8110106141411234562501101233251231[8200http://x"},
        {"[8110]1061414112345625011012390101[8112]006141411234560123456",
         "81101061414112345625011012390101[8112006141411234560123456"},
        {"[17]240229", "17240229"},
        {"[17]000229", "17000229"},
    };
    for (const reduce_case &c : cases) {
        const verified v = verify(c.data);
        // The message is printed on failure because the code alone would not tell which check
        // rejected the row.
        EXPECT_EQ(v.rc, 0) << c.data << ": " << v.message;
        EXPECT_EQ(v.reduced, c.reduced) << c.data;
    }
}

struct fault_case {
    const char *data;
    int rc;
    // Compared in full, including the leading number, so rewording or renumbering a message breaks
    // the row. An empty string means no message is expected.
    const char *message;
};

// Takes a half-open pointer range, so one helper serves tables of different sizes. The same
// warn_level applies to the whole range.
void expect_faults(const fault_case *begin, const fault_case *end, int warn_level = 0) {
    // The checks inside are non-fatal, so one bad row doesn't hide the rows after it. Each failure
    // prints the input to identify it.
    for (const fault_case *c = begin; c != end; ++c) {
        const verified v = verify(c->data, warn_level);
        EXPECT_EQ(v.rc, c->rc) << c->data;
        EXPECT_EQ(v.message, c->message) << c->data;
    }
}

// Syntax faults are errors whatever the warning level.
TEST(GS1Verify, SyntaxErrors) {
    // Several rows hold two faults and pin which one is reported. "[[0A]]x" gives nesting rather
    // than the non-numeric AI, and "[99]" gives the empty field rather than an unknown AI. In
    // "[10]\x7f\x01" the DEL comes first and is reported, not the control character after it.
    const fault_case cases[] = {
        {"[10]A\x80", 6, "250: Extended ASCII characters are not supported by GS1"},
        {"[10]A\x1f", 6, "251: Control characters are not supported by GS1"},
        {"[10]A\x7f", 6, "263: DEL characters are not supported by GS1"},
        {"[10]\x7f\x01", 6, "263: DEL characters are not supported by GS1"},
        {"[01", 6, "253: Malformed AI in input data (brackets don't match)"},
        {"[01]1]", 6, "253: Malformed AI in input data (brackets don't match)"},
        {"[01]1[", 6, "253: Malformed AI in input data (brackets don't match)"},
        {"[[01]]x", 6, "254: Found nested brackets in input data"},
        {"[[0A]]x", 6, "254: Found nested brackets in input data"},
        {"[12345]1", 6, "255: Invalid AI in input data (AI too long)"},
        {"[1]1", 6, "256: Invalid AI in input data (AI too short)"},
        {"[]1", 6, "256: Invalid AI in input data (AI too short)"},
        {"[0A]1", 6, "257: Invalid AI in input data (non-numeric characters in AI)"},
        {"[99]", 6, "258: Empty data field in input data"},
        {"[01][10]X", 6, "258: Empty data field in input data"},
        {"[10]X[99]", 6, "258: Empty data field in input data"},
    };
    expect_faults(std::begin(cases), std::end(cases));
    expect_faults(std::begin(cases), std::end(cases), VORN_WARN_RELAXED_GS1);
    // Kept out of the table because its severity depends on the level: it is an error here, but a
    // warning under the relaxed level, as the next test shows.
    EXPECT_EQ(verify("01234").rc, 6);
    EXPECT_EQ(verify("01234").message, "252: Data does not start with an AI");
    EXPECT_EQ(verify("").message, "252: Data does not start with an AI");

    // The explicit length of 7 is needed: built from the literal alone, the string would stop at
    // the NUL and hold just "[10]A". For the same reason this input can't be a fault_case row,
    // which stores a plain C string.
    const std::string with_nul("[10]A\0B", 7);
    EXPECT_EQ(verify(with_nul).rc, 6);
    EXPECT_EQ(verify(with_nul).message, "262: NUL characters not permitted in GS1 mode");
    // "]" before any "[" is unbalanced even when the counts match.
    EXPECT_EQ(verify("]01[", VORN_WARN_RELAXED_GS1).message, "253: Malformed AI in input data (brackets don't match)");
}

// Unknown AIs and data of the wrong length: errors, warnings with the relaxed level.
TEST(GS1Verify, AiAndLengthErrors) {
    // "[001]1" and "[0010]1" show that the number of digits in an AI matters. As integers they
    // equal 1 and 10, the values of the valid (01) and (10), so a lookup by number alone would
    // accept them.
    const fault_case errors[] = {
        {"[01]123", 6, "259: Invalid data length for AI (01)"},
        {"[00]123", 6, "259: Invalid data length for AI (00)"},
        {"[01]095011015300031", 6, "259: Invalid data length for AI (01)"},
        {"[10]123456789012345678901", 6, "259: Invalid data length for AI (10)"},
        {"[8001]1234", 6, "259: Invalid data length for AI (8001)"},
        {"[8008]210101121", 6, "259: Invalid data length for AI (8008)"},
        {"[7007]2101012112", 6, "259: Invalid data length for AI (7007)"},
        {"[999]X", 6, "260: Invalid AI (999)"},
        {"[14]123456", 6, "260: Invalid AI (14)"},
        {"[3106]123456", 6, "260: Invalid AI (3106)"},
        {"[3385]123456", 6, "260: Invalid AI (3385)"},
        {"[3166]123456", 6, "260: Invalid AI (3166)"},
        {"[715]X", 6, "260: Invalid AI (715)"},
        {"[001]1", 6, "260: Invalid AI (001)"},
        {"[0010]1", 6, "260: Invalid AI (0010)"},
        // A warning is overwritten by the later error.
        {"[01]09501101530004[01]123", 6, "259: Invalid data length for AI (01)"},
    };
    expect_faults(std::begin(errors), std::end(errors));

    // Reuses the rows for their data and message only. The stored code of 6 holds for the default
    // level, so expect_faults can't be used and 4 is asserted directly.
    for (const fault_case &c : errors) {
        const verified v = verify(c.data, VORN_WARN_RELAXED_GS1);
        EXPECT_EQ(v.rc, 4) << c.data;
        EXPECT_EQ(v.message, c.message) << c.data;
    }
    // An unknown AI is treated as variable-length when reducing, so "[" is kept after its data and
    // the next field can still be told apart.
    const verified relaxed = verify("[999]X[10]Y", VORN_WARN_RELAXED_GS1);
    EXPECT_EQ(relaxed.rc, 4);
    EXPECT_EQ(relaxed.reduced, "999X[10Y");
    // With no brackets to remove, the data passes through unchanged, and the result is as long as
    // the input.
    const verified no_ai = verify("01234", VORN_WARN_RELAXED_GS1);
    EXPECT_EQ(no_ai.rc, 4);
    EXPECT_EQ(no_ai.message, "252: Data does not start with an AI");
    EXPECT_EQ(no_ai.reduced, "01234");
}

// Structure problems (kind 4) are warnings at every level.
TEST(GS1Verify, StructureWarnings) {
    // Message 259 appears here with code 4 and in the previous test with code 6, so severity can't
    // be worked out from the message number. It depends on which check found the wrong length.
    const fault_case cases[] = {
        {"[401]1", 4, "259: Invalid data length for AI (401)"},
        {"[423]1234", 4, "259: Invalid data length for AI (423)"},
        {"[8007]GB82", 4, "259: Invalid data length for AI (8007)"},
        {"[8013]1", 4, "259: Invalid data length for AI (8013)"},
        {"[8110]1061414112345", 4, "259: Invalid data length for AI (8110)"},
        {"[8112]0061414112345690123456789012345678901", 4, "259: Invalid data length for AI (8112)"},
    };
    expect_faults(std::begin(cases), std::end(cases));
    // A field of the wrong length is still copied, and the separator rule still applies to it:
    // (401) is variable-length, so "[" stays before 10.
    EXPECT_EQ(verify("[401]1[10]A").reduced, "4011[10A");
}

// Content problems are warnings with the AI, the position within its data and the reason.
TEST(GS1Verify, ContentWarnings) {
    // Positions count from 1 at the first character after "]". A fault in a multi-character value
    // points to its start: in "[423]276041" the second country code begins at 4. For the check
    // digit of 0950110153000, weights 3 and 1 alternate from the left and give 9+15+3+1+1+15+3 =
    // 47; 3 more reaches 50, so '3' is expected where the first row has '4'.
    const fault_case cases[] = {
        {"[01]09501101530004", 4, "261: AI (01) position 14: Bad checksum '4', expected '3'"},
        {"[00]106141411234567890", 4, "261: AI (00) position 18: Bad checksum '0', expected '7'"},
        {"[01]0950110153000A", 4, "261: AI (01) position 14: Non-numeric character 'A'"},
        {"[20]1A", 4, "261: AI (20) position 2: Non-numeric character 'A'"},
        {"[10]AB#C", 4, "261: AI (10) position 3: Invalid CSET 82 character '#'"},
        {"[10]A B", 4, "261: AI (10) position 2: Invalid CSET 82 character ' '"},
        {"[17]250231", 4, "261: AI (17) position 5: Invalid day '31'"},
        {"[17]250229", 4, "261: AI (17) position 5: Invalid day '29'"},
        {"[17]251301", 4, "261: AI (17) position 3: Invalid month '13'"},
        {"[17]250001", 4, "261: AI (17) position 3: Invalid month '00'"},
        {"[4326]250200", 4, "261: AI (4326) position 5: Invalid day '00'"},
        {"[7003]2501012460", 4, "261: AI (7003) position 7: Invalid hour of day '24'"},
        {"[4324]2501002360", 4, "261: AI (4324) position 9: Invalid minutes in the hour '60'"},
        {"[8008]21010125", 4, "261: AI (8008) position 7: Invalid hour of day '25'"},
        {"[8008]2101011260", 4, "261: AI (8008) position 9: Invalid minutes in the hour '60'"},
        {"[8008]210101125960", 4, "261: AI (8008) position 11: Invalid seconds in the minute '60'"},
        {"[7007]210101211232", 4, "261: AI (7007) position 11: Invalid day '32'"},
        {"[421]000ABC", 4, "261: AI (421) position 1: Unknown country code '000'"},
        {"[423]276041", 4, "261: AI (423) position 4: Unknown country code '041'"},
        {"[7030]998X", 4, "261: AI (7030) position 1: Unknown country code '998'"},
        {"[7031]276A B", 4, "261: AI (7031) position 5: Invalid CSET 82 character ' '"},
        {"[3912]000123", 4, "261: AI (3912) position 1: Unknown currency code '000'"},
        {"[4307]XX", 4, "261: AI (4307) position 1: Unknown country code 'XX'"},
        {"[4317]gb", 4, "261: AI (4317) position 1: Unknown country code 'gb'"},
        {"[4321]2", 4, "261: AI (4321) position 1: Neither 0 nor 1 for yes or no"},
        {"[4300]A%2", 4, "261: AI (4300) position 2: Invalid % escape"},
        {"[4302]A%G1", 4, "261: AI (4302) position 2: Invalid characters for percent encoding"},
        {"[8006]123456789012310002", 4, "261: AI (8006) position 15: Piece number cannot be zero"},
        {"[8006]123456789012310100", 4, "261: AI (8006) position 17: Total number cannot be zero"},
        {"[8026]123456789012310302", 4, "261: AI (8026) position 15: Piece number '03' exceeds total '02'"},
        {"[8006]123456789012300102", 4, "261: AI (8006) position 14: Bad checksum '0', expected '1'"},
        {"[8011]012", 4, "261: AI (8011) position 1: Zero prefix is not permitted"},
        {"[8003]106141411234562", 4, "261: AI (8003) position 1: Zero is required"},
        {"[8003]00614141123453", 4, "261: AI (8003) position 14: Bad checksum '3', expected '2'"},
        {"[8001]00001234567891", 4, "261: AI (8001) position 1: Zero not permitted"},
        {"[8001]12340000067891", 4, "261: AI (8001) position 5: Zero not permitted"},
        {"[8001]12345678900051", 4, "261: AI (8001) position 10: Zero not permitted"},
        {"[8001]12345678901251", 4, "261: AI (8001) position 13: Invalid winding direction '5'"},
        {"[7040]1AB!", 4, "261: AI (7040) position 4: Invalid importer index '!'"},
        {"[7040]A12B", 4, "261: AI (7040) position 1: Non-numeric character 'A'"},
        {"[8010]AB", 4, "261: AI (8010) position 1: Non-numeric company prefix 'A'"},
        {"[8010]12a", 4, "261: AI (8010) position 3: Invalid CSET 39 character 'a'"},
        {"[401]1A23", 4, "261: AI (401) position 2: Non-numeric company prefix 'A'"},
        {"[8013]1987654Ad4X4bL5ttr2310c3K", 4, "261: AI (8013) position 24: Bad checksum '3', expected '2'"},
        {"[8013]1987654Ad4X4bL5ttr2310c2L", 4, "261: AI (8013) position 25: Bad checksum 'L', expected 'K'"},
        {"[8013]A2345LH", 4, "261: AI (8013) position 1: Non-numeric company prefix 'A'"},
        {"[8007]1B82WEST12345698765432", 4, "261: AI (8007) position 1: Non-alphabetic IBAN country code '1B'"},
        {"[8007]QQ82WEST12345698765432", 4, "261: AI (8007) position 1: Invalid IBAN country code 'QQ'"},
        {"[8007]GBX2WEST12345698765432", 4, "261: AI (8007) position 3: Non-numeric IBAN checksum 'X2'"},
        {"[8007]GB82WESt12345698765432", 4, "261: AI (8007) position 8: Invalid IBAN character 't'"},
        {"[8007]GB83WEST12345698765432", 4, "261: AI (8007) position 3: Bad IBAN checksum '83', expected '82'"},
        {"[253]0614141123457", 4, "261: AI (253) position 13: Bad checksum '7', expected '2'"},
        {"[255]0614141123452A", 4, "261: AI (255) position 14: Non-numeric character 'A'"},
        // The later warning's message is kept.
        {"[01]09501101530004[17]250231", 4, "261: AI (17) position 5: Invalid day '31'"},
    };
    expect_faults(std::begin(cases), std::end(cases));
    // Still reduced in full.
    EXPECT_EQ(verify("[01]09501101530004[10]A").reduced, "010950110153000410A");
}

// Coupon fields are checked field by field, with the field's name in the message.
TEST(GS1Verify, CouponWarnings) {
    // Positions follow from the lengths before them. In the first row, VLI 1 at position 1 gives a
    // seven-digit prefix, and the six-digit offer code ends at 14. The save value VLI 2 at 15
    // covers "50", the requirement VLI is at 18, its code at 20 and the family code at 21 to 23.
    // Optional data fields therefore start at 24. Rows with code 0 check that valid coupons raise
    // nothing.
    const fault_case cases[] = {
        {"[8110]10614141123456250110123", 0, ""},
        {"[8110]7061414112345625011012345", 4, "261: AI (8110) position 1: Invalid Primary GS1 Co. Prefix VLI '7'"},
        {"[8110]A061414112345625011012345", 4, "261: AI (8110) position 1: Non-numeric Primary GS1 Co. Prefix VLI 'A'"},
        {"[8110]10614A41123456250110123", 4, "261: AI (8110) position 6: Non-numeric Primary GS1 Co. Prefix 'A'"},
        {"[8110]106141411234560501101233", 4, "261: AI (8110) position 15: Invalid Save Value VLI '0'"},
        {"[8110]10614141123456250117123", 4, "261: AI (8110) position 20: Invalid Primary Purch. Req. Code '7'"},
        {"[8110]10614141123456250110123999999", 4, "261: AI (8110) position 25: Invalid Save Value Code '9'"},
        {"[8110]106141411234562501101239031", 4, "261: AI (8110) position 26: Invalid Save Value Applies To '3'"},
        {"[8110]1061414112345625011012391002", 4, "261: AI (8110) position 28: Invalid Don't Multiply Flag '2'"},
        {"[8110]106141411234562501101237", 4, "261: AI (8110) position 24: Invalid Data Field '7'"},
        {"[8110]10614141123456250110123A", 4, "261: AI (8110) position 24: Non-numeric Data Field 'A'"},
        {"[8110]106141411234562501101233251", 4, "261: AI (8110) position 25: Expiration Date incomplete"},
        {"[8110]1061414112345625011012342512A1", 4, "261: AI (8110) position 29: Non-numeric Start Date"},
        {"[8110]106141411234562501101233251301", 4, "261: AI (8110) position 27: Invalid month '13'"},
        {"[8110]106141411234562501101235", 4, "261: AI (8110) position 25: Serial Number VLI missing"},
        {"[8110]106141411234562501101236012345", 4, "261: AI (8110) position 25: Invalid Retailer ID VLI '0'"},
        {"[8110]10614141123456250110123141", 4, "261: AI (8110) position 25: Invalid Add. Purch. Rules Code '4'"},
        {"[8110]10614141123456250110123111500099", 0, ""},
        {"[8110]106141411234562501101231115000906", 4,
         "261: AI (8110) position 33: 2nd Purch. GS1 Co. Prefix incomplete"},
        {"[8110]1061414112345625011012311157009", 4, "261: AI (8110) position 28: Invalid 2nd Purch. Req. Code '7'"},
        {"[8110]106141411234562501101232116123", 4, "261: AI (8110) position 27: Invalid 3rd Purch. Req. Code '6'"},
        {"[8110]10614141123456250110123211012", 4, "261: AI (8110) position 28: 3rd Purch. Family Code incomplete"},
        {"[8112]006141411234560123456", 0, ""},
        {"[8112]202614141123456012345", 4, "261: AI (8112) position 1: Coupon Format must be 0 or 1"},
        {"[8112]072614141123456012345", 4, "261: AI (8112) position 2: Invalid Coupon Funder ID VLI '7'"},
        {"[8112]0061414112345601234567", 4, "261: AI (8112) position 22: Reserved trailing characters"},
        {"[8112]006141411A34560123456", 4, "261: AI (8112) position 10: Non-numeric Offer Code 'A'"},
    };
    expect_faults(std::begin(cases), std::end(cases));
}

// Arbitrary input never reads or writes outside the input and the length + 1 reduced buffer.
TEST(GS1Verify, ArbitraryInputStaysInBounds) {
    // The fixed seed, used with plain remainders instead of a library distribution, gives the same
    // inputs on each run, so a failure can be repeated. The assertions see just codes and sizes; a
    // stray read or write shows up as a crash or under a memory checker, which the exactly sized
    // buffers in verify help to expose.
    std::mt19937 rng(12345);
    // Brackets make up 4 of the 21 characters, so random strings often contain AI-like pieces as
    // well as unbalanced and nested ones.
    const std::string alphabet = "[[]]0123456789ABz%#  ";
    for (int n = 0; n < 3000; ++n) {
        // Lengths run from 0 to 59, so empty input is covered too.
        const int len = static_cast<int>(rng() % 60);
        std::string data;
        for (int i = 0; i < len; ++i) data += alphabet[rng() % alphabet.size()];
        // Forcing a leading "[" on odd rounds gets more inputs past the check that data starts
        // with an AI and into the later ones.
        if (n % 2 && !data.empty()) data[0] = '[';
        // Levels 0, 1 and 2 take turns. As 2 and 3 share no factor, each level meets both forced
        // and unforced starts.
        const verified v = verify(data, static_cast<int>(n % 3));
        EXPECT_TRUE(v.rc == 0 || v.rc == 4 || v.rc == 6) << data;
        // Reducing drops brackets or keeps "[" as a separator but adds nothing, so the result
        // can't outgrow the input.
        EXPECT_LE(v.reduced.size(), data.size()) << data;
        EXPECT_LT(v.message.size(), 100u);
    }
    // Pipeline-sized inputs: many short fields, and one long field.
    std::string many;
    while (many.size() + 12 <= 17400) many += "[10]ABCDEFGH";
    const verified v = verify(many);
    EXPECT_EQ(v.rc, 0);
    // The loop builds 1450 fields of 12 characters, 17400 in all. Each reduces to 10 characters
    // plus a separator, except the last, which has none: 11 * 1450 - 1 = 15949.
    EXPECT_EQ(v.reduced.size(), 11 * (many.size() / 12) - 1);
    // Four characters of AI plus 17396 of data give the same total of 17400, this time in a single
    // field far over the limit for (10).
    EXPECT_EQ(verify("[10]" + std::string(17396, 'A')).message, "259: Invalid data length for AI (10)");
}

TEST(GS1Verify, PredefinedLength) {
    // AIs are passed as integers, so leading zeros are gone: 0, 1 and 4 mean (00), (01) and (04).
    // A true result is what lets the separator after a field be left out.
    for (int ai : {0, 1, 4, 11, 20, 3103, 3695, 410, 417}) EXPECT_TRUE(gs1_predefined_length(ai)) << ai;
    for (int ai : {5, 10, 21, 30, 90, 235, 240, 3900, 7003, 8200}) EXPECT_FALSE(gs1_predefined_length(ai)) << ai;
}

}  // namespace
