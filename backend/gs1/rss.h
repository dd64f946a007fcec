// GS1 DataBar building blocks shared with the composite encoder.
#ifndef VORN_RSS_H
#define VORN_RSS_H

#include "vorn.h"

// Linkage flag: `option_1` of a DataBar symbol that carries a 2D component above it.
inline constexpr int RSS_LINKAGE_FLAG = 2;

// A finder pattern's columns [start, end) within a data row, for the separator rules; `mirrored` when
// the row is read right to left, so that the separator's alternation runs from the finder's right end.
struct rss_finder_span {
    int start;
    int end;
    bool mirrored = false;
};

// Writes separator row `row` for data row `data_row` over columns [from, to): dark where the data row
// is light, except over the finders, where a light module of the data row gives a dark separator
// module only if the separator module before it (to its left, or to its right over a mirrored finder)
// is light, so wide light finder elements get an alternating edge. Columns outside [from, to) are
// cleared.
void rss_separator_row(vorn_symbol *symbol, int row, int data_row, int from, int to, const rss_finder_span spans[],
                       int span_count);

// YY x 384 + (MM - 1) x 32 + DD for the six digits at `source + offset`, or -1 if the year is not
// numeric, the month not 1 to 12 or the day above 31.
int rss_date(const unsigned char source[], int offset);

// `text` becomes "(01)", the digits left-padded with "0" to 13, and their GS1 check digit.
void set_gtin14_hrt(vorn_symbol *symbol, const unsigned char digits[], int count);

#endif
