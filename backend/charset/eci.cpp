// UTF-8 to ECI character sets.
#include "charset/eci.h"

#include "core/common.h"
#include "charset/eci_big5_tables.h"
#include "charset/eci_ksx1001_tables.h"
#include "charset/eci_lookup.h"
#include "charset/eci_sb_tables.h"

namespace {

// ISO/IEC 8859-1: ASCII and U+00A0-U+00FF as themselves.
int iso8859_1_wctosb(unsigned char *r, unsigned int wc) {
    // U+0080 to U+009F are refused, although one byte could hold them, so a single C1 control
    // makes a conversion to this set fail.
    if (wc < 0x80 || (wc >= 0xA0 && wc <= 0xFF)) {
        *r = static_cast<unsigned char>(wc);
        return 1;
    }
    return 0;
}

}  // namespace

// These wrappers differ only in the table they pass to sb_lookup. Each gives its set the signature
// of eci_func_t, so that eci_funcs can hold it.
int iso8859_2_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_2_set, r, wc); }
int iso8859_3_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_3_set, r, wc); }
int iso8859_4_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_4_set, r, wc); }
int iso8859_5_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_5_set, r, wc); }
int iso8859_6_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_6_set, r, wc); }
int iso8859_7_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_7_set, r, wc); }
int iso8859_8_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_8_set, r, wc); }
int iso8859_9_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_9_set, r, wc); }
int iso8859_10_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_10_set, r, wc); }
int iso8859_11_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_11_set, r, wc); }
int iso8859_13_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_13_set, r, wc); }
int iso8859_14_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_14_set, r, wc); }
int iso8859_15_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_15_set, r, wc); }
int iso8859_16_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(iso8859_16_set, r, wc); }
int cp1250_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(cp1250_set, r, wc); }
int cp1251_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(cp1251_set, r, wc); }
int cp1252_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(cp1252_set, r, wc); }
int cp1256_wctosb(unsigned char *r, unsigned int wc) { return sb_lookup(cp1256_set, r, wc); }

int big5_wctomb(unsigned char *r, unsigned int wc) {
    if (wc < 0x80) {
        r[0] = static_cast<unsigned char>(wc);
        return 1;
    }
    if (wc > 0xFFFF) return 0;
    const unsigned int c = dbcs_lookup(big5_uni2indx_pages, big5_uni2indx_rows, big5_2charset, wc);
    // Zero from the lookup means the set has no such character, and r is left unwritten.
    if (!c) return 0;
    r[0] = static_cast<unsigned char>(c >> 8);
    r[1] = static_cast<unsigned char>(c & 0xFF);
    return 2;
}

// The KS X 1001 table holds row/cell bytes 0x21-0x7E; EUC-KR sets the high bit of both.
int euc_kr_wctomb(unsigned char *r, unsigned int wc) {
    if (wc < 0x80) {
        r[0] = static_cast<unsigned char>(wc);
        return 1;
    }
    if (wc > 0xFFFF) return 0;
    const unsigned int c = dbcs_lookup(ksc5601_uni2indx_pages, ksc5601_uni2indx_rows, ksc5601_2charset, wc);
    if (!c) return 0;
    // Adding 0x80 to each byte cannot carry, as both are below 0x80: a table value of 0x3021
    // becomes the bytes 0xB0 0xA1.
    r[0] = static_cast<unsigned char>((c >> 8) + 0x80);
    r[1] = static_cast<unsigned char>((c & 0xFF) + 0x80);
    return 2;
}

int sjis_wctomb(unsigned char *r, unsigned int wc) {
    unsigned int c;
    // The result is also the byte count, so it is returned as it is. On 0, c was never set and
    // must not be read.
    const int ret = sjis_wctomb_vorn(&c, wc);
    if (ret == 1) {
        r[0] = static_cast<unsigned char>(c);
    } else if (ret == 2) {
        r[0] = static_cast<unsigned char>(c >> 8);
        r[1] = static_cast<unsigned char>(c & 0xFF);
    }
    return ret;
}

int gb2312_wctomb(unsigned char *r, unsigned int wc) {
    // ASCII has to be caught here, because gb2312_wctomb_vorn yields double-byte values only.
    if (wc < 0x80) {
        r[0] = static_cast<unsigned char>(wc);
        return 1;
    }
    unsigned int c;
    if (!gb2312_wctomb_vorn(&c, wc)) return 0;
    r[0] = static_cast<unsigned char>(c >> 8);
    r[1] = static_cast<unsigned char>(c & 0xFF);
    return 2;
}

int ucs2be_wctomb(unsigned char *r, unsigned int wc) {
    // One 16-bit unit is all this form has, so code points beyond U+FFFF and the surrogates are
    // refused, as is U+FFFE, the byte-swapped form of the byte order mark. U+20AC is written as
    // 0x20 0xAC.
    if (wc > 0xFFFF || (wc >= 0xD800 && wc <= 0xDFFF) || wc == 0xFFFE) return 0;
    r[0] = static_cast<unsigned char>(wc >> 8);
    r[1] = static_cast<unsigned char>(wc & 0xFF);
    return 2;
}

int ascii_wctosb(unsigned char *r, unsigned int wc) {
    if (wc >= 0x80) return 0;
    *r = static_cast<unsigned char>(wc);
    return 1;
}

