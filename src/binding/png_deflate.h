// A deflate encoder for PNG scanlines of barcodes: rows repeat the row above and pixels come in runs, so
// matches are looked for first at the distances of those repeats (larger images also a few rows further
// back and, in palette images, by hash at any distance). Each block of tokens takes its own Huffman codes
// or the fixed ones, whichever is smaller. Constant tables are built at compile time; nothing large is
// zeroed for a small image.
#ifndef BARSMITH_PNG_DEFLATE_H
#define BARSMITH_PNG_DEFLATE_H

#include <cstddef>

namespace barsmith {

// Writes the zlib stream (header, one deflate block, Adler-32) of `size` bytes of scanlines, `stride` bytes
// each (the filter byte, then the row), with `pixel` bytes a pixel (1 below 8 bits a pixel), at `dst`.
// Returns its size, or 0 when it would take more than `capacity` bytes. No symbol costs more than 9 bits a
// byte it stands for, and a block takes another 10 bits for every 8192 bytes or more, so the stream stays
// within zlib's bound for stored blocks (size + size / 8 + size / 64 + 11 bytes).
size_t deflate_scanlines(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size, size_t stride,
                         size_t pixel);

}  // namespace barsmith

#endif
