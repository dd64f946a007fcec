// Included before every source of the WebAssembly build: the libc++ of Debian's emcc has no floating-point
// std::to_chars, which the document writers use for numbers in fixed notation. musl's printf rounds
// exactly, as to_chars does, so "%.*f" gives the same digits.
#ifndef BARSMITH_WASM_CHARCONV_H
#define BARSMITH_WASM_CHARCONV_H

#include <charconv>
#include <cstdio>
#include <cstring>

namespace std {
inline to_chars_result to_chars(char *first, char *last, double value, chars_format, int precision) {
    const int n = std::snprintf(first, static_cast<size_t>(last - first), "%.*f", precision, value);
    if (n < 0 || n >= last - first) return {last, errc::value_too_large};
    return {first + n, errc()};
}
}  // namespace std

#endif
