// Record lifecycle, the symbology table and the library's exported functions.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "charset/eci.h"
#include "core/common.h"
#include "core/encoders.h"
#include "gs1/gs1.h"
#include "render/output.h"

namespace {

// Highest symbology number the lookup arrays can hold. A kTable row with a larger number would
// index past the arrays in build_index, which the compiler rejects because that runs as a constant
// expression.
constexpr int kLastNumber = 145;

// One row per accepted symbology number; capabilities are filled in from the lists below.
constexpr symbology_entry kTable[] = {
    {VORN_CODE11, code_11, true, 0},
    {VORN_C25MATRIX, matrix_two_of_five, true, 0},
    {VORN_C25INTER, interleaved_two_of_five, true, 0},
    {VORN_C25IATA, iata_two_of_five, true, 0},
    {VORN_C25LOGIC, logic_two_of_five, true, 0},
    {VORN_C25IND, industrial_two_of_five, true, 0},
    {VORN_CODE39, c39, true, 0},
    {VORN_EXCODE39, ec39, true, 0},
    {VORN_EANX, eanx, true, 0},
    {VORN_EANX_CHK, eanx, true, 0},
    {VORN_GS1_128, ean_128, true, 0},
    {VORN_CODABAR, codabar, true, 0},
    {VORN_CODE128, code_128, true, 0},
    {VORN_DPLEIT, dpleit, true, 0},
    {VORN_DPIDENT, dpident, true, 0},
    {VORN_CODE16K, code16k, false, 0},
    {VORN_CODE49, code_49, false, 0},
    {VORN_CODE93, c93, true, 0},
    {VORN_FLAT, flattermarken, true, 0},
    {VORN_DBAR_OMN, rss14, true, 0},
    {VORN_DBAR_LTD, rsslimited, true, 0},
    {VORN_DBAR_EXP, rssexpanded, true, 0},
    {VORN_TELEPEN, telepen, true, 0},
    {VORN_UPCA, eanx, true, 0},
    {VORN_UPCA_CHK, eanx, true, 0},
    {VORN_UPCE, eanx, true, 0},
    {VORN_UPCE_CHK, eanx, true, 0},
    {VORN_POSTNET, post_plot, false, 0},
    {VORN_MSI_PLESSEY, msi_handle, true, 0},
    {VORN_FIM, fim, true, 0},
    {VORN_LOGMARS, c39, true, 0},
    {VORN_PHARMA, pharma_one, true, 0},
    {VORN_PZN, pharmazentral, true, 0},
    {VORN_PHARMA_TWO, pharma_two, false, 0},
    {VORN_PDF417, pdf417enc, false, 0},
    {VORN_PDF417COMP, pdf417enc, false, 0},
    {VORN_MAXICODE, maxicode, false, 0},
    {VORN_QRCODE, qr_code, false, 0},
    {VORN_CODE128B, code_128, true, 0},
    {VORN_AUSPOST, australia_post, false, 0},
    {VORN_AUSREPLY, australia_post, false, 0},
    {VORN_AUSROUTE, australia_post, false, 0},
    {VORN_AUSREDIRECT, australia_post, false, 0},
    {VORN_ISBNX, eanx, true, 0},
    {VORN_RM4SCC, royal_plot, false, 0},
    {VORN_DATAMATRIX, dmatrix, false, 0},
    {VORN_EAN14, ean_14, true, 0},
    {VORN_VIN, vin, true, 0},
    {VORN_CODABLOCKF, codablock, false, 0},
    {VORN_NVE18, nve_18, true, 0},
    {VORN_JAPANPOST, japan_post, false, 0},
    {VORN_KOREAPOST, korea_post, true, 0},
    {VORN_DBAR_STK, rss14, false, 0},
    {VORN_DBAR_OMNSTK, rss14, false, 0},
    {VORN_DBAR_EXPSTK, rssexpanded, false, 0},
    {VORN_PLANET, planet_plot, false, 0},
    {VORN_MICROPDF417, micro_pdf417, false, 0},
    {VORN_USPS_IMAIL, imail, true, 0},
    {VORN_PLESSEY, plessey, true, 0},
    {VORN_TELEPEN_NUM, telepen_num, true, 0},
    {VORN_ITF14, itf14, true, 0},
    {VORN_KIX, kix_code, false, 0},
    {VORN_AZTEC, aztec, false, 0},
    {VORN_DAFT, daft_code, false, 0},
    {VORN_DPD, dpd_parcel, true, 0},
    {VORN_MICROQR, microqr, false, 0},
    {VORN_HIBC_128, code_128, true, 0},
    {VORN_HIBC_39, c39, true, 0},
    {VORN_HIBC_DM, dmatrix, false, 0},
    {VORN_HIBC_QR, qr_code, false, 0},
    {VORN_HIBC_PDF, pdf417enc, false, 0},
    {VORN_HIBC_MICPDF, micro_pdf417, false, 0},
    {VORN_HIBC_BLOCKF, codablock, false, 0},
    {VORN_HIBC_AZTEC, aztec, false, 0},
    {VORN_DOTCODE, dotcode, false, 0},
    {VORN_HANXIN, han_xin, false, 0},
    {VORN_MAILMARK, mailmark, false, 0},
    {VORN_AZRUNE, aztec_runes, false, 0},
    {VORN_CODE32, code32, true, 0},
    {VORN_EANX_CC, composite, true, 0},
    {VORN_GS1_128_CC, composite, true, 0},
    {VORN_DBAR_OMN_CC, composite, true, 0},
    {VORN_DBAR_LTD_CC, composite, true, 0},
    {VORN_DBAR_EXP_CC, composite, true, 0},
    {VORN_UPCA_CC, composite, true, 0},
    {VORN_UPCE_CC, composite, true, 0},
    {VORN_DBAR_STK_CC, composite, false, 0},
    {VORN_DBAR_OMNSTK_CC, composite, false, 0},
    {VORN_DBAR_EXPSTK_CC, composite, false, 0},
    {VORN_CHANNEL, channel_code, true, 0},
    {VORN_CODEONE, code_one, false, 0},
    {VORN_GRIDMATRIX, grid_matrix, false, 0},
    {VORN_UPNQR, upnqr, false, 0},
    {VORN_ULTRA, ultracode, false, 0},
    {VORN_RMQR, rmqr, false, 0},
};
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 95, "95 symbology numbers");

