// The bit stream of a matrix symbol's data: bits most significant first into bytes, as QR Code and Han Xin
// lay out their codewords.
#ifndef VORN_BIT_WRITER_H
#define VORN_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct bit_writer {
    std::vector<unsigned char> bytes;
    int count = 0;

    // The low `nbits` bits (up to 32) of value, most significant first: the last byte's room, then whole bytes.
    void put(unsigned int value, int nbits) {
        if (nbits <= 0) return;
        const uint64_t bits = value & ((uint64_t(1) << nbits) - 1);
        const int used = count & 7;
        const auto part = static_cast<size_t>(count >> 3);  // the byte begun, when `used`
        count += nbits;
        int pending = nbits;
        if (used) {
            const int room = 8 - used;
            if (nbits <= room) {
                bytes[part] |= static_cast<unsigned char>(bits << (room - nbits));
                return;
            }
            pending -= room;
            bytes[part] |= static_cast<unsigned char>(bits >> pending);
        }
        for (; pending >= 8; pending -= 8) bytes.push_back(static_cast<unsigned char>(bits >> (pending - 8)));
        if (pending) bytes.push_back(static_cast<unsigned char>(bits << (8 - pending)));
    }
    int bit(int i) const { return (bytes[static_cast<size_t>(i) >> 3] >> (7 - (i & 7))) & 1; }
};

#endif
