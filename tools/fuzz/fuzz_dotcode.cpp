// DotCode, Code One and Ultracode.
#include "harness.h"

VORN_FAMILY_TARGET(115, 141, 144)
