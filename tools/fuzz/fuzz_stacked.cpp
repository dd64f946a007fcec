// Stacked codes: Code 16K, Code 49, Codablock-F and HIBC Codablock-F.
#include "harness.h"

VORN_FAMILY_TARGET(23, 24, 74, 110)
