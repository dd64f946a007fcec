// GS1 Application Identifier data: verification of bracket syntax and reduction to the encodable string.
#ifndef VORN_GS1_H
#define VORN_GS1_H

#include "vorn.h"

// Room for a lint message ("Piece number '99' exceeds total '01'" and the like), NUL included.
inline constexpr int GS1_LINT_MSG_SIZE = 50;

// Checks GS1 data in bracket syntax ("[01]09501101530003[10]ABC") and writes the reduced string into
// `reduced` (length + 1 bytes): AIs and data without brackets, "[" marking FNC1 after each
// variable-length field that another AI follows. Returns 0, 4 (warning, `reduced` still valid) or 6
// (error); on warning or error the untagged message is in symbol->errtxt. Reads `warn_level`.
int gs1_verify(vorn_symbol *symbol, const unsigned char source[], int length, unsigned char reduced[]);

// Checks one AI's data against its format. Returns 1 if it conforms; otherwise 0 with the error kind
// (1 unknown AI, 2 data length, 3 data content, 4 structure warning), the 1-based position within the
// data and a message (at most GS1_LINT_MSG_SIZE bytes with the NUL).
int gs1_lint(int ai, const unsigned char data[], int data_len, int *p_err_no, int *p_err_posn,
             char err_msg[GS1_LINT_MSG_SIZE]);

// 1 if the AI's data have a predefined (fixed) length, so that no FNC1 separator follows it.
// Decided by the AI's first two digits: 00 to 04, 11 to 20, 31 to 36 and 41 (not 23: AI 235 is
// variable-length and needs its separator).
int gs1_predefined_length(int ai);

#endif