// ISO/IEC 646 invariant set: ASCII less # $ @ [ \ ] ^ ` { | } ~.
int ascii_invariant_wctosb(unsigned char *r, unsigned int wc) {
    // The underscore, 0x5F, lies between two of the excluded ranges and passes.
    if (wc >= 0x80 || wc == 0x23 || wc == 0x24 || wc == 0x40 || (wc >= 0x5B && wc <= 0x5E) || wc == 0x60 ||
        (wc >= 0x7B && wc <= 0x7E)) {
        return 0;
    }
    *r = static_cast<unsigned char>(wc);
    return 1;
}

// The index is the ECI number, so entries must keep their places. From 4 to 18 the ISO/IEC 8859
// part is the index less 2: entry 15 is part 13. ECI 0 and 3 are null because utf8_to_eci picks
// their converter itself.
const eci_func_t eci_funcs[31] = {
    nullptr,           nullptr,           nullptr,          nullptr,           iso8859_2_wctosb,  iso8859_3_wctosb,
    iso8859_4_wctosb,  iso8859_5_wctosb,  iso8859_6_wctosb, iso8859_7_wctosb,  iso8859_8_wctosb,  iso8859_9_wctosb,
    iso8859_10_wctosb, iso8859_11_wctosb, nullptr,          iso8859_13_wctosb, iso8859_14_wctosb, iso8859_15_wctosb,
    iso8859_16_wctosb, nullptr,           sjis_wctomb,      cp1250_wctosb,     cp1251_wctosb,     cp1252_wctosb,
    cp1256_wctosb,     ucs2be_wctomb,     nullptr,          ascii_wctosb,      big5_wctomb,       gb2312_wctomb,
    euc_kr_wctomb,
};

// True does not promise a converter: ECI 1, 2, 14 and 19 pass here but get VORN_ERROR_INVALID_DATA
// from utf8_to_eci. ECI 26 is excluded so that eci_to_values hands on the UTF-8 bytes unconverted.
int is_eci_convertible(int eci) { return (eci >= 0 && eci <= 30 && eci != 26) || eci == 170; }

int get_eci_length(int eci, const unsigned char source[], int length) {
    if (eci == 20) return length + chr_cnt(source, length, '\\');  // '\' becomes 0x815F
    if (eci == 25) {                                               // ASCII grows to two bytes
        int ascii = 0;
        for (int i = 0; i < length; ++i) ascii += source[i] < 0x80;
        // For "A" followed by U+20AC the source has 4 bytes, one of them ASCII, so the result is
        // 5, while the conversion writes 4. Longer UTF-8 forms never grow, as each becomes two
        // bytes.
        return length + ascii;
    }
    if (eci == 29) return length * 2;  // generous: GB 2312 never needs more
    // A single-byte set writes one byte per character. Big5 and EUC-KR write two only for
    // characters that already take at least two bytes in UTF-8, so the source length is enough.
    return length;
}

// Decodes one byte at a time and passes each finished code point to the chosen converter. dest
// needs get_eci_length bytes plus one for the terminator. On failure it may hold a partial result,
// but *p_length is unchanged.
int utf8_to_eci(int eci, const unsigned char source[], unsigned char dest[], int *p_length) {
    eci_func_t func;
    if (eci == 0 || eci == 3) {
        func = iso8859_1_wctosb;
    } else if (eci == 170) {
        // ECI 170 lies outside eci_funcs and so needs its own branch.
        func = ascii_invariant_wctosb;
    } else if (eci > 0 && eci <= 30 && eci_funcs[eci]) {
        func = eci_funcs[eci];
    } else {
        return VORN_ERROR_INVALID_DATA;
    }

    const int length = *p_length;
    unsigned int state = 0, codepoint = 0;
    int out = 0;
    for (int i = 0; i < length; ++i) {
        if (decode_utf8(&state, &codepoint, source[i]) == 12) return VORN_ERROR_INVALID_DATA;
        // A nonzero state means the character is unfinished and codepoint holds only part of its
        // value.
        if (state != 0) continue;
        const int written = func(dest + out, codepoint);
        // Nothing is substituted for a character the set lacks; one such character fails the whole
        // text.
        if (written == 0) return VORN_ERROR_INVALID_DATA;
        out += written;
    }
    // The source ended inside a multi-byte character.
    if (state != 0) return VORN_ERROR_INVALID_DATA;
    // The terminator is not counted in *p_length. ECI 25 output can itself contain zero bytes, so
    // its length must come from *p_length.
    dest[out] = '\0';
    *p_length = out;
    return 0;
}

namespace {

// Whether every character of the source converts; single-byte sets need no output buffer to tell.
bool all_convertible(eci_func_t func, const unsigned char source[], int length) {
    unsigned int state = 0, codepoint = 0;
    // Two bytes is the most a converter writes. The content is thrown away, as only the returned
    // count matters.
    unsigned char scratch[2];
    for (int i = 0; i < length; ++i) {
        if (decode_utf8(&state, &codepoint, source[i]) == 12) return false;
        if (state == 0 && func(scratch, codepoint) == 0) return false;
    }
    // An empty source counts as convertible, so get_best_eci answers 3 for it.
    return state == 0;
}

}  // namespace

int get_best_eci(const unsigned char source[], int length) {
    // Every number here except 3 must have a non-null entry in eci_funcs, since it is called
    // without a check; 14 and 19 are left out for that reason. The first match wins, so plain
    // ASCII gives 3.
    static constexpr int order[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 21, 22, 23, 24};
    for (const int eci : order) {
        if (all_convertible(eci == 3 ? iso8859_1_wctosb : eci_funcs[eci], source, length)) return eci;
    }
    // Malformed UTF-8 fails every candidate above and ends here as 0.
    return is_valid_utf8(source, length) ? 26 : 0;
}