// One capability bit and the symbology numbers that have it. A list that fills all 48 places, as
// the first one below does, has no closing zero and ends with the array, so adding a number to it
// means enlarging the array.
struct cap_list {
    unsigned int bit;
    std::array<short, 48> numbers;  // zero-terminated
};

// Which symbologies have which capability; composite ranges are written out.
constexpr cap_list kCapLists[] = {
    {VORN_CAP_HRT,
     {1,  2,  3,  4,  6,  7,  8,  9,  13, 14, 16, 18, 20, 21, 22, 25,  29,  30,  31,  32,  34,  35,  37,  38,
      47, 50, 52, 60, 69, 72, 73, 75, 77, 86, 87, 89, 96, 98, 99, 129, 130, 131, 132, 133, 134, 135, 136, 140}},
    {VORN_CAP_STACKABLE, {1,  2,  3,  4,  6,  7,  8,  9,  13, 14, 16, 18, 20, 21, 22, 23, 24, 25, 28, 29,  30, 31,
                          32, 34, 35, 37, 38, 47, 49, 50, 51, 52, 60, 69, 72, 74, 75, 77, 86, 87, 89, 110, 129}},
    {VORN_CAP_EXTENDABLE, {13, 14, 34, 35, 37, 38, 69, 130, 135, 136}},
    {VORN_CAP_COMPOSITE, {130, 131, 132, 133, 134, 135, 136, 137, 138, 139}},
    {VORN_CAP_ECI, {55, 56, 57, 58, 71, 84, 92, 115, 116, 141, 142, 144}},
    {VORN_CAP_GS1,
     {16, 23, 24, 31, 58, 71, 72, 75, 81, 92, 115, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 141, 144, 145}},
    {VORN_CAP_DOTTY, {58, 71, 92, 97, 102, 104, 112, 115, 116, 128, 141, 142, 143, 145}},
    {VORN_CAP_FIXED_RATIO, {57, 58, 71, 92, 97, 102, 104, 112, 115, 116, 128, 141, 142, 143, 144, 145}},
    {VORN_CAP_READER_INIT, {20, 23, 55, 56, 60, 71, 74, 84, 92, 115, 142, 144}},
    {VORN_CAP_FULL_MULTIBYTE, {58, 97, 116, 142, 145}},
    {VORN_CAP_MASK, {58, 97, 115, 116}},
};

// Collects the capability word of one symbology by scanning every list and joining the bits of
// those that name it. Number 58, for example, stands in the ECI, GS1, DOTTY, FIXED_RATIO,
// FULL_MULTIBYTE and MASK lists and gets those six bits. The cost is nil at run time, since the
// only caller is build_index.
constexpr unsigned int caps_of(int number) {
    unsigned int caps = 0;
    for (const cap_list &list : kCapLists) {
        for (short n : list.numbers) {
            if (n == 0) break;
            if (n == number) caps |= list.bit;
        }
    }
    return caps;
}

// The symbology table spread out so that the number itself is the index. The numbers have gaps,
// and a gap holds only a default entry, so `valid` must be consulted before an entry is used.
struct table_index {
    std::array<symbology_entry, kLastNumber + 1> entries{};
    std::array<bool, kLastNumber + 1> valid{};
};

// Copies each kTable row to the place of its number and replaces the 0 in its last column with the
// capabilities from caps_of. If two rows had the same number, the later one would win.
constexpr table_index build_index() {
    table_index index{};
    for (const symbology_entry &e : kTable) {
        index.entries[e.number] = e;
        index.entries[e.number].caps = caps_of(e.number);
        index.valid[e.number] = true;
    }
    return index;
}

constexpr table_index kIndex = build_index();

// Sets only the fields whose default is not zero, so the record must have been zeroed first. The
// two colour pointers are aimed at the arrays inside this same record, which means that a bytewise
// copy of a record would still point into the original.
void set_defaults(vorn_symbol *symbol) {
    symbol->symbology = VORN_CODE128;
    std::strcpy(symbol->fgcolour, "000000");
    symbol->fgcolor = symbol->fgcolour;
    std::strcpy(symbol->bgcolour, "ffffff");
    symbol->bgcolor = symbol->bgcolour;
    std::strcpy(symbol->outfile, "out.gif");
    symbol->scale = 1.0f;
    symbol->option_1 = -1;
    symbol->show_hrt = 1;
    symbol->fontsize = 8;
    symbol->dot_size = 0.8f;
}

// Releases what the renderers allocated. The pointers are set to null so that a second call, such
// as VornBarcode_Delete after VornBarcode_Clear, frees nothing twice.
void free_renderings(vorn_symbol *symbol) {
    std::free(symbol->bitmap);
    symbol->bitmap = nullptr;
    std::free(symbol->alphamap);
    symbol->alphamap = nullptr;
    vector_free(symbol);
}

// Brings raw or used memory to the default state. It overwrites the rendering pointers without
// reading them, because after malloc they hold garbage; a record already in use must therefore go
// through free_renderings first.
void init_record(vorn_symbol *symbol) {
    // The document field is most of the record and is written before it is read, so only its first byte
    // is set; zeroing all of it would be most of the cost of a small symbol.
    symbol->rendered_text[0] = '\0';
    // Everything after the document field is zeroed in one stroke, which is right only while that
    // field is the first in the record. The static_assert below on its offset guards this.
    auto *rest = reinterpret_cast<unsigned char *>(symbol) + sizeof(symbol->rendered_text);
    std::memset(rest, 0, sizeof(vorn_symbol) - sizeof(symbol->rendered_text));
    set_defaults(symbol);
}

}  // namespace

// The renderings go first: init_record zeroes their pointers, and the memory behind them would
// then be lost.
void reset_record(vorn_symbol *symbol) {
    free_renderings(symbol);
    init_record(symbol);
}

// Gives the table entry of a number, or null for one outside 0 to kLastNumber or in a gap. The
// range test has to come before the array access. The entry lives in constant data, so callers may
// keep the pointer and must not free it.
const symbology_entry *find_symbology(int number) {
    if (number < 0 || number > kLastNumber || !kIndex.valid[number]) return nullptr;
    return &kIndex.entries[number];
}

