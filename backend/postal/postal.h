// Bar writers shared by the height-modulated postal codes.
#ifndef VORN_POSTAL_H
#define VORN_POSTAL_H

#include <string_view>

#include "vorn.h"

// The letters a symbology uses for its four bar states, in the order full, ascender, descender, tracker.
struct four_state_alphabet {
    char full, ascender, descender, tracker;
};
inline constexpr four_state_alphabet kDigitStates = {'0', '1', '2', '3'};   // Australia Post, RM4SCC, KIX
inline constexpr four_state_alphabet kLetterStates = {'F', 'A', 'D', 'T'};  // DAFT, Intelligent Mail, Mailmark

// Writes one bar per state on the even columns of three rows: ascenders reach row 0, descenders row 2,
// every bar crosses row 1. The outer rows get `outer_height`, the tracker row 2.
void plot_four_state(vorn_symbol *symbol, std::string_view bars, const four_state_alphabet &states, int outer_height);

// Writes "L" (tall) and "S" (short) bars on the even columns of two rows of height 6.
void plot_two_state(vorn_symbol *symbol, std::string_view bars);

#endif
