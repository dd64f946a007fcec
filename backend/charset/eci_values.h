// Shared step of the *_utf8_to_eci routines: convert to the ECI's set, then form values from the bytes.
#ifndef VORN_ECI_VALUES_H
#define VORN_ECI_VALUES_H

#include <new>
#include <vector>

#include "charset/eci.h"

// Reads *p_length bytes, writes the values and sets *p_length to their count.
typedef void (*eci_values_cpy_t)(const unsigned char source[], int *p_length, unsigned int *values, int full_multibyte);

inline int eci_to_values(int eci, const unsigned char source[], int *p_length, unsigned int *values, int full_multibyte,
                         eci_values_cpy_t cpy) {
    // Without a conversion, the values are formed from the source bytes as they stand.
    if (!is_eci_convertible(eci)) {
        cpy(source, p_length, values, full_multibyte);
        return 0;
    }
    std::vector<unsigned char> converted;
    try {
        // The extra byte is for the terminator utf8_to_eci writes.
        converted.resize(static_cast<size_t>(get_eci_length(eci, source, *p_length)) + 1);
    } catch (const std::bad_alloc &) {
        return VORN_ERROR_MEMORY;
    }
    // Working on a copy keeps *p_length unchanged when the conversion fails; values is then
    // untouched too.
    int length = *p_length;
    const int error_number = utf8_to_eci(eci, source, converted.data(), &length);
    if (error_number != 0) return error_number;
    cpy(converted.data(), &length, values, full_multibyte);
    *p_length = length;
    return 0;
}

#endif
