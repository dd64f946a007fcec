// MaxiCode module sequence, for readers of the symbol (tests).
#ifndef VORN_MAXICODE_H
#define VORN_MAXICODE_H

// The bit (1 to 864, most significant bit of each codeword first) that module (row, column) of
// the 33 x 30 grid carries; 0 for the bull's-eye area and the orientation modules.
int maxi_module_bit(int row, int column);

#endif
