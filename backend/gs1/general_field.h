// The general-purpose field shared by DataBar Expanded and the composite 2D components.
#ifndef VORN_GENERAL_FIELD_H
#define VORN_GENERAL_FIELD_H

#include <string>

// Appends the bits ("0"/"1") of `data` to `bits`: numeric digit pairs, alphanumeric and ISO/IEC 646
// characters with their latches, "[" standing for FNC1. `mode` ('n' numeric, 'a' alphanumeric, 'i'
// ISO/IEC 646) gives the starting mode and returns the final one. A lone last digit in numeric mode is
// left out and returned in `last_digit` (else -1): only the caller knows how many bits remain for it.
// Returns 1, or 0 if a character belongs to none of the three sets.
int general_field_encode(const unsigned char data[], int length, char *mode, int *last_digit, std::string &bits);

#endif
