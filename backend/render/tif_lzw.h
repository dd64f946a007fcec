// TIFF LZW compressor (TIFF 6.0 section 13) with the reference implementation's table management:
// hashed dictionary of 9,001 entries, reset when full or when the compression ratio stops improving.
#ifndef VORN_TIF_LZW_H
#define VORN_TIF_LZW_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tif_lzw {

// Turns a strip of bytes into a most-significant-bit-first stream of LZW codes. compress extends
// the current prefix while the hash table knows it; on a miss it emits the prefix, stores the
// longer string under the next free code and calls take_code, which may widen the codes or restart
// the dictionary. All steps share the counters and bit buffer in encoder, so one encoder handles
// one strip at a time.
constexpr int kHashSize = 9001;
constexpr int kHashShift = 5;  // 13 - 8
constexpr int kMaxBits = 12;
constexpr int kMinBits = 9;
constexpr int kClear = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstCode = 258;
constexpr int kMaxCode = (1 << kMaxBits) - 1;
constexpr long kCheckGap = 10000;

struct hash_entry {
    long hash;  // (byte << 12) + prefix, or -1 when empty
    unsigned short code;
};

struct encoder {
    // Must hold kHashSize entries before compress is called, which clears and indexes the table
    // but never sizes it.
    std::vector<hash_entry> table;  // allocated once, reused for every strip
    std::vector<unsigned char> *out = nullptr;
    unsigned long next_data = 0;
    int next_bits = 0;
    int bits = kMinBits;
    int max_code = (1 << kMinBits) - 1;
    int free_code = kFirstCode;
    long in_count = 0;
    long out_count = 0;
    long checkpoint = kCheckGap;
    long ratio = 0;

    void put(int code) {
        next_data = (next_data << bits) | static_cast<unsigned long>(code);
        next_bits += bits;
        while (next_bits >= 8) {
            next_bits -= 8;
            out->push_back(static_cast<unsigned char>(next_data >> next_bits));
        }
        next_data &= (1UL << next_bits) - 1;
        out_count += bits;
    }

    void clear_table() {
        for (hash_entry &e : table) e.hash = -1;
    }

    // Empties the dictionary and tells the decoder with a Clear code.
    void restart() {
        clear_table();
        ratio = 0;
        in_count = 0;
        put(kClear);
        // The Clear code went out at the old width, so it is counted with that width; this also
        // keeps the divisor in take_code above zero.
        out_count = bits;
        bits = kMinBits;
        max_code = (1 << kMinBits) - 1;
        free_code = kFirstCode;
    }

    // Takes the next free code; resets or widens the codes as the table fills.
    void take_code(bool check_ratio) {
        free_code++;
        // Codes stop at 4093, so at most 3,836 entries are live and a probe always meets an empty
        // slot.
        if (free_code == kMaxCode - 1) {
            restart();
        } else if (free_code > max_code) {
            bits++;
            max_code = (1 << bits) - 1;
        } else if (check_ratio && in_count >= checkpoint) {
            checkpoint = in_count + kCheckGap;
            long rat;
            // Past this count, shifting left by 8 would overflow a 32-bit long, so the divisor is
            // scaled down instead. Otherwise 10,000 bytes in 40,000 bits give 2560000 / 40000 =
            // 64.
            if (in_count > 0x007FFFFF) {
                const long divisor = out_count >> 8;
                rat = divisor == 0 ? 0x7FFFFFFF : in_count / divisor;
            } else {
                rat = (in_count << 8) / out_count;
            }
            if (rat <= ratio) {
                restart();
            } else {
                ratio = rat;
            }
        }
    }

    // Compresses one strip on its own into `dest` (appended).
    void compress(const unsigned char *data, size_t length, std::vector<unsigned char> &dest) {
        out = &dest;
        next_data = 0;
        next_bits = 0;
        bits = kMinBits;
        max_code = (1 << kMinBits) - 1;
        free_code = kFirstCode;
        checkpoint = kCheckGap;
        ratio = 0;
        in_count = 0;
        out_count = 0;
        clear_table();
        if (length == 0) {
            put(kClear);
            put(kEndOfInformation);
            flush();
            return;
        }
        put(kClear);
        int prefix = data[0];
        in_count = 1;
        for (size_t i = 1; i < length; i++) {
            const int c = data[i];
            in_count++;
            const long key = (static_cast<long>(c) << kMaxBits) + prefix;
            int h = (c << kHashShift) ^ prefix;
            if (table[h].hash == key) {
                prefix = table[h].code;
                continue;
            }
            if (table[h].hash >= 0) {
                // Starting from h = 100 the step is 8901, so the probe visits 200, then 300. A
                // miss leaves h on the empty slot that the new entry takes.
                const int step = h == 0 ? 1 : kHashSize - h;
                bool found = false;
                do {
                    if ((h -= step) < 0) h += kHashSize;
                    if (table[h].hash == key) {
                        found = true;
                        break;
                    }
                } while (table[h].hash >= 0);
                if (found) {
                    prefix = table[h].code;
                    continue;
                }
            }
            put(prefix);
            prefix = c;
            // Stored before take_code, which may clear the table; the other order would carry an
            // old code into the new dictionary.
            table[h].code = static_cast<unsigned short>(free_code);
            table[h].hash = key;
            take_code(true);
        }
        put(prefix);
        // The decoder also counts an entry here, so the end code must use the width that follows.
        take_code(false);
        put(kEndOfInformation);
        flush();
    }

    void flush() {
        if (next_bits > 0) out->push_back(static_cast<unsigned char>(next_data << (8 - next_bits)));
        next_bits = 0;
        next_data = 0;
    }
};

}  // namespace tif_lzw

#endif
