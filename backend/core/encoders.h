// Symbology encoders: each takes (record, input bytes, length) and returns a result code.
// The input buffer belongs to the pipeline and may be modified in place.
#ifndef VORN_ENCODERS_H
#define VORN_ENCODERS_H

#include "vorn.h"

using vorn_encoder = int (*)(vorn_symbol *symbol, unsigned char source[], int length);

// An encoder is reached through its row in kTable, after dispatch has checked that the matrix
// still has a free row. It reports 0 for success, a code below VORN_ERROR for a warning and a
// higher one for failure, with an untagged message in errtxt. The pipeline adds the tag once, so
// an encoder that tagged its own text would end up with two.
int code_11(vorn_symbol *symbol, unsigned char source[], int length);
int matrix_two_of_five(vorn_symbol *symbol, unsigned char source[], int length);
int interleaved_two_of_five(vorn_symbol *symbol, unsigned char source[], int length);
int iata_two_of_five(vorn_symbol *symbol, unsigned char source[], int length);
int logic_two_of_five(vorn_symbol *symbol, unsigned char source[], int length);
int industrial_two_of_five(vorn_symbol *symbol, unsigned char source[], int length);
// Serves VORN_CODE39, VORN_LOGMARS and VORN_HIBC_39; for the last, hibc() has already added the
// leading "+" and the check character and set option_2 to 0.
int c39(vorn_symbol *symbol, unsigned char source[], int length);
int ec39(vorn_symbol *symbol, unsigned char source[], int length);
// Seven table rows lead here: the EAN, UPC-A and UPC-E numbers, each with its _CHK twin, and
// VORN_ISBNX. The arguments are the same for each, so the symbology field is what tells them
// apart.
int eanx(vorn_symbol *symbol, unsigned char source[], int length);
int ean_128(vorn_symbol *symbol, unsigned char source[], int length);
int codabar(vorn_symbol *symbol, unsigned char source[], int length);
// Shared by VORN_CODE128, VORN_CODE128B and VORN_HIBC_128. After a HIBC call hibc() overwrites
// symbol->text, so text set here does not survive in that case.
int code_128(vorn_symbol *symbol, unsigned char source[], int length);
int dpleit(vorn_symbol *symbol, unsigned char source[], int length);
int dpident(vorn_symbol *symbol, unsigned char source[], int length);
int code16k(vorn_symbol *symbol, unsigned char source[], int length);
int code_49(vorn_symbol *symbol, unsigned char source[], int length);
int c93(vorn_symbol *symbol, unsigned char source[], int length);
int flattermarken(vorn_symbol *symbol, unsigned char source[], int length);
// Shared by the plain, stacked and stacked omnidirectional numbers; the plain one has the default
// height of 50, the stacked two do not.
int rss14(vorn_symbol *symbol, unsigned char source[], int length);
int rsslimited(vorn_symbol *symbol, unsigned char source[], int length);
int rssexpanded(vorn_symbol *symbol, unsigned char source[], int length);
int telepen(vorn_symbol *symbol, unsigned char source[], int length);
int post_plot(vorn_symbol *symbol, unsigned char source[], int length);
int msi_handle(vorn_symbol *symbol, unsigned char source[], int length);
int fim(vorn_symbol *symbol, unsigned char source[], int length);
int pharma_one(vorn_symbol *symbol, unsigned char source[], int length);
int pharmazentral(vorn_symbol *symbol, unsigned char source[], int length);
int pharma_two(vorn_symbol *symbol, unsigned char source[], int length);
int pdf417enc(vorn_symbol *symbol, unsigned char source[], int length);
int maxicode(vorn_symbol *symbol, unsigned char source[], int length);
int qr_code(vorn_symbol *symbol, unsigned char source[], int length);
// One encoder for four table rows: the standard, reply, routing and redirect numbers.
int australia_post(vorn_symbol *symbol, unsigned char source[], int length);
int royal_plot(vorn_symbol *symbol, unsigned char source[], int length);
int dmatrix(vorn_symbol *symbol, unsigned char source[], int length);
int ean_14(vorn_symbol *symbol, unsigned char source[], int length);
int vin(vorn_symbol *symbol, unsigned char source[], int length);
int codablock(vorn_symbol *symbol, unsigned char source[], int length);
int nve_18(vorn_symbol *symbol, unsigned char source[], int length);
int japan_post(vorn_symbol *symbol, unsigned char source[], int length);
int korea_post(vorn_symbol *symbol, unsigned char source[], int length);
int planet_plot(vorn_symbol *symbol, unsigned char source[], int length);
int micro_pdf417(vorn_symbol *symbol, unsigned char source[], int length);
int imail(vorn_symbol *symbol, unsigned char source[], int length);
int plessey(vorn_symbol *symbol, unsigned char source[], int length);
int telepen_num(vorn_symbol *symbol, unsigned char source[], int length);
int itf14(vorn_symbol *symbol, unsigned char source[], int length);
int kix_code(vorn_symbol *symbol, unsigned char source[], int length);
int aztec(vorn_symbol *symbol, unsigned char source[], int length);
int daft_code(vorn_symbol *symbol, unsigned char source[], int length);
int dpd_parcel(vorn_symbol *symbol, unsigned char source[], int length);
int microqr(vorn_symbol *symbol, unsigned char source[], int length);
int dotcode(vorn_symbol *symbol, unsigned char source[], int length);
int han_xin(vorn_symbol *symbol, unsigned char source[], int length);
int mailmark(vorn_symbol *symbol, unsigned char source[], int length);
int aztec_runes(vorn_symbol *symbol, unsigned char source[], int length);
int code32(vorn_symbol *symbol, unsigned char source[], int length);
// Handles the ten _CC numbers. Its source is the 2D component, already reduced by gs1_verify in
// the pipeline.
int composite(vorn_symbol *symbol, unsigned char source[], int length);
int channel_code(vorn_symbol *symbol, unsigned char source[], int length);
int code_one(vorn_symbol *symbol, unsigned char source[], int length);
int grid_matrix(vorn_symbol *symbol, unsigned char source[], int length);
int upnqr(vorn_symbol *symbol, unsigned char source[], int length);
int ultracode(vorn_symbol *symbol, unsigned char source[], int length);
int rmqr(vorn_symbol *symbol, unsigned char source[], int length);

// The constant symbology table: number, encoder (null until built), default height 50, capabilities.
struct symbology_entry {
    // Also the index of the entry in the lookup array that find_symbology reads.
    int number;
    // A null pointer makes dispatch and hibc return VORN_ERROR_INVALID_OPTION with message 244,
    // although the number itself counts as valid.
    vorn_encoder encoder;
    // Applied just before dispatch, and then only when the record's height is 0, so a height set
    // by the caller wins.
    bool default_height_50;
    // An OR of VORN_CAP_ bits, worked out at compile time from the capability lists; the rows in
    // kTable leave it 0.
    unsigned int caps;
};

// Entry for a number accepted by VornBarcode_ValidID, else null.
const symbology_entry *find_symbology(int number);

#endif
