// PDF417, compact PDF417, MicroPDF417 and their HIBC forms.
#include "harness.h"

VORN_FAMILY_TARGET(55, 56, 84, 106, 108)
