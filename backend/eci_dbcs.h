// Unicode-to-double-byte lookup shared by the Shift JIS, Big5, KS X 1001, GB 2312 and GB 18030 tables.
// Each page covers code points [first, last] (first a multiple of 16) with one row record per 16 code
// points; bit (c % 16) of a row's used mask says c is mapped, and its code is codes[index + the number of
// used bits below it].
#ifndef VORN_ECI_DBCS_H
#define VORN_ECI_DBCS_H

struct dbcs_row {
    unsigned short index;
    unsigned short used;
};

struct dbcs_page {
    unsigned int first;
    unsigned int last;
    unsigned short row;  // first row record of the page
};

// Returns the code of wc, or 0 when the set has none (no set uses code 0).
template <int PageCount>
inline unsigned int dbcs_lookup(const dbcs_page (&pages)[PageCount], const dbcs_row rows[],
                                const unsigned short codes[], unsigned int wc) {
    for (const dbcs_page &page : pages) {
        if (wc < page.first) return 0;  // pages are sorted
        if (wc <= page.last) {
            const dbcs_row &row = rows[page.row + ((wc - page.first) >> 4)];
            const unsigned int bit = 1u << (wc & 0x0F);
            if (!(row.used & bit)) return 0;
            return codes[row.index + __builtin_popcount(row.used & (bit - 1))];
        }
    }
    return 0;
}

#endif
