// PDF417 and MicroPDF417 tables and row helpers, shared with the GS1 Composite encoder.
#ifndef VORN_PDF417_H
#define VORN_PDF417_H

#include <array>

#include "vorn.h"

// Bar/space patterns of the 929 codewords of clusters 0, 3 and 6 (starting at 0, 929 and 1858): the first
// 16 of the 17 modules, first module in the top bit, 1 = bar. The 17th module is always a space.
extern const unsigned short pdf_bitpattern[2787];

// Check-codeword generator coefficients, constant term first, leading 1 omitted. Security level L
// (2^(L+1) check codewords) starts at index 2^(L+1) - 2.
extern const std::array<unsigned short, 1022> coefrs;
// The same for the MicroPDF417 check counts 7 to 50; each variant gives its start index.
extern const std::array<unsigned short, 344> Microcoeffs;

// MicroPDF417 row address patterns 1 to 52 (index 0 to 51): 10 modules, first module in bit 9.
extern const unsigned short rap_side[52];
extern const unsigned short rap_centre[52];

// One of the 34 MicroPDF417 symbol sizes and the row address patterns and cluster of its first row.
struct micro_variant {
    int columns;
    int rows;
    int check_codewords;
    int coef_start;  // index into Microcoeffs
};
struct micro_rap {
    int left;     // 1 to 52
    int centre;   // 1 to 52, used with 3 and 4 columns only
    int right;    // 1 to 52
    int cluster;  // 0, 3 or 6
};
extern const micro_variant MicroVariants[34];
extern const micro_rap RAPTable[34];

// Writes the k check codewords of data[0..count), in symbol order, computed with `coefs` (k coefficients);
// in vector lanes where the processor has them, unless `lanes` is false.
void pdf_check_codewords(const int data[], int count, const unsigned short coefs[], int k, int checks[],
                         bool lanes = true);

// Writes the modules of one row, left to right, into the module matrix.
struct pdf_row_writer {
    vorn_symbol *symbol;
    int row;
    int column;
};
// Writes the `count` (up to 32) low bits of `bits`, most significant first.
void pdf_put_bits(pdf_row_writer &w, unsigned int bits, int count);
// A codeword of cluster 0, 3 or 6 as its 16 pattern modules and the trailing space.
void pdf_put_codeword(pdf_row_writer &w, int cluster, int value);
// Row address pattern number 1 to 52 from rap_side or rap_centre.
void pdf_put_rap(pdf_row_writer &w, const unsigned short table[52], int number);

#endif
