// Systematic Reed-Solomon encoder over GF(2^m).
//
// The byte coder covers fields of 4 to 8 bits with constant log/antilog tables; the wide coder
// (rs_uint_*) builds its tables at run time for fields of up to 12 bits and must be freed.
// Every encode writes the remainder coefficient k at index k, so the first check codeword in
// transmission order is result[check_count - 1] and the last is result[0].
#ifndef VORN_REEDSOL_H
#define VORN_REEDSOL_H

struct rs_coder {
    const unsigned char *logt;    // logt[v] = i with alpha^i = v
    const unsigned char *alog;    // alog[i] = alpha^i, the cycle written twice
    unsigned char gen_poly[256];  // gen_poly[k] is the coefficient of x^k
    int check_count;
    int field_bits;  // m
};

struct rs_uint_coder {
    unsigned short *logt;  // owned, 2^m entries
    unsigned short *alog;  // owned, 2 * 2^m entries
    unsigned short gen_poly[4096];
    int check_count;
    int field_bits;  // m
};

// Selects one of the field polynomials 0x13, 0x25, 0x43, 0x89, 0x11d, 0x12d, 0x163.
// Any other polynomial leaves the tables null.
void rs_init_gf(rs_coder *rs, unsigned int prime_poly);
// Builds g(x) = (x + a^s)(x + a^(s+1)) ... (x + a^(s+n-1)) for n = check_count, s = first_root.
void rs_init_code(rs_coder *rs, int check_count, int first_root);
void rs_encode(const rs_coder *rs, int datalen, const unsigned char *data, unsigned char *res);
void rs_encode_uint(const rs_coder *rs, int datalen, const unsigned int *data, unsigned int *res);

// Allocates and fills the tables for `prime_poly` with logmod = 2^m - 1. Returns 1 on success; on an
// allocation failure returns 0, leaves both tables null, and the code then yields zero check words.
int rs_uint_init_gf(rs_uint_coder *rs, int prime_poly, int logmod);
void rs_uint_init_code(rs_uint_coder *rs, int check_count, int first_root);
void rs_uint_encode(const rs_uint_coder *rs, int datalen, const unsigned int *data, unsigned int *res);
void rs_uint_free(rs_uint_coder *rs);

#endif
