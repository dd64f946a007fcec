// Round-trip helpers: turn a module matrix into a grey image and read it with real decoders.
#ifndef VORN_TESTS_DECODE_UTIL_H
#define VORN_TESTS_DECODE_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "vorn.h"

struct grey_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 0 black, 255 white, row-major
};

struct decoded {
    bool ok = false;
    std::string format;   // zxing format name, e.g. "Code128"
    std::string text;     // UTF-8 text as the reader reports it
    std::string bytes;    // raw decoded bytes
    std::string symbology_id;  // "]C0" etc.
};

// Paints the matrix `px` pixels per module with a quiet zone of `quiet` modules on every side.
// Rows of height 0 share what `height` (or 50 when unset) leaves over. Ultracode colours count as dark
// unless white.
grey_image matrix_to_image(const vorn_symbol *symbol, int px = 3, int quiet = 10);

// Wraps an RGB buffer such as the raster renderer's bitmap (3 bytes per pixel) as grey.
grey_image rgb_to_image(const unsigned char *rgb, int width, int height, int quiet_px = 20);

// zxing-cpp. `formats` is a zxing format list ("Code128", "QRCode|MicroQRCode"); empty means any.
std::vector<decoded> zxing_read(const grey_image &image, const std::string &formats = "", bool pure = false);
decoded zxing_read_one(const vorn_symbol *symbol, const std::string &formats = "", int px = 3);

bool write_pgm(const grey_image &image, const std::string &path);

// Runs an external reader on a temporary PGM and returns its standard output (empty on failure).
// zbarimg: "zbarimg --raw -q"; dmtxread: "dmtxread".
std::string run_reader(const grey_image &image, const std::string &command);

// The zxing-wasm 1.3.5 reader script (it reads rMQR, DMRE and more), as a run_reader command.
std::string zxing_wasm_command();
// Bytes of the first symbol the zxing-wasm reader finds in the matrix, or "<none>".
std::string zxing_wasm_read(const vorn_symbol *symbol, int px = 3, int quiet = 4);

// Bytes of a string as an unsigned buffer, for calling encoders in tests.
inline std::vector<unsigned char> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }

#endif
