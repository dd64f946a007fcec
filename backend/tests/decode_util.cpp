// Paints a symbol's module matrix or an RGB buffer into a grey image, then passes such images to
// barcode readers. One route calls ZXing in process; the other writes a temporary PGM, runs a
// shell command on it and collects what it prints. matrix_to_image feeds both routes, so either
// reader sees the same pixels for the same scale and quiet zone. The macro has to stand before the
// ZXing header, because it selects the UTF-8 std::string results that are copied into decoded.
#define ZX_USE_UTF8 1
#include "decode_util.h"

#include <unistd.h>

#include <ZXing/ReadBarcode.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/common.h"

grey_image matrix_to_image(const vorn_symbol *symbol, int px, int quiet) {
    const int rows = symbol->rows;
    int fixed = 0, zero_rows = 0;
    for (int r = 0; r < rows; ++r) {
        fixed += symbol->row_height[r];
        zero_rows += symbol->row_height[r] == 0;
    }
    const int total = symbol->height > 0 ? symbol->height : 50;
    // Integer division drops the remainder: with height 50 and three zero rows the share is 16, so
    // they take 48 modules. The floor of 1 keeps a zero row visible when the fixed rows already
    // use up the total.
    const int share = zero_rows ? std::max(1, (total - fixed) / zero_rows) : 0;

    grey_image img;
    img.width = (symbol->width + 2 * quiet) * px;
    int body = 0;
    // The body is summed again from the heights really drawn, since rounding or the floor of 1 can
    // make it differ from total.
    for (int r = 0; r < rows; ++r) body += symbol->row_height[r] ? symbol->row_height[r] : share;
    img.height = (body + 2 * quiet) * px;
    // Starting from white means only dark modules need painting, and the quiet zone is left as it
    // is.
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, 255);

    int y = quiet * px;
    for (int r = 0; r < rows; ++r) {
        const int h = (symbol->row_height[r] ? symbol->row_height[r] : share) * px;
        for (int c = 0; c < symbol->width; ++c) {
            bool dark;
            if (symbol->symbology == VORN_ULTRA) {
                // Ultracode cells hold a colour number instead of a single bit; both 0 and 8 stay
                // light here.
                dark = symbol->encoded_data[r][c] != 0 && symbol->encoded_data[r][c] != 8;
            } else {
                dark = module_is_set(symbol, r, c);
            }
            if (!dark) continue;
            for (int yy = y; yy < y + h; ++yy) {
                for (int xx = (c + quiet) * px; xx < (c + quiet + 1) * px; ++xx) {
                    img.pixels[static_cast<size_t>(yy) * img.width + xx] = 0;
                }
            }
        }
        y += h;
    }
    return img;
}

// The margin is in pixels, not modules. The weights add up to 1000, so white stays 255, while pure
// red becomes 255 * 299 / 1000 = 76.
grey_image rgb_to_image(const unsigned char *rgb, int width, int height, int quiet_px) {
    grey_image img;
    img.width = width + 2 * quiet_px;
    img.height = height + 2 * quiet_px;
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = rgb + (static_cast<size_t>(y) * width + x) * 3;
            img.pixels[static_cast<size_t>(y + quiet_px) * img.width + x + quiet_px] =
                static_cast<uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
        }
    }
    return img;
}

std::vector<decoded> zxing_read(const grey_image &image, const std::string &formats, bool pure) {
    // The view only points at the image's pixels, so the image must stay alive until reading is
    // done.
    ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setIsPure(pure);
    hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
    if (!formats.empty()) hints.setFormats(ZXing::BarcodeFormatsFromString(formats));
    std::vector<decoded> out;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) continue;
        decoded d;
        d.ok = true;
        d.format = ZXing::ToString(r.format());
        d.text = r.text();
        d.bytes.assign(r.bytes().begin(), r.bytes().end());
        d.symbology_id = r.symbologyIdentifier();
        out.push_back(std::move(d));
    }
    return out;
}

decoded zxing_read_one(const vorn_symbol *symbol, const std::string &formats, int px) {
    std::vector<decoded> all = zxing_read(matrix_to_image(symbol, px), formats);
    // The second attempt tells ZXing that the image holds just one clean, upright symbol, which is
    // a different search from the general one.
    if (all.empty()) all = zxing_read(matrix_to_image(symbol, px), formats, true);
    return all.empty() ? decoded{} : all.front();
}

bool write_pgm(const grey_image &image, const std::string &path) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    f << "P5\n" << image.width << ' ' << image.height << "\n255\n";
    f.write(reinterpret_cast<const char *>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(f);
}

std::string run_reader(const grey_image &image, const std::string &command) {
    char path[] = "/tmp/vorn_decode_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    const std::string pgm = std::string(path) + ".pgm";
    // The reserved file is renamed, not copied, so a single file with the .pgm suffix remains to
    // be written and removed.
    std::rename(path, pgm.c_str());
    std::string out;
    if (write_pgm(image, pgm)) {
        const std::string cmd = command + " '" + pgm + "' 2>/dev/null";
        if (FILE *p = popen(cmd.c_str(), "r")) {
            std::array<char, 4096> buf;
            // Output is drained to its end before pclose, so a long result cannot block the child
            // on a full pipe.
            size_t n;
            while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
            pclose(p);
        }
    }
    std::remove(pgm.c_str());
    return out;
}

// Cuts the source path at the last "/backend/tests/", so the build must compile this source under
// a path containing that part. For example, /src/backend/tests/decode_util.cpp gives /src.
std::string zxing_wasm_command() {
    std::string root = __FILE__;
    root.resize(root.rfind("/backend/tests/"));
    return "node '" + root + "/tools/zxing-wasm-read.mjs'";
}

std::string zxing_wasm_read(const vorn_symbol *symbol, int px, int quiet) {
    const std::string out = run_reader(matrix_to_image(symbol, px, quiet), zxing_wasm_command());
    const size_t at = out.find("\"bytes\":[");
    if (at == std::string::npos) return "<none>";
    std::string bytes;
    std::istringstream in(out.substr(at + 9, out.find(']', at) - at - 9));
    for (std::string v; std::getline(in, v, ',');) bytes += static_cast<char>(std::stoi(v));
    return bytes;
}
