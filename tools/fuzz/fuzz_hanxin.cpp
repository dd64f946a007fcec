// Han Xin Code and Grid Matrix.
#include "harness.h"

VORN_FAMILY_TARGET(116, 142)
