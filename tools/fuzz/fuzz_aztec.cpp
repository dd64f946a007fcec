// Aztec Code, HIBC Aztec, Aztec Runes and MaxiCode (structured carrier message in `primary`).
#include "harness.h"

VORN_FAMILY_TARGET(92, 112, 128, 57)
