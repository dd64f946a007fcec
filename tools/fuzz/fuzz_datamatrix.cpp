// Data Matrix ECC 200 and HIBC Data Matrix.
#include "harness.h"

VORN_FAMILY_TARGET(71, 102)
