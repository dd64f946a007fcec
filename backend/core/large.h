// 128-bit unsigned integers for the symbologies that turn long decimal numbers into bit groups
// (Intelligent Mail, Mailmark, DataBar, Code One). Arithmetic wraps modulo 2^128; nothing allocates.
#ifndef VORN_LARGE_H
#define VORN_LARGE_H

#include <cstdint>

struct large_uint {
    uint64_t lo;  // least significant word first
    uint64_t hi;
};

// Sets t to the number formed by the leading decimal digits of s (at most length bytes, stopping at the
// first non-digit); only the low word is set, so at most 19 digits are meaningful.
void large_load_str_u64(large_uint *t, const unsigned char *s, int length);
void large_add(large_uint *t, const large_uint *s);
void large_add_u64(large_uint *t, uint64_t s);
void large_sub_u64(large_uint *t, uint64_t s);
void large_mul_u64(large_uint *t, uint64_t s);
// t becomes t / v; returns t % v. v must not be 0.
uint64_t large_div_u64(large_uint *t, uint64_t v);
// Clears bit 0 to 127; larger bit numbers are ignored.
void large_unset_bit(large_uint *t, int bit);
// Writes size elements of bits bits each (1 to 32; 0 or less means 8, more than 32 means 32), most
// significant element first; elements above bit 127 are 0.
void large_uint_array(const large_uint *t, unsigned int *uint_array, int size, int bits);
void large_uchar_array(const large_uint *t, unsigned char *uchar_array, int size, int bits);
// Hexadecimal form ("0x..." upper case) to standard output with a newline, or into buf (at least 35 bytes).
void large_print(const large_uint *t);
char *large_dump(const large_uint *t, char *buf);

#endif
