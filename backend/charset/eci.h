// Extended Channel Interpretations: UTF-8 to the character set an ECI announces.
#ifndef VORN_ECI_H
#define VORN_ECI_H

#include "charset/gb18030.h"
#include "charset/gb2312.h"
#include "charset/sjis.h"

// One code point to the bytes of a character set at r: returns the count written (1 or 2), 0 if none.
typedef int (*eci_func_t)(unsigned char *r, unsigned int wc);

// Converters indexed by ECI number 0 to 30 (null where the ECI has none or is handled elsewhere).
extern const eci_func_t eci_funcs[31];

int iso8859_2_wctosb(unsigned char *r, unsigned int wc);
int iso8859_3_wctosb(unsigned char *r, unsigned int wc);
int iso8859_4_wctosb(unsigned char *r, unsigned int wc);
int iso8859_5_wctosb(unsigned char *r, unsigned int wc);
int iso8859_6_wctosb(unsigned char *r, unsigned int wc);
int iso8859_7_wctosb(unsigned char *r, unsigned int wc);
int iso8859_8_wctosb(unsigned char *r, unsigned int wc);
int iso8859_9_wctosb(unsigned char *r, unsigned int wc);
int iso8859_10_wctosb(unsigned char *r, unsigned int wc);
int iso8859_11_wctosb(unsigned char *r, unsigned int wc);
int iso8859_13_wctosb(unsigned char *r, unsigned int wc);
int iso8859_14_wctosb(unsigned char *r, unsigned int wc);
int iso8859_15_wctosb(unsigned char *r, unsigned int wc);
int iso8859_16_wctosb(unsigned char *r, unsigned int wc);
int sjis_wctomb(unsigned char *r, unsigned int wc);
int cp1250_wctosb(unsigned char *r, unsigned int wc);
int cp1251_wctosb(unsigned char *r, unsigned int wc);
int cp1252_wctosb(unsigned char *r, unsigned int wc);
int cp1256_wctosb(unsigned char *r, unsigned int wc);
int ucs2be_wctomb(unsigned char *r, unsigned int wc);
int ascii_wctosb(unsigned char *r, unsigned int wc);
int big5_wctomb(unsigned char *r, unsigned int wc);
int gb2312_wctomb(unsigned char *r, unsigned int wc);
int euc_kr_wctomb(unsigned char *r, unsigned int wc);
int ascii_invariant_wctosb(unsigned char *r, unsigned int wc);

// True for every ECI up to 30 except 26 (UTF-8), and for 170.
int is_eci_convertible(int eci);

// Bytes needed for the converted text, not counting the terminating zero.
int get_eci_length(int eci, const unsigned char source[], int length);

// Converts UTF-8 to the ECI's character set (ECI 0 means ISO/IEC 8859-1), zero-terminated; *p_length:
// bytes in, bytes written out. Returns 0, or 6 (length unchanged) for bad UTF-8 or unrepresentable text.
int utf8_to_eci(int eci, const unsigned char source[], unsigned char dest[], int *p_length);

// First single-byte ECI that holds the whole source; else 26 for valid UTF-8, else 0.
int get_best_eci(const unsigned char source[], int length);

#endif
