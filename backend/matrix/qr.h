// QR Code family internals shared by QR Code, Micro QR, rMQR and UPNQR.
//
// A version code names both the family and the size: 1-40 QR Code versions 1-40, 100 + n rMQR size n
// (0-31 in ISO/IEC 23941 order), 200 + n Micro QR M(n + 1).
#ifndef VORN_QR_H
#define VORN_QR_H

#include "vorn.h"

// Assigns a mode letter "N", "A", "B" or "K" to every character value for the given version code.
void qr_define_mode(char mode[], const unsigned int jisdata[], int length, int gs1, int version, int debug);
// Runs qr_define_mode and returns the exact bit length of the resulting data stream (header included).
int getBinaryLength(int version, char mode[], const unsigned int jisdata[], int length, int gs1, int eci, int debug);

// Encodes as qr_code does and writes the penalty of each of the eight masks (scored even when the record
// forces one), counted with the processor's population count where `hardware` asks for it and there is
// one, else with the portable count. The automatic choice is the first lowest. Returns qr_code's result.
int qr_mask_penalties(vorn_symbol *symbol, unsigned char source[], int length, int hardware, int penalties[8]);

// Format and version information words, BCH-coded and masked as the standards fix them.
unsigned int qr_format_word(int level, int mask);  // level 1 L, 2 M, 3 Q, 4 H
unsigned int qr_version_word(int version);         // versions 7-40
unsigned int microqr_format_word(int symbol_number, int mask);
unsigned int rmqr_format_word(int high_level, int size_index, int right_side);

// QR Code geometry and capacities.
int qr_total_codewords(int version);
int qr_data_codewords(int version, int level);
int qr_block_count(int version, int level);
int qr_alignment_positions(int version, int positions[7]);  // returns the count

// Modules left for data once the function patterns of a version code are drawn.
int qr_family_data_modules(int version);

// rMQR sizes and capacities by size index 0-31.
int rmqr_size(int index, int *height, int *width);
int rmqr_capacity(int index, int high_level);  // data codewords
int rmqr_total(int index);

#endif