extern "C" {

static_assert(offsetof(vorn_symbol, rendered_text) == 0, "the document field heads the record");

// Returns null when memory runs out. The caller owns the record and gives it back with
// VornBarcode_Delete, which also releases its renderings.
vorn_symbol *VornBarcode_Create(void) {
    auto *symbol = static_cast<vorn_symbol *>(std::malloc(sizeof(vorn_symbol)));
    if (!symbol) return nullptr;
    init_record(symbol);
    return symbol;
}

// Empties the matrix, the text, the message and the renderings, while settings such as colours,
// scale and options stay for the next encode. A null record is ignored.
void VornBarcode_Clear(vorn_symbol *symbol) {
    if (!symbol) return;
    // The modules of each row up to the width: whole bytes at once, then the bits of a part byte.
    const int width = std::min(symbol->width, VORN_MAX_WIDTH);
    for (int r = 0; r < symbol->rows && r < VORN_MAX_ROWS && width > 0; ++r) {
        std::memset(symbol->encoded_data[r], 0, static_cast<size_t>(width / 8));
        // For a width of 21, the memset clears 2 bytes and the mask is 0xFF << 5, or 0xE0, which
        // clears bits 0 to 4 of the third byte (columns 16 to 20) and keeps the three bits beyond
        // the width.
        if (width % 8) symbol->encoded_data[r][width / 8] &= static_cast<unsigned char>(0xFF << (width % 8));
    }
    // Ultracode stores one byte per module.
    if (symbol->symbology == VORN_ULTRA) {
        // The loop above clears only width / 8 bytes or so, an eighth of what such a row occupies,
        // so here the whole row is wiped.
        for (int r = 0; r < symbol->rows && r < VORN_MAX_ROWS; ++r) {
            std::memset(symbol->encoded_data[r], 0, VORN_ROW_BYTES);
        }
    }
    // Reset only now, because both loops above need the old dimensions.
    symbol->rows = 0;
    symbol->width = 0;
    std::memset(symbol->text, 0, sizeof(symbol->text));
    symbol->errtxt[0] = '\0';
    free_renderings(symbol);
    symbol->bitmap_width = 0;
    symbol->bitmap_height = 0;
}

// The renderings are separate allocations reached through the record, so they have to be freed
// before it.
void VornBarcode_Delete(vorn_symbol *symbol) {
    if (!symbol) return;
    free_renderings(symbol);
    std::free(symbol);
}

int VornBarcode_ValidID(int symbol_id) { return find_symbology(symbol_id) != nullptr; }

// Returns the requested bits that the symbology has, so several flags can be asked for at once and
// the result compared with the request. An unknown number gives 0.
unsigned int VornBarcode_Cap(int symbol_id, unsigned int cap_flag) {
    const symbology_entry *entry = find_symbology(symbol_id);
    return entry ? entry->caps & cap_flag : 0;
}

int VornBarcode_Version(void) { return 20919; }

}  // extern "C"

// ---------------------------------------------------------------------------------------------------------
// Encode pipeline

void error_tag(char error_string[], int error_number) {
    // A result of 0 leaves the text as it is, whatever it holds.
    if (error_number == 0) return;
    char message[100];
    // The text is copied out first because snprintf must not read from the buffer it writes to.
    // The copy always takes 100 bytes, so the caller's buffer must be at least that large, however
    // short its message.
    std::memcpy(message, error_string, sizeof(message));
    message[sizeof(message) - 1] = '\0';
    if (error_number >= VORN_ERROR) {
        // The precision keeps the result within 100 bytes: "Error " has 6 characters, and 6 + 93
        // plus the terminating zero make 100. Below, "Warning " has 8, so 91 remain.
        std::snprintf(error_string, 100, "Error %.93s", message);
    } else {
        std::snprintf(error_string, 100, "Warning %.91s", message);
    }
}

namespace {

// Limit in bytes for input from memory and from files. encode_pipeline applies it before escapes
// are replaced, so the escaped form is what counts.
constexpr int kMaxInput = 17400;
// The order matters: the place of a character is its value in the mod 43 check sum, from 0 for "0"
// and 10 for "A" up to 42 for "%".
constexpr char kHibcAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Writes a message with its tag already added and returns the code, so that callers can return at
// once. The result must not go through error_tag again, or the prefix would appear twice.
int fail(vorn_symbol *symbol, int code, const char *message) {
    std::strcpy(symbol->errtxt, message);
    error_tag(symbol->errtxt, code);
    return code;
}

bool in_list(int number, std::initializer_list<int> list) {
    for (int n : list) {
        if (n == number) return true;
    }
    return false;
}

bool is_eci_capable(int symbology) { return VornBarcode_Cap(symbology, VORN_CAP_ECI) != 0; }
// These take GS1 data whatever the input mode says, and encode_pipeline hands them their input
// without calling gs1_verify.
bool is_gs1_only(int symbology) { return in_list(symbology, {16, 31, 72, 75, 81}); }
// Decides whether GS1 input is accepted at all. The numbers written out here and in is_gs1_only
// also stand in the VORN_CAP_GS1 list, so a change to one belongs in the other.
bool is_gs1_capable(int symbology) {
    return is_gs1_only(symbology) || is_composite(symbology) ||
           in_list(symbology, {23, 24, 58, 71, 92, 115, 141, 144, 145});
}
// These encoders receive the text as the caller gave it, after escapes and GS1 handling, and not
// in the character set of the ECI; see extended_or_reduced_charset.
bool is_self_converting(int symbology) { return in_list(symbology, {58, 97, 116, 142, 143, 145}); }
bool is_hibc(int symbology) { return in_list(symbology, {98, 99, 102, 104, 106, 108, 110, 112}); }
// The data mode sits in the low three bits of input_mode; the mask keeps flags in higher bits out
// of the comparison.
bool unicode_mode(const vorn_symbol *symbol) { return (symbol->input_mode & 7) == VORN_UNICODE_MODE; }

// What becomes of a number that VornBarcode_ValidID rejects.
struct remap {
    // Symbology to use instead; when `fatal` is set it is not used and the record keeps its
    // number.
    int number;
    const char *warning;  // null for a silent remap
    bool fatal;
};

// Expects a number without a table row. Some old numbers stand for a symbology that has a row and
// change silently; the rest fall back to Code 128 with a warning, except for 27, which stops the
// encode.
remap remap_obsolete(int n) {
    if (n <= 0) return {VORN_CODE128, "206: Symbology out of range", false};
    switch (n) {
        case 5: return {VORN_C25MATRIX, nullptr, false};
        case 10:
        case 11:
        case 12:
        case 15: return {VORN_EANX, nullptr, false};
        case 17:
        case 26:
        case 36: return {VORN_UPCA, nullptr, false};
        case 19: return {VORN_CODABAR, "207: Codabar 18 not supported", false};
        case 27: return {n, "208: UPCD1 not supported", true};
        case 33:
        case 88: return {VORN_GS1_128, nullptr, false};
        // 39 has no encoder: treated like the other unknown numbers rather than encoding nothing.
        case 39: return {VORN_CODE128, "206: Symbology out of range", false};
        case 41:
        case 42:
        case 43:
        case 44:
        case 45: return {VORN_POSTNET, nullptr, false};
        case 46: return {VORN_PLESSEY, nullptr, false};
        case 48: return {VORN_NVE18, nullptr, false};
        case 54: return {VORN_CODE128, "210: General Parcel Code not supported", false};
        case 59:
        case 61: return {VORN_CODE128, nullptr, false};
        case 62: return {VORN_CODE93, nullptr, false};
        case 64:
        case 65: return {VORN_AUSPOST, nullptr, false};
        case 78: return {VORN_DBAR_OMN, nullptr, false};
        case 83: return {VORN_PLANET, nullptr, false};
        case 91: return {VORN_CODE128, "212: Symbology out of range", false};
        case 94:
        case 95: return {VORN_CODE128, "213: Symbology out of range", false};
        case 100:
        // Moves 100 to 98 and 101 to 99. The odd numbers below move down by one, for example 103
        // to 102, so each lands on a number that is_hibc knows.
        case 101: return {n - 2, nullptr, false};
        case 103:
        case 105:
        case 107:
        case 109:
        case 111: return {n - 1, nullptr, false};
        case 113:
        case 114: return {VORN_CODE128, "214: Symbology out of range", false};
        default: break;
    }
    // Reached only by numbers without a case above. 120 gets message 215, while 200 gets 216; both
    // become Code 128.
    if (n >= 117 && n <= 127) return {VORN_CODE128, "215: Symbology out of range", false};
    return {VORN_CODE128, "216: Symbology out of range", false};
}

bool is_hex(unsigned char c) { return ctoi(static_cast<char>(c)) >= 0; }

// Reads the digits from the most significant on: "4F" gives 4 * 16 + 15 = 79. The caller must have
// passed each digit through is_hex, since a negative ctoi result would spoil the sum.
int hex_value(const unsigned char *p, int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) value = value * 16 + ctoi(static_cast<char>(p[i]));
    return value;
}

