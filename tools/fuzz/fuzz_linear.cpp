// Linear symbologies: Code 128, UPC/EAN with add-ons and ISBN, the Code 39 family, Code 93, Code 11,
// the two-of-five family, Codabar, pharmacy codes, MSI Plessey, Plessey, Telepen, Channel Code, DPD, HIBC.
#include "harness.h"

VORN_FAMILY_TARGET(1, 2, 3, 4, 6, 7, 8, 9, 13, 14, 18, 20, 21, 22, 25, 32, 34, 35, 37, 38, 47, 50, 51, 52, 53, 60, 69,
                   73, 86, 87, 89, 96, 98, 99, 129, 140)
