// GS1: data verification through GS1-128, EAN-14 and NVE-18, GS1 DataBar, and the composites with their
// linear component in `primary`.
#include "harness.h"

VORN_FAMILY_TARGET(16, 72, 75, 29, 30, 31, 79, 80, 81, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139)
