// Record lifecycle, the symbology table and the library's exported functions.
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common.h"
#include "encoders.h"
#include "output.h"

namespace {

// Keeps the catalogue of accepted symbology numbers and manages the life of a vorn_symbol record.
// At compile time the row table and the capability lists are merged into one array indexed by
// symbology number, and find_symbology is the single way into it, for the exported queries as
// well. A record starts zeroed with defaults on top, can be cleared for reuse while keeping its
// settings, and must end in VornBarcode_Delete, which frees the renderings it owns before the
// record itself.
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
    {VORN_GS1_128, nullptr, true, 0},
    {VORN_CODABAR, codabar, true, 0},
    {VORN_CODE128, code_128, true, 0},
    {VORN_DPLEIT, dpleit, true, 0},
    {VORN_DPIDENT, dpident, true, 0},
    {VORN_CODE16K, nullptr, false, 0},
    {VORN_CODE49, nullptr, false, 0},
    {VORN_CODE93, c93, true, 0},
    {VORN_FLAT, nullptr, true, 0},
    {VORN_DBAR_OMN, nullptr, true, 0},
    {VORN_DBAR_LTD, nullptr, true, 0},
    {VORN_DBAR_EXP, nullptr, true, 0},
    {VORN_TELEPEN, telepen, true, 0},
    {VORN_UPCA, eanx, true, 0},
    {VORN_UPCA_CHK, eanx, true, 0},
    {VORN_UPCE, eanx, true, 0},
    {VORN_UPCE_CHK, eanx, true, 0},
    {VORN_POSTNET, nullptr, false, 0},
    {VORN_MSI_PLESSEY, msi_handle, true, 0},
    {VORN_FIM, nullptr, true, 0},
    {VORN_LOGMARS, c39, true, 0},
    {VORN_PHARMA, pharma_one, true, 0},
    {VORN_PZN, pharmazentral, true, 0},
    {VORN_PHARMA_TWO, pharma_two, false, 0},
    {VORN_PDF417, nullptr, false, 0},
    {VORN_PDF417COMP, nullptr, false, 0},
    {VORN_MAXICODE, nullptr, false, 0},
    {VORN_QRCODE, nullptr, false, 0},
    {VORN_CODE128B, code_128, true, 0},
    {VORN_AUSPOST, nullptr, false, 0},
    {VORN_AUSREPLY, nullptr, false, 0},
    {VORN_AUSROUTE, nullptr, false, 0},
    {VORN_AUSREDIRECT, nullptr, false, 0},
    {VORN_ISBNX, eanx, true, 0},
    {VORN_RM4SCC, nullptr, false, 0},
    {VORN_DATAMATRIX, nullptr, false, 0},
    {VORN_EAN14, nullptr, true, 0},
    {VORN_VIN, vin, true, 0},
    {VORN_CODABLOCKF, nullptr, false, 0},
    {VORN_NVE18, nullptr, true, 0},
    {VORN_JAPANPOST, nullptr, false, 0},
    {VORN_KOREAPOST, nullptr, true, 0},
    {VORN_DBAR_STK, nullptr, false, 0},
    {VORN_DBAR_OMNSTK, nullptr, false, 0},
    {VORN_DBAR_EXPSTK, nullptr, false, 0},
    {VORN_PLANET, nullptr, false, 0},
    {VORN_MICROPDF417, nullptr, false, 0},
    {VORN_USPS_IMAIL, nullptr, true, 0},
    {VORN_PLESSEY, plessey, true, 0},
    {VORN_TELEPEN_NUM, telepen_num, true, 0},
    {VORN_ITF14, itf14, true, 0},
    {VORN_KIX, nullptr, false, 0},
    {VORN_AZTEC, nullptr, false, 0},
    {VORN_DAFT, nullptr, false, 0},
    {VORN_DPD, dpd_parcel, true, 0},
    {VORN_MICROQR, nullptr, false, 0},
    {VORN_HIBC_128, code_128, true, 0},
    {VORN_HIBC_39, c39, true, 0},
    {VORN_HIBC_DM, nullptr, false, 0},
    {VORN_HIBC_QR, nullptr, false, 0},
    {VORN_HIBC_PDF, nullptr, false, 0},
    {VORN_HIBC_MICPDF, nullptr, false, 0},
    {VORN_HIBC_BLOCKF, nullptr, false, 0},
    {VORN_HIBC_AZTEC, nullptr, false, 0},
    {VORN_DOTCODE, nullptr, false, 0},
    {VORN_HANXIN, nullptr, false, 0},
    {VORN_MAILMARK, nullptr, false, 0},
    {VORN_AZRUNE, nullptr, false, 0},
    {VORN_CODE32, code32, true, 0},
    {VORN_EANX_CC, nullptr, true, 0},
    {VORN_GS1_128_CC, nullptr, true, 0},
    {VORN_DBAR_OMN_CC, nullptr, true, 0},
    {VORN_DBAR_LTD_CC, nullptr, true, 0},
    {VORN_DBAR_EXP_CC, nullptr, true, 0},
    {VORN_UPCA_CC, nullptr, true, 0},
    {VORN_UPCE_CC, nullptr, true, 0},
    {VORN_DBAR_STK_CC, nullptr, false, 0},
    {VORN_DBAR_OMNSTK_CC, nullptr, false, 0},
    {VORN_DBAR_EXPSTK_CC, nullptr, false, 0},
    {VORN_CHANNEL, channel_code, true, 0},
    {VORN_CODEONE, nullptr, false, 0},
    {VORN_GRIDMATRIX, nullptr, false, 0},
    {VORN_UPNQR, nullptr, false, 0},
    {VORN_ULTRA, nullptr, false, 0},
    {VORN_RMQR, nullptr, false, 0},
};
// Catches a row dropped or added by accident. It compares only the count, so a number listed twice
// in place of another would pass, and the later row would win in build_index.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 95, "95 symbology numbers");

