// QR family: QR Code, Micro QR, rMQR, UPNQR and HIBC QR.
#include "harness.h"

VORN_FAMILY_TARGET(58, 97, 145, 143, 104)
