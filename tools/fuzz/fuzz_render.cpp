// Renderers and writers: any symbology, then the bitmap and vector buffers and every output format, in
// memory (SVG and EPS into the record, the others to standard output) and to a file, under fuzzed scale,
// dot size, colours, quiet zones, borders and rotation.
//
// Input: the 12 family header bytes (symbology from every encoder), 5 more bytes
//   0 scale: below 0xE0 the value / 32, else a special value      2-3 two prints: format (low nibble),
//   1 dot size / 10                                                    memory mode (bit 4), skipped (bit 5)
//   4 colours: below 0x80 one of four pairs; else raw foreground and background strings taken from the
//     data, of (bits 0-3) and 3 + (bits 4-6) bytes, at most 9 each
// then the colour strings when raw, the raw ECI and `primary` (when asked for) and the data.
#include <cfloat>

#include "harness.h"

namespace {

constexpr size_t kRenderHeader = 5;
const float kSpecialScales[32] = {NAN,    INFINITY, -INFINITY, 1e30f,  -0.0f, FLT_MIN, 1e9f,  0.001f,
                                  100.0f, 25.0f,    -5.0f,     0.499f, 0.5f,  0.51f,   0.99f, 1.01f,
                                  2.0f,   3.0f,     4.0f,      5.0f,   10.0f, 0.25f,   0.2f,  0.125f,
                                  1e-20f, 1e20f,    FLT_MAX,   -1e30f, 0.05f, 7.5f,    12.0f, 0.9f};

struct format {
    const char *name;  // appended to the scratch directory, or taken as it is when relative
    bool relative;
    bool raster;
    const char *magic;
    size_t magic_length;
};
const format kFormats[16] = {
    {"/out.png", false, true, nullptr, 0},     {"/out.bmp", false, true, "BM", 2},
    {"/out.pcx", false, true, "\x0a", 1},      {"/out.gif", false, true, "GIF8", 4},
    {"/out.tif", false, true, nullptr, 0},     {"/out.txt", false, false, nullptr, 0},
    {"/out.eps", false, false, "%!PS", 4},     {"/out.svg", false, false, "<?xml", 5},
    {"/out.emf", false, false, "\1\0\0\0", 4}, {"/OUT.SVG", false, false, "<?xml", 5},
    {"/x.Bmp", false, true, "BM", 2},          {"/y.TiF", false, true, nullptr, 0},
    {"a.sv", true, false, nullptr, 0},         {"svg", true, false, nullptr, 0},
    {"/out.gIf", false, true, "GIF8", 4},      {"/out.jpg", false, false, nullptr, 0},
};

std::string &capture_path() {
    static std::string path = fuzz::scratch_dir() + "/stdout";
    return path;
}

// The first bytes of a file descriptor's contents and its size.
size_t head_of(int fd, char *buf, size_t n) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    const ssize_t got = pread(fd, buf, n, 0);
    fuzz::require(got >= 0, "output readable");
    fuzz::require(st.st_size > 0, "output not empty");
    return static_cast<size_t>(got);
}

void check_magic(const format &f, int fd, const vorn_symbol *s) {
    char buf[8] = {0};
    const size_t got = head_of(fd, buf, sizeof buf);
    if (f.magic) fuzz::require(got >= f.magic_length && !std::memcmp(buf, f.magic, f.magic_length), "file magic");
    if (std::strstr(f.name, "tif") || std::strstr(f.name, "TiF")) {
        fuzz::require(got >= 4 && (!std::memcmp(buf, "II*", 4) || !std::memcmp(buf, "MM\0*", 4)), "TIFF magic");
    }
    (void)s;
}

void print(vorn_symbol *s, uint8_t how, int rotation) {
    if (how & 0x20) return;
    const format &f = kFormats[how & 15];
    if (f.raster && !fuzz::raster_worth_trying(s)) return;
    const bool memory = how & 0x10;
    const int options = s->output_options;
    if (memory) s->output_options |= VORN_BARCODE_MEMORY;
    const std::string path = f.relative ? f.name : fuzz::scratch_dir() + f.name;
    std::strcpy(s->outfile, path.c_str());
    const bool document = std::strstr(f.name, "svg") || std::strstr(f.name, "SVG") || std::strstr(f.name, "eps");
    if (memory && !document) {
        std::fflush(stdout);
        fuzz::require(ftruncate(1, 0) == 0, "standard output truncated");
        std::fseek(stdout, 0, SEEK_SET);
    }
    const int result = VornBarcode_Print(s, rotation);
    fuzz::check_result(s, result);
    if (result < VORN_ERROR && s->rows > 0) {
        if (memory && document) {
            fuzz::check_document(s, f.magic);
        } else if (memory) {
            std::fflush(stdout);
            check_magic(f, 1, s);
        } else {
            const int fd = open(path.c_str(), O_RDONLY);
            fuzz::require(fd >= 0, "output file written");
            check_magic(f, fd, s);
            close(fd);
        }
    }
    if (!memory && !f.relative) unlink(path.c_str());
    s->output_options = options;
}

void raw_colour(char dest[10], fuzz::reader &in, size_t n) {
    n = in.take(n > 9 ? 9 : n);
    std::memcpy(dest, in.data, n);
    dest[n] = '\0';
    in.data += n;
    in.size -= n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const int fd = open(capture_path().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        close(fd);
    }
    std::atexit([] { unlink(capture_path().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::head<fuzz::kHeader + kRenderHeader> h(data, size);
    const std::vector<int> &numbers = fuzz::all_encoders();
    vorn_symbol *s = fuzz::fresh_symbol();
    const fuzz::settings set = fuzz::apply_header(s, h.b, numbers.data(), numbers.size());
    s->debug = 0;
    const uint8_t *r = h.b + fuzz::kHeader;
    s->scale = r[0] < 0xE0 ? static_cast<float>(r[0]) / 32.0f : kSpecialScales[r[0] - 0xE0];
    s->dot_size = static_cast<float>(r[1]) / 10.0f;
    fuzz::reader in{data + h.used, size - h.used};
    if (r[4] & 0x80) {
        raw_colour(s->fgcolour, in, r[4] & 0x0F);
        raw_colour(s->bgcolour, in, 3 + ((r[4] >> 4) & 0x07));
    } else {
        std::strcpy(s->fgcolour, fuzz::kColours[r[4] & 3][0]);
        std::strcpy(s->bgcolour, fuzz::kColours[r[4] & 3][1]);
    }
    fuzz::take_fields(s, set, in);
    const int result = fuzz::encode_checked(s, in.data, in.size, set.terminated);
    if (result >= VORN_ERROR) return fuzz::release(s);
    fuzz::render(s, set.outputs, set.rotation);
    print(s, r[2], set.rotation);
    print(s, r[3], set.rotation);
    return fuzz::release(s);
}