struct cap_list {
    unsigned int bit;
    // Unused slots are zero and end the list early. A list of exactly 48 numbers, such as the
    // VORN_CAP_HRT one, fills the array and has no zero, so readers must also stop at the array's
    // end. A longer list needs a larger size here.
    std::array<short, 48> numbers;  // zero-terminated
};

// Which symbologies have which capability; composite ranges are written out.
constexpr cap_list kCapLists[] = {
    {VORN_CAP_HRT, {1, 2, 3, 4, 6, 7, 8, 9, 13, 14, 16, 18, 20, 21, 22, 25, 29, 30, 31, 32, 34, 35, 37, 38, 47, 50,
                    52, 60, 69, 72, 73, 75, 77, 86, 87, 89, 96, 98, 99, 129, 130, 131, 132, 133, 134, 135, 136, 140}},
    {VORN_CAP_STACKABLE, {1,  2,  3,  4,  6,  7,  8,  9,  13, 14, 16, 18, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31,
                          32, 34, 35, 37, 38, 47, 49, 50, 51, 52, 60, 69, 72, 74, 75, 77, 86, 87, 89, 110, 129}},
    {VORN_CAP_EXTENDABLE, {13, 14, 34, 35, 37, 38, 69, 130, 135, 136}},
    {VORN_CAP_COMPOSITE, {130, 131, 132, 133, 134, 135, 136, 137, 138, 139}},
    {VORN_CAP_ECI, {55, 56, 57, 58, 71, 84, 92, 115, 116, 141, 142, 144}},
    {VORN_CAP_GS1, {16, 23, 24, 31, 58, 71, 72, 75, 81, 92, 115, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139,
                    141, 144, 145}},
    {VORN_CAP_DOTTY, {58, 71, 92, 97, 102, 104, 112, 115, 116, 128, 141, 142, 143, 145}},
    {VORN_CAP_FIXED_RATIO, {57, 58, 71, 92, 97, 102, 104, 112, 115, 116, 128, 141, 142, 143, 144, 145}},
    {VORN_CAP_READER_INIT, {20, 23, 55, 56, 60, 71, 74, 84, 92, 115, 142, 144}},
    {VORN_CAP_FULL_MULTIBYTE, {58, 97, 116, 142, 145}},
    {VORN_CAP_MASK, {58, 97, 115, 116}},
};