// Replaces backslash escapes; the output is never longer than the input.
int escape_char_process(vorn_symbol *symbol, std::vector<unsigned char> &buffer, int *length) {
    std::vector<unsigned char> out(static_cast<size_t>(*length) + 1);
    const unsigned char *in = buffer.data();
    const int len = *length;
    int o = 0;
    int i = 0;
    while (i < len) {
        if (in[i] != '\\') {
            out[o++] = in[i++];
            continue;
        }
        if (i + 1 >= len) return fail(symbol, 6, "236: Incomplete escape character in input data");
        const unsigned char e = in[i + 1];
        int byte = -1;
        switch (e) {
            // Puts a zero byte inside the data, so from here on the length handed back counts and
            // not the first zero.
            case '0': byte = 0x00; break;
            // Case matters: \E gives 0x04 and \e gives 0x1B.
            case 'E': byte = 0x04; break;
            case 'a': byte = 0x07; break;
            case 'b': byte = 0x08; break;
            case 't': byte = 0x09; break;
            case 'n': byte = 0x0A; break;
            case 'v': byte = 0x0B; break;
            case 'f': byte = 0x0C; break;
            case 'r': byte = 0x0D; break;
            case 'e': byte = 0x1B; break;
            case 'G': byte = 0x1D; break;
            case 'R': byte = 0x1E; break;
            case '\\': byte = 0x5C; break;
            case 'x':
                if (i + 3 >= len) return fail(symbol, 6, "232: Incomplete escape character in input data");
                if (!is_hex(in[i + 2]) || !is_hex(in[i + 3])) {
                    return fail(symbol, 6, "233: Corrupt escape character in input data");
                }
                out[o++] = static_cast<unsigned char>(hex_value(in + i + 2, 2));
                i += 4;
                continue;
            case 'u': {
                if (i + 5 >= len) {
                    return fail(symbol, 6, "209: Incomplete Unicode escape character in input data");
                }
                for (int k = 2; k < 6; ++k) {
                    if (!is_hex(in[i + k])) {
                        return fail(symbol, 6, "211: Corrupt Unicode escape character in input data");
                    }
                }
                const int cp = hex_value(in + i + 2, 4);
                // Surrogates are halves of UTF-16 pairs and have no UTF-8 form of their own, and
                // an escape here is never joined with the next one.
                if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE) {
                    return fail(symbol, 6, "246: Invalid Unicode BMP escape character in input data");
                }
                if (cp < 0x80) {
                    out[o++] = static_cast<unsigned char>(cp);
                } else if (cp < 0x800) {
                    out[o++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
                    out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                } else {
                    out[o++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
                    out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                    out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                }
                i += 6;
                continue;
            }
            default: return fail(symbol, 6, "234: Unrecognised escape character in input data");
        }
        out[o++] = static_cast<unsigned char>(byte);
        i += 2;
    }
    out[o] = '\0';
    // The terminating zero goes along, which fits because the output is no longer than the input
    // and the buffer has one byte beyond it.
    std::memcpy(buffer.data(), out.data(), static_cast<size_t>(o) + 1);
    *length = o;
    return 0;
}

// HIBC: "+", the data in capitals and a mod 43 check character, then the symbology's encoder.
int hibc(vorn_symbol *symbol, unsigned char source[], int length) {
    // The limit matches the size of `encoded` below: 110 characters, the leading "+", the check
    // character and the terminating zero make 113.
    if (length > 110) {
        std::strcpy(symbol->errtxt, "202: Data too long for HIBC LIC");
        return VORN_ERROR_TOO_LONG;
    }
    // Capitals come before the check, so lower-case letters are accepted. to_upper is given no
    // length and relies on the zero that ends the source.
    to_upper(source);
    if (is_sane(kHibcAlphabet, source, length) != 0) {
        std::strcpy(symbol->errtxt, "203: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }
    unsigned char encoded[113];
    // Starts at 41, the value of the leading "+", which counts in the check sum. For the data "A1"
    // the sum is 41 + 10 + 1 = 52, and 52 % 43 = 9, so the encoder receives "+A19".
    int counter = 41;
    encoded[0] = '+';
    for (int i = 0; i < length; ++i) {
        encoded[i + 1] = source[i];
        counter += posn(kHibcAlphabet, static_cast<char>(source[i]));
    }
    encoded[length + 1] = static_cast<unsigned char>(kHibcAlphabet[counter % 43]);
    encoded[length + 2] = '\0';
    const int enc_length = length + 2;

    const symbology_entry *entry = find_symbology(symbol->symbology);
    int error_number;
    switch (symbol->symbology) {
        // Option 2 is set to 0 before the encoder runs, so the one check character added above is
        // the one used, whatever the caller had asked for; the change stays in the record.
        case VORN_HIBC_39: symbol->option_2 = 0; [[fallthrough]];
        case VORN_HIBC_128:
            error_number = entry->encoder(symbol, encoded, enc_length);
            // Replaces the text the encoder left with the full data between asterisks, such as
            // "*+A19*". This must follow the encoder call, or the encoder could overwrite it.
            symbol->text[0] = '*';
            std::memcpy(symbol->text + 1, encoded, static_cast<size_t>(enc_length));
            symbol->text[enc_length + 1] = '*';
            symbol->text[enc_length + 2] = '\0';
            break;
        default: error_number = entry->encoder(symbol, encoded, enc_length); break;
    }
    return error_number;
}

int dispatch(vorn_symbol *symbol, unsigned char source[], int length) {
    // Stacking into a full matrix would silently lose the new rows.
    if (symbol->rows >= VORN_MAX_ROWS) {
        std::strcpy(symbol->errtxt, "247: Too many stacked symbols");
        return VORN_ERROR_TOO_LONG;
    }
    // HIBC numbers take the detour through hibc, which looks up the same table entry itself once
    // the data is wrapped.
    if (is_hibc(symbol->symbology)) return hibc(symbol, source, length);
    const symbology_entry *entry = find_symbology(symbol->symbology);
    if (!entry) return 0;
    return entry->encoder(symbol, source, length);
}

}  // namespace

// Brings Unicode input into the character set of symbol->eci and runs the encoder. With ECI 0 the
// target is ISO/IEC 8859-1, so text outside it fails with message 204, and that failure is what
// leads encode_pipeline to look for a better ECI. The source itself is not converted in place, so
// the pipeline can call again with the same buffer.
int extended_or_reduced_charset(vorn_symbol *symbol, unsigned char source[], int length) {
    if (is_self_converting(symbol->symbology)) return dispatch(symbol, source, length);

    // Sized from the UTF-8 length, before utf8_to_eci replaces `length` with the converted one.
    std::vector<unsigned char> converted(static_cast<size_t>(get_eci_length(symbol->eci, source, length)) + 1);
    unsigned char *data = source;
    // In the other input modes, or with an ECI that has no converter such as 26 (UTF-8), the bytes
    // pass through as they are.
    if (unicode_mode(symbol) && is_eci_convertible(symbol->eci)) {
        if (utf8_to_eci(symbol->eci, source, converted.data(), &length) != 0) {
            std::strcpy(symbol->errtxt, "204: Invalid characters in input data");
            return VORN_ERROR_INVALID_DATA;
        }
        data = converted.data();
    }
    const symbology_entry *entry = find_symbology(symbol->symbology);
    // A default only for callers who left the height at 0. It has to be set before the encoder
    // runs, since that may already use the height.
    if (symbol->height == 0 && entry && entry->default_height_50) symbol->height = 50;
    return dispatch(symbol, data, length);
}

namespace {

// Makes height and row heights agree after encoding. Rows of height 0 are flexible and share what
// the fixed rows leave over.
void settle_height(vorn_symbol *symbol) {
    if (symbol->rows == 0) {
        symbol->height = 0;
        return;
    }
    // 64-bit sums: `height` is the caller's and may be anything down to INT_MIN.
    long long fixed = 0;
    int zero_rows = 0;
    for (int i = 0; i < symbol->rows; ++i) {
        fixed += symbol->row_height[i];
        zero_rows += symbol->row_height[i] == 0;
    }
    // If each flexible row would get at least 5, they stay 0 and the height stands. Otherwise they
    // become 5 and the height is recomputed: height 10 with a fixed row of 4 and two flexible ones
    // leaves 6 / 2 = 3, so the height becomes 4 + 2 * 5 = 14. Without flexible rows, the height is
    // simply the sum.
    if (zero_rows > 0 && (symbol->height - fixed) / zero_rows >= 5) return;
    for (int i = 0; i < symbol->rows; ++i) {
        if (symbol->row_height[i] == 0) symbol->row_height[i] = 5;
    }
    symbol->height = static_cast<int>(fixed + 5 * zero_rows);
}

void print_encode_debug(const vorn_symbol *symbol, const unsigned char *source, int length) {
    // A source with an explicit length need not be NUL-terminated: show no more than its bytes.
    const int shown = length > 0 && length < 10 ? length : 10;
    // Runs before the null check in encode_pipeline, hence the empty string in place of a null
    // source.
    std::printf(
        "VornBarcode_Encode: symbology: %d, input_mode: 0x%X, ECI: %d, option_1: %d, option_2: %d, option_3: %d, "
        "scale: %g\n    output_options: 0x%X, in_length: %d, First 10 source: \"%.*s\", First 10 primary: "
        "\"%.10s\"\n",
        symbol->symbology, static_cast<unsigned>(symbol->input_mode), symbol->eci, symbol->option_1, symbol->option_2,
        symbol->option_3, static_cast<double>(symbol->scale), static_cast<unsigned>(symbol->output_options), length,
        shown, source ? reinterpret_cast<const char *>(source) : "", symbol->primary);
}

// Checks the settings, prepares a private copy of the input, encodes it and settles the height. An
// error returns at once with a tagged message; a warning is kept aside while the work goes on, and
// is reported only if nothing worse follows. Fields such as symbology, input_mode and eci may be
// changed in the caller's record.
int encode_pipeline(vorn_symbol *symbol, const unsigned char *source, int in_length) {
    symbol->errtxt[0] = '\0';  // a message left by an earlier call must not outlive this one
    if (symbol->debug & 1) print_encode_debug(symbol, source, in_length);
    if (!source) return fail(symbol, 6, "200: Input data NULL");
    int length = in_length;
    if (length <= 0) {
        // A length of 0 or less means text ended by a zero byte. Data that contains zero bytes
        // needs its length given.
        length = static_cast<int>(std::strlen(reinterpret_cast<const char *>(source)));
        if (length == 0) return fail(symbol, 6, "205: No input data");
    }
    if (length > kMaxInput) return fail(symbol, 5, "243: Input data too long");
    if (symbol->outfile[0] == '\0') std::strcpy(symbol->outfile, "out.gif");

    int warning = 0;
    // Keeps the untagged warning, because later steps write their own messages to errtxt.
    char warning_text[100] = "";
    bool remapped = false;
    if (!VornBarcode_ValidID(symbol->symbology)) {
        const remap r = remap_obsolete(symbol->symbology);
        if (r.fatal) return fail(symbol, 8, r.warning);
        if (r.warning) {
            // At this warning level a remap that has a message becomes an error and the record
            // keeps its number; a silent remap still goes through.
            if (symbol->warn_level == VORN_WARN_FAIL_ALL) return fail(symbol, 8, r.warning);
            std::strcpy(warning_text, r.warning);
            std::strcpy(symbol->errtxt, r.warning);
            warning = VORN_WARN_INVALID_OPTION;
        }
        symbol->symbology = r.number;
        remapped = true;
    }

    if (symbol->eci != 0) {
        // A remapped number is refused together with an ECI even when its replacement could carry
        // one.
        if (remapped || !is_eci_capable(symbol->symbology)) {
            return fail(symbol, 8, "217: Symbology does not support ECI switching");
        }
        if (symbol->eci == 1 || symbol->eci == 2 || symbol->eci < 0 || symbol->eci > 999999) {
            return fail(symbol, 8, "218: Invalid ECI mode");
        }
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(symbol->dot_size >= 0.01f && symbol->dot_size <= 20.0f)) return fail(symbol, 8, "221: Invalid dot size");

    if (unicode_mode(symbol) && !is_valid_utf8(source, length)) return fail(symbol, 6, "245: Invalid UTF-8");
    // Only modes 0 to 2 are known. Any other resets the whole field, including flags such as
    // VORN_ESCAPE_MODE that were set with it.
    if ((symbol->input_mode & 7) > 2) symbol->input_mode = 0;

    std::vector<unsigned char> buffer(source, source + length);
    // The zero is not counted in `length`, but steps such as to_upper in hibc depend on it.
    buffer.push_back('\0');

    if (symbol->input_mode & VORN_ESCAPE_MODE) {
        const int error_number = escape_char_process(symbol, buffer, &length);
        if (error_number) return error_number;
    }

    if (unicode_mode(symbol) && length >= 4 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF) {
        // Source and target overlap, so memmove is needed; the + 1 brings the terminating zero
        // along.
        std::memmove(buffer.data(), buffer.data() + 3, static_cast<size_t>(length) - 3 + 1);
        length -= 3;
    }

    const int symbology = symbol->symbology;
    if ((symbol->input_mode & 7) == VORN_GS1_MODE || is_gs1_only(symbology) || is_composite(symbology)) {
        if (!is_gs1_capable(symbology)) return fail(symbol, 8, "220: Selected symbology does not support GS1 mode");
        if (!is_gs1_only(symbology)) {
            std::vector<unsigned char> reduced(static_cast<size_t>(length) + 1);
            const int error_number = gs1_verify(symbol, buffer.data(), length, reduced.data());
            if (error_number >= VORN_ERROR) {
                // The addition has 16 characters, so 83 + 16 and the terminating zero just fill
                // the 100 bytes of a message.
                if (is_composite(symbology) && std::strlen(symbol->errtxt) <= 83) {
                    std::strcat(symbol->errtxt, " in 2D component");
                }
                error_tag(symbol->errtxt, error_number);
                return error_number;
            }
            if (error_number) {
                warning = error_number;
                std::memcpy(warning_text, symbol->errtxt, sizeof(warning_text));
            }
            // gs1_verify returns its result as zero-terminated text without a length, so it is
            // measured here and then replaces the input in the buffer.
            length = static_cast<int>(std::strlen(reinterpret_cast<const char *>(reduced.data())));
            std::memcpy(buffer.data(), reduced.data(), static_cast<size_t>(length) + 1);
        }
    }

    int error_number = extended_or_reduced_charset(symbol, buffer.data(), length);

    // Second chance for Unicode text that failed without an ECI: if the symbology can carry one,
    // the text is tried again in the character set that get_best_eci picks. An ECI chosen by the
    // caller is never replaced.
    if (error_number == VORN_ERROR_INVALID_DATA && symbol->eci == 0 && is_eci_capable(symbol->symbology) &&
        unicode_mode(symbol)) {
        char first_message[100];
        std::memcpy(first_message, symbol->errtxt, sizeof(first_message));
        symbol->eci = get_best_eci(buffer.data(), length);
        if (symbol->eci != 0) {
            // Removes the message of the failed first attempt, so that it cannot show up with the
            // result of the second.
            std::memcpy(symbol->errtxt, warning_text, sizeof(warning_text));
            error_number = extended_or_reduced_charset(symbol, buffer.data(), length);
            if (error_number == 0) {
                if (!(symbol->debug & 2)) std::strcpy(symbol->errtxt, "222: Encoded data includes ECI");
                if (symbol->debug & 1) std::printf("Added ECI %d\n", symbol->eci);
                // Success with an added ECI counts as a warning, since the symbol holds something
                // the caller did not ask for. The chosen number stays in symbol->eci.
                error_number = VORN_WARN_USES_ECI;
            }
        } else {
            std::memcpy(symbol->errtxt, first_message, sizeof(first_message));
        }
    }

    if (error_number >= VORN_ERROR) {
        error_tag(symbol->errtxt, error_number);
        return error_number;
    }
    // There is room for one message only, so a warning from the encoder displaces one saved
    // earlier from the remap or from gs1_verify.
    if (error_number != 0) {
        warning = error_number;
        error_tag(symbol->errtxt, warning);
    } else if (warning != 0) {
        std::memcpy(symbol->errtxt, warning_text, sizeof(warning_text));
        error_tag(symbol->errtxt, warning);
    }
    settle_height(symbol);
    return warning;
}

// Reads a whole file (or standard input for "-") of at most 17,400 bytes.
int read_input_file(vorn_symbol *symbol, const char *filename, std::vector<unsigned char> &data) {
    const bool use_stdin = std::strcmp(filename, "-") == 0;
    if (use_stdin) {
        data.resize(kMaxInput);
        size_t total = 0;
        while (total < data.size()) {
            // A count of 0 means end of input or an error; the ferror test after the loop tells
            // them apart.
            const size_t n = std::fread(data.data() + total, 1, data.size() - total, stdin);
            if (n == 0) break;
            total += n;
        }
        if (std::ferror(stdin)) {
            char message[100];
            std::snprintf(message, sizeof message, "241: Input file read error (%.30s)", std::strerror(errno));
            // Clears the error state of the shared stream, which would otherwise still be reported
            // at the next read. The message is built first, while errno still belongs to the
            // failed read.
            std::clearerr(stdin);
            return fail(symbol, 6, message);
        }
        data.resize(total);
        return 0;
    }
    std::FILE *file = std::fopen(filename, "rb");
    if (!file) {
        char message[100];
        std::snprintf(message, sizeof message, "229: Unable to read input file (%.30s)", std::strerror(errno));
        return fail(symbol, 6, message);
    }
    // Closes the file on every way out, including an exception from resize. It is set up only
    // after the null check, as fclose must not be given a null pointer.
    struct closer {
        std::FILE *f;
        ~closer() { std::fclose(f); }
    } guard{file};
    // Starting at -1 lets a failed seek, a failed ftell and an empty file all end in message 235.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size <= 0) return fail(symbol, 6, "235: Input file empty or unseekable");
    if (size > kMaxInput) return fail(symbol, 5, "230: Input file too long");
    // The seek left the position at the end of the file, where the first read would return
    // nothing.
    std::rewind(file);
    data.resize(static_cast<size_t>(size));
    size_t total = 0;
    while (total < data.size()) {
        const size_t n = std::fread(data.data() + total, 1, data.size() - total, file);
        if (n == 0) break;
        total += n;
    }
    if (std::ferror(file)) {
        char message[100];
        std::snprintf(message, sizeof message, "241: Input file read error (%.30s)", std::strerror(errno));
        return fail(symbol, 6, message);
    }
    // The file may have become shorter since it was measured, so only the bytes really read are
    // kept.
    data.resize(total);
    return 0;
}

}  // namespace

extern "C" {

// C callers cannot handle C++ exceptions, so a failed allocation anywhere in the pipeline is
// turned into an error code with a message.
int VornBarcode_Encode(vorn_symbol *symbol, const unsigned char *source, int length) {
    if (!symbol) return VORN_ERROR_INVALID_DATA;
    try {
        return encode_pipeline(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail(symbol, VORN_ERROR_MEMORY, "231: Internal memory error");
    }
}

int VornBarcode_Encode_File(vorn_symbol *symbol, const char *filename) {
    if (!symbol) return VORN_ERROR_INVALID_DATA;
    if (!filename) return fail(symbol, 6, "239: Filename NULL");
    try {
        std::vector<unsigned char> data;
        const int error_number = read_input_file(symbol, filename, data);
        if (error_number) return error_number;
        // Must be caught here: VornBarcode_Encode would take a length of 0 to mean zero-terminated
        // text and search an empty buffer for its end.
        if (data.empty()) return fail(symbol, 6, "205: No input data");
        return VornBarcode_Encode(symbol, data.data(), static_cast<int>(data.size()));
    } catch (const std::bad_alloc &) {
        return fail(symbol, VORN_ERROR_MEMORY, "231: Internal memory error");
    }
}

}  // extern "C"

// ---------------------------------------------------------------------------------------------------------
// Output dispatch

namespace {

bool valid_rotation(int rotate_angle) {
    return rotate_angle == 0 || rotate_angle == 90 || rotate_angle == 180 || rotate_angle == 270;
}

bool dots_refused(const vorn_symbol *symbol) {
    return (symbol->output_options & VORN_BARCODE_DOTTY) && !VornBarcode_Cap(symbol->symbology, VORN_CAP_DOTTY);
}

// Counterpart of fail for the output functions, whose messages come without a prefix; a result of
// 0 leaves errtxt unchanged.
int tag_result(vorn_symbol *symbol, int error_number) {
    error_tag(symbol->errtxt, error_number);
    return error_number;
}

// In Ultracode each byte is a colour number, so any value but 0 counts as dark here; the other
// symbologies store one bit per module.
bool module_dark(const vorn_symbol *symbol, int row, int column) {
    if (symbol->symbology == VORN_ULTRA) return symbol->encoded_data[row][column] != 0;
    return module_is_set(symbol, row, column);
}

// Hexadecimal dump: four modules per digit, most significant first, a blank after every two digits.
int dump_txt(vorn_symbol *symbol) {
    // The memory option sends the dump to standard output instead of the named file.
    const bool to_stdout = symbol->output_options & VORN_BARCODE_MEMORY;
    std::FILE *file = to_stdout ? stdout : std::fopen(symbol->outfile, "w");
    if (!file) {
        std::strcpy(symbol->errtxt, "201: Could not open output file");
        return VORN_ERROR_FILE_ACCESS;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    bool write_ok = true;
    for (int r = 0; r < symbol->rows; ++r) {
        line.clear();
        int digits = 0;
        for (int c = 0; c < symbol->width; c += 4) {
            int nibble = 0;
            for (int k = 0; k < 4; ++k) {
                nibble <<= 1;
                // Columns beyond the width count as light, so the last digit is filled up with
                // zeros on the right: five modules 1 0 1 1 1 give 1011 and 1000, printed as "B8".
                if (c + k < symbol->width && module_dark(symbol, r, c + k)) nibble |= 1;
            }
            line += kHex[nibble];
            if (++digits % 2 == 0 && c + 4 < symbol->width) line += ' ';
        }
        line += '\n';
        // After the first failure nothing more is written, but the loop runs on so that the file
        // is still closed below.
        write_ok = write_ok && std::fputs(line.c_str(), file) >= 0;
    }
    if (to_stdout) {
        std::fflush(file);
    } else if (std::fclose(file) != 0) {
        // Buffered output may reach the disk only when the file is closed, so a full disk can show
        // up as late as here.
        write_ok = false;
    }
    if (!write_ok) {
        std::strcpy(symbol->errtxt, "201: Could not write output file");
        return VORN_ERROR_FILE_WRITE;
    }
    return 0;
}

// Links a file extension in capitals to a renderer: `raster` chooses plot_raster over plot_vector,
// and file_type is the number passed to it.
struct output_format {
    const char *extension;
    bool raster;
    int file_type;
};

constexpr output_format kFormats[] = {
    {"PNG", true, 100}, {"BMP", true, 120}, {"PCX", true, 160}, {"GIF", true, 140},
    {"TIF", true, 200}, {"EPS", false, 20}, {"SVG", false, 10}, {"EMF", false, 30},
};

// A renderer's warning or error takes precedence over the encoder's warning, in line with errtxt,
// where the later message has replaced the earlier one.
int combine(int encode_result, int output_result) { return output_result != 0 ? output_result : encode_result; }

// A fresh record, or one whose last encode failed, has no matrix to draw; the renderers would otherwise
// make an empty document or report a failed allocation.
bool holds_no_symbol(const vorn_symbol *symbol) { return symbol->rows <= 0 || symbol->width <= 0; }

int no_symbol(vorn_symbol *symbol) { return fail(symbol, VORN_ERROR_INVALID_DATA, "205: No input data"); }

}  // namespace

extern "C" {

// Writes the symbol to symbol->outfile in the format named by the last three letters of that name,
// whatever their case: "out.gif" leads to GIF. Settings are checked first, so a refused call does
// not touch the file.
int VornBarcode_Print(vorn_symbol *symbol, int rotate_angle) {
    if (!symbol) return VORN_ERROR_INVALID_DATA;
    if (!valid_rotation(rotate_angle)) return fail(symbol, 8, "223: Invalid rotation angle");
    if (dots_refused(symbol)) return fail(symbol, 8, "224: Selected symbology cannot be rendered as dots");
    const size_t len = std::strlen(symbol->outfile);
    if (len < 4) return fail(symbol, 8, "226: Unknown output format");
    char extension[4];
    for (int i = 0; i < 3; ++i) {
        const char c = symbol->outfile[len - 3 + i];
        extension[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    extension[3] = '\0';
    try {
        // The dump comes before the check for an empty symbol, so a record without a matrix yields
        // an empty text file and not an error.
        if (std::strcmp(extension, "TXT") == 0) return tag_result(symbol, dump_txt(symbol));
        for (const output_format &format : kFormats) {
            if (std::strcmp(extension, format.extension) != 0) continue;
            if (holds_no_symbol(symbol)) return no_symbol(symbol);
            int error_number;
            if (format.raster) {
                // Below scale 1 the readable text is left out. It is erased from the record
                // itself, so later renderings of the same symbol lack it too.
                if (symbol->scale < 1.0f) symbol->text[0] = '\0';
                error_number = plot_raster(symbol, rotate_angle, format.file_type);
            } else {
                error_number = plot_vector(symbol, rotate_angle, format.file_type);
            }
            return tag_result(symbol, error_number);
        }
    } catch (const std::bad_alloc &) {
        return fail(symbol, VORN_ERROR_MEMORY, "231: Internal memory error");
    }
    return fail(symbol, 8, "225: Unknown output format");
}

// Makes the same checks as VornBarcode_Print, but with its own message numbers, so that a message
// tells which call refused.
int VornBarcode_Buffer(vorn_symbol *symbol, int rotate_angle) {
    if (!symbol) return VORN_ERROR_INVALID_DATA;
    if (!valid_rotation(rotate_angle)) return fail(symbol, 8, "228: Invalid rotation angle");
    if (dots_refused(symbol)) return fail(symbol, 8, "237: Selected symbology cannot be rendered as dots");
    if (holds_no_symbol(symbol)) return no_symbol(symbol);
    try {
        return tag_result(symbol, plot_raster(symbol, rotate_angle, 0));
    } catch (const std::bad_alloc &) {
        return fail(symbol, VORN_ERROR_MEMORY, "231: Internal memory error");
    }
}

int VornBarcode_Buffer_Vector(vorn_symbol *symbol, int rotate_angle) {
    if (!symbol) return VORN_ERROR_INVALID_DATA;
    if (!valid_rotation(rotate_angle)) return fail(symbol, 8, "219: Invalid rotation angle");
    if (dots_refused(symbol)) return fail(symbol, 8, "238: Selected symbology cannot be rendered as dots");
    if (holds_no_symbol(symbol)) return no_symbol(symbol);
    try {
        return tag_result(symbol, plot_vector(symbol, rotate_angle, 0));
    } catch (const std::bad_alloc &) {
        return fail(symbol, VORN_ERROR_MEMORY, "231: Internal memory error");
    }
}

int VornBarcode_Encode_and_Print(vorn_symbol *symbol, const unsigned char *source, int length, int rotate_angle) {
    const int error_number = VornBarcode_Encode(symbol, source, length);
    // An encoding error ends the call, because the matrix may be incomplete; after a mere warning
    // the output still goes ahead. The other combined calls below follow the same rule.
    return error_number >= VORN_ERROR ? error_number : combine(error_number, VornBarcode_Print(symbol, rotate_angle));
}

int VornBarcode_Encode_and_Buffer(vorn_symbol *symbol, const unsigned char *source, int length, int rotate_angle) {
    const int error_number = VornBarcode_Encode(symbol, source, length);
    return error_number >= VORN_ERROR ? error_number : combine(error_number, VornBarcode_Buffer(symbol, rotate_angle));
}

int VornBarcode_Encode_and_Buffer_Vector(vorn_symbol *symbol, const unsigned char *source, int length,
                                         int rotate_angle) {
    const int error_number = VornBarcode_Encode(symbol, source, length);
    return error_number >= VORN_ERROR ? error_number
                                      : combine(error_number, VornBarcode_Buffer_Vector(symbol, rotate_angle));
}

int VornBarcode_Encode_File_and_Print(vorn_symbol *symbol, const char *filename, int rotate_angle) {
    const int error_number = VornBarcode_Encode_File(symbol, filename);
    return error_number >= VORN_ERROR ? error_number : combine(error_number, VornBarcode_Print(symbol, rotate_angle));
}

int VornBarcode_Encode_File_and_Buffer(vorn_symbol *symbol, const char *filename, int rotate_angle) {
    const int error_number = VornBarcode_Encode_File(symbol, filename);
    return error_number >= VORN_ERROR ? error_number : combine(error_number, VornBarcode_Buffer(symbol, rotate_angle));
}

// Reading, encoding and rendering in one call. Errors from reading the file arrive as the encode
// result and stop it before the renderer.
int VornBarcode_Encode_File_and_Buffer_Vector(vorn_symbol *symbol, const char *filename, int rotate_angle) {
    const int error_number = VornBarcode_Encode_File(symbol, filename);
    return error_number >= VORN_ERROR ? error_number
                                      : combine(error_number, VornBarcode_Buffer_Vector(symbol, rotate_angle));
}

}  // extern "C"
