// EAN/UPC building blocks shared with the composite encoder.
#ifndef VORN_UPCEAN_H
#define VORN_UPCEAN_H

#include "vorn.h"

// Splits "main+addon" and zero-fills both parts for the record's symbology into `output` (at least
// 21 bytes): the main part, then "+" and the add-on when there is one. Sets *with_addon when the
// input held a "+". Returns 0 if the main part has more than 13 digits or the add-on more than 5.
int ean_leading_zeroes(vorn_symbol *symbol, const unsigned char source[], unsigned char output[], int *with_addon);

// Each appends the widths of its symbol to `dest` and sets `text`. `digits` holds `count` digits:
// the data without the check digit (12, 7 or 11) or with it (13, 8 or 12); UPC-E takes 6 to 8 as
// eanx does. Returns 0, or 7 with a message for a wrong check digit (UPC-E also 6 for a form that
// has no UPC-A equivalent).
int ean13(vorn_symbol *symbol, const char digits[], int count, char dest[]);
int ean8(vorn_symbol *symbol, const char digits[], int count, char dest[]);
int upca(vorn_symbol *symbol, const char digits[], int count, char dest[]);
int upce(vorn_symbol *symbol, const char digits[], int count, char dest[]);

// Guard, first half in set A, centre guard, second half in set C, guard (UPC-A and EAN-8).
void upca_draw(const char digits[], int count, char dest[]);

#endif