// ORs together the bit of each list that names the number. For example, 20 appears in the HRT,
// STACKABLE and READER_INIT lists and gets those three bits; a number in no list gets 0.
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

struct table_index {
    std::array<symbology_entry, kLastNumber + 1> entries{};
    // Tells a gap in the numbering from a real row. A null function pointer cannot serve for that,
    // because many accepted rows have one too.
    std::array<bool, kLastNumber + 1> valid{};
};

constexpr table_index build_index() {
    table_index index{};
    for (const symbology_entry &e : kTable) {
        // The number is the array index, so a row above kLastNumber would index out of range and
        // stop compilation; raise the constant when adding a higher number.
        index.entries[e.number] = e;
        // Replaces the placeholder 0 from the table row, so this must follow the copy of the whole
        // entry.
        index.entries[e.number].caps = caps_of(e.number);
        index.valid[e.number] = true;
    }
    return index;
}

constexpr table_index kIndex = build_index();

// Sets only the fields whose default is not left to zero, so it relies on the record having come
// from calloc.
void set_defaults(vorn_symbol *symbol) {
    symbol->symbology = VORN_CODE128;
    std::strcpy(symbol->fgcolour, "000000");
    // Points into the record's own buffer, as bgcolor does below. A bytewise copy of the record
    // would still point at the original's colours.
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

// Nulling the pointers after freeing lets VornBarcode_Clear be followed by another clear or a
// delete without freeing the same bitmap twice.
void free_renderings(vorn_symbol *symbol) {
    std::free(symbol->bitmap);
    symbol->bitmap = nullptr;
    std::free(symbol->alphamap);
    symbol->alphamap = nullptr;
    vector_free(symbol);
}

}  // namespace

const symbology_entry *find_symbology(int number) {
    // The range test must come first, since it guards the array access. The result points into
    // static storage: it stays valid for the whole run and must not be freed.
    if (number < 0 || number > kLastNumber || !kIndex.valid[number]) return nullptr;
    return &kIndex.entries[number];
}

extern "C" {

vorn_symbol *VornBarcode_Create(void) {
    auto *symbol = static_cast<vorn_symbol *>(std::calloc(1, sizeof(vorn_symbol)));
    if (!symbol) return nullptr;
    set_defaults(symbol);
    return symbol;
}

// Resets the encoded result but leaves settings such as symbology, scale, colours and outfile
// alone. A null record is ignored.
void VornBarcode_Clear(vorn_symbol *symbol) {
    if (!symbol) return;
    // Only the area given by the current rows and width is cleared, capped at the array limits.
    for (int r = 0; r < symbol->rows && r < VORN_MAX_ROWS; ++r) {
        for (int c = 0; c < symbol->width && c < VORN_MAX_WIDTH; ++c) unset_module(symbol, r, c);
    }
    // Ultracode stores one byte per module.
    if (symbol->symbology == VORN_ULTRA) {
        for (int r = 0; r < symbol->rows && r < VORN_MAX_ROWS; ++r) {
            std::memset(symbol->encoded_data[r], 0, VORN_ROW_BYTES);
        }
    }
    // Must come after the loops above, which take their bounds from these two fields.
    symbol->rows = 0;
    symbol->width = 0;
    std::memset(symbol->text, 0, sizeof(symbol->text));
    symbol->errtxt[0] = '\0';
    free_renderings(symbol);
    symbol->bitmap_width = 0;
    symbol->bitmap_height = 0;
}

void VornBarcode_Delete(vorn_symbol *symbol) {
    if (!symbol) return;
    free_renderings(symbol);
    std::free(symbol);
}

int VornBarcode_ValidID(int symbol_id) { return find_symbology(symbol_id) != nullptr; }

// Returns the matching bits themselves, not 0 or 1. With several flags combined, a nonzero result
// means at least one is present, so compare with the mask to require them together. An unknown
// number gives 0, just like a missing capability.
unsigned int VornBarcode_Cap(int symbol_id, unsigned int cap_flag) {
    const symbology_entry *entry = find_symbology(symbol_id);
    return entry ? entry->caps & cap_flag : 0;
}

int VornBarcode_Version(void) { return 20919; }

}  // extern "C"
