// Code 128 machinery shared by Code 128, GS1-128, Code 16K and Codablock-F.
#ifndef VORN_CODE128_H
#define VORN_CODE128_H

#include "vorn.h"

inline constexpr int C128_MAX = 160;

// Character classes (parunmodd) double as the initial block modes before smoothing:
// an A-only block starts as a shift A, a B-only block as a shift B.
enum c128_mode {
    C128_SHIFTA = 90,
    C128_LATCHA = 91,
    C128_SHIFTB = 92,
    C128_LATCHB = 93,
    C128_LATCHC = 94,
    C128_AORB = 95,
    C128_ABORC = 96,  // any set: a digit (or GS1-128's FNC1 mark)
};

struct c128_block {
    int length;
    int mode;
};

// Bar/space widths of the 107 symbol characters (106 is the stop character).
extern const char *const C128Table[107];

int parunmodd(unsigned char llyth);
// Smooths the block list in place and merges neighbours of equal mode; updates the count.
void dxsmooth(c128_block list[], int *count);
// Moves a digit out of each odd-length set C block so every set C block holds whole pairs.
void c128_fix_odd_c_blocks(c128_block list[], int *count);
// Set letter of a smoothed block mode: "A", "B", "C" latched, "a", "b" shifted.
char c128_mode_letter(int mode);
// Set C takes digits in pairs: an odd run of "C" letters gives one digit to set B (its last when the
// run opens the data, else its first). The FNC1 mark "[" ends a run. A lone "C" between two "B"s is
// not worth a pair of code changes and becomes "B".
void c128_fix_odd_c_runs(const unsigned char source[], int length, char set[]);
// Append the widths and value of one byte in code set A or B.
void c128_set_a(unsigned char source, char dest[], int values[], int *bar_chars);
void c128_set_b(unsigned char source, char dest[], int values[], int *bar_chars);
// Append the widths and value of a set C digit pair.
void c128_set_c(unsigned char source_a, unsigned char source_b, char dest[], int values[], int *bar_chars);
// Appends the mod 103 check character and the stop character.
void c128_finish(char dest[], int values[], int *bar_chars);

// GS1-128 (`ean_128`) reads option_1 as the type of 2D component that a composite symbol stacks on
// it and writes the matching linkage character; any other value adds none.
enum gs1_128_linkage {
    GS1_128_LINK_CC_A = 1,
    GS1_128_LINK_CC_B = 2,
    GS1_128_LINK_CC_C = 3,
};

#endif
