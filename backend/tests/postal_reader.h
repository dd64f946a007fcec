// Reading height-modulated postal symbols back from the module matrix, for the postal tests.
#ifndef VORN_TESTS_POSTAL_READER_H
#define VORN_TESTS_POSTAL_READER_H

#include <string>
#include <vector>

#include "core/common.h"
#include "vorn.h"

// The bars of a three-row four-state matrix as "F" full, "A" ascender, "D" descender, "T" tracker; empty when
// the layout is broken (a bar off an even column, a bar missing the tracker row, a wrong row count).
inline std::string read_four_state(const vorn_symbol *s) {
    if (s->rows != 3 || s->width % 2 == 0) return "";
    std::string states;
    for (int c = 0; c < s->width; ++c) {
        const bool top = module_is_set(s, 0, c), middle = module_is_set(s, 1, c), bottom = module_is_set(s, 2, c);
        if (c % 2 == 1) {
            if (top || middle || bottom) return "";
            continue;
        }
        if (!middle) return "";
        states += top ? (bottom ? 'F' : 'A') : (bottom ? 'D' : 'T');
    }
    return states;
}

inline std::vector<int> row_heights(const vorn_symbol *s) {
    return std::vector<int>(s->row_height, s->row_height + s->rows);
}

// Bars of a string of states as the four-state layout draws them: (top, bottom) in module units from the top
// of the symbol, for rows of height outer, 2, outer.
struct bar_span {
    float top, bottom;
};
inline bar_span four_state_span(char state, float outer) {
    const bool up = state == 'F' || state == 'A', down = state == 'F' || state == 'D';
    return {up ? 0.0f : outer, down ? 2 * outer + 2 : outer + 2};
}

#endif
