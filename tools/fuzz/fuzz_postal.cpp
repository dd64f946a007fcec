// Postal codes: four-state and height-modulated codes, Korea Post, FIM, Flattermarken, Intelligent Mail,
// Mailmark.
#include "harness.h"

VORN_FAMILY_TARGET(28, 40, 49, 63, 66, 67, 68, 70, 76, 77, 82, 85, 90, 93, 121)
