// Node.js module: createStream(data, symbology, height, ..., rotation, dot_size) -> result object, the
// positional interface; render(request) and renderAsync(request, callback), the core of the named API in index.js.
// The module is context-aware: every Node.js environment (main thread, worker thread) gets its own instance.
#include <nan.h>
#include <zlib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/common.h"
#include "png_deflate.h"
#include "vorn.h"

namespace barsmith {

namespace {

// Number conversion: truncated toward zero; not a number or outside int range gives INT_MIN.
int to_int(v8::Local<v8::Value> value) {
    if (value->IsInt32()) return value.As<v8::Int32>()->Value();
    const double d = Nan::To<double>(value).FromMaybe(NAN);
    if (std::isnan(d) || d <= static_cast<double>(INT_MIN) - 1.0 || d >= static_cast<double>(INT_MAX) + 1.0) {
        return INT_MIN;
    }
    return static_cast<int>(d);
}

float to_float(v8::Local<v8::Value> value) { return static_cast<float>(Nan::To<double>(value).FromMaybe(NAN)); }

// Copies at most `max` bytes of the value's UTF-8 form into a zero-filled field of max + 1 bytes.
void copy_string(v8::Local<v8::Value> value, char *field, size_t max) {
    Nan::Utf8String utf8(value);
    std::memset(field, 0, max + 1);
    if (*utf8) std::memcpy(field, *utf8, std::min(static_cast<size_t>(utf8.length()), max));
}

v8::Local<v8::String> new_string(const char *text) { return Nan::New(text).ToLocalChecked(); }

// The result's property names, made once per module instance (each worker thread has its own) and kept for
// its lifetime, so that a call neither allocates nor looks them up.
enum result_key {
    kEncodedData,
    kBitmap,
    kWidth,
    kHeight,
    kMessage,
    kCode,
    kData,
    kRows,
    kRowHeights,
    kText,
    kKeyCount
};

struct pending_render;

// Held by the environment and by every render queued on the thread pool. A worker thread may end while its
// renders still run: the environment's clean-up then lets go of their script handles and waits for them to
// finish (the event loop may not be closed while they are queued), and their completions free their memory
// without calling the script. Only the environment's own thread touches the instance.
struct instance {
    v8::Isolate *isolate = nullptr;
    uv_loop_t *loop = nullptr;
    Nan::Persistent<v8::String> names[kKeyCount];
    std::unordered_set<pending_render *> pending;
    int queued = 0;
    int holders = 1;
    v8::Global<v8::ArrayBuffer> slab;  // small results are cut from it (see pooled_buffer)
    size_t slab_used = 0;
};

void release(instance *inst) {
    if (--inst->holders == 0) delete inst;
}

instance *new_instance(v8::Isolate *isolate) {
    static const char *const kNames[kKeyCount] = {"encodedData", "bitmap", "width", "height",     "message",
                                                  "code",        "data",   "rows",  "rowHeights", "text"};
    auto *inst = new instance;
    inst->isolate = isolate;
    inst->loop = node::GetCurrentEventLoop(isolate);
    for (int i = 0; i < kKeyCount; ++i) {
        inst->names[i].Reset(
            v8::String::NewFromUtf8(isolate, kNames[i], v8::NewStringType::kInternalized).ToLocalChecked());
    }
    return inst;
}

void cancel_pending(instance *inst);

void delete_instance(void *arg) {
    auto *inst = static_cast<instance *>(arg);
    for (auto &name : inst->names) name.Reset();
    inst->slab.Reset();
    cancel_pending(inst);
    release(inst);
}

v8::Local<v8::String> key(const instance &inst, result_key k) { return Nan::New(inst.names[k]); }

instance &instance_of(const Nan::FunctionCallbackInfo<v8::Value> &info) {
    return *static_cast<instance *>(info.Data().As<v8::External>()->Value());
}

// The most elements V8 gives one array; asking for more aborts the whole process.
constexpr size_t kMaxArrayLength = 134217725;

bool returns_bitmap(const vorn_symbol *symbol) {
    const size_t len = std::strlen(symbol->outfile);
    return len > 4 && std::strcmp(symbol->outfile + len - 3, "bmp") == 0;
}

}  // namespace

vorn_symbol *getSymbolFromArgs(v8::Local<v8::Context> context, const Nan::FunctionCallbackInfo<v8::Value> &info) {
    (void)context;
    vorn_symbol *symbol = VornBarcode_Create();
    if (!symbol) return nullptr;
    copy_string(info[6], symbol->bgcolour, sizeof(symbol->bgcolour) - 1);
    copy_string(info[7], symbol->fgcolour, sizeof(symbol->fgcolour) - 1);
    copy_string(info[8], symbol->outfile, sizeof(symbol->outfile) - 1);
    copy_string(info[17], symbol->primary, sizeof(symbol->primary) - 1);
    copy_string(info[14], reinterpret_cast<char *>(symbol->text), sizeof(symbol->text) - 1);
    symbol->show_hrt = to_int(info[13]);
    symbol->input_mode = to_int(info[15]);
    symbol->eci = to_int(info[16]);
    copy_string(info[14], reinterpret_cast<char *>(symbol->text), sizeof(symbol->text) - 1);

    symbol->symbology = to_int(info[1]);
    symbol->height = to_int(info[2]);
    symbol->whitespace_width = to_int(info[3]);
    symbol->border_width = to_int(info[4]);
    const int output_options = to_int(info[5]);
    if (output_options >= 0) symbol->output_options = output_options;
    const float scale = to_float(info[9]);
    if (scale > 0.0f) symbol->scale = scale;
    const int option_1 = to_int(info[10]);
    if (option_1 >= 0) symbol->option_1 = option_1;
    const int option_2 = to_int(info[11]);
    if (option_2 >= 0) symbol->option_2 = option_2;
    const int option_3 = to_int(info[12]);
    if (option_3 >= 0) symbol->option_3 = option_3;
    const float dot_size = to_float(info[19]);
    if (dot_size > -1.0f) symbol->dot_size = dot_size;
    return symbol;
}

v8::Local<v8::Array> getBitmap(v8::Isolate *isolate, const vorn_symbol *symbol) {
    if (!symbol->bitmap || symbol->bitmap_width <= 0 || symbol->bitmap_height <= 0) {
        return v8::Array::New(isolate, 0);
    }
    const size_t count = static_cast<size_t>(symbol->bitmap_width) * symbol->bitmap_height * 3;
    // One handle per byte value, then the array is built in one call instead of element by element.
    v8::Local<v8::Value> values[256];
    for (int v = 0; v < 256; ++v) values[v] = v8::Integer::New(isolate, v);
    std::vector<v8::Local<v8::Value>> elements(count);
    for (size_t i = 0; i < count; ++i) elements[i] = values[symbol->bitmap[i]];
    return v8::Array::New(isolate, elements.data(), count);
}

v8::Local<v8::Object> createStreamHandle(const instance &inst, v8::Isolate *isolate, vorn_symbol *symbol,
                                         const char *data, int rotate_angle) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    const int result = (symbol->output_options & VORN_BARCODE_MEMORY)
                           ? VornBarcode_Encode_and_Print(symbol, bytes, 0, rotate_angle)
                           : VornBarcode_Encode_and_Buffer(symbol, bytes, 0, rotate_angle);
    const bool show = result >= 0 && result <= 2;
    if (show && returns_bitmap(symbol) && symbol->bitmap &&
        static_cast<size_t>(symbol->bitmap_width) * symbol->bitmap_height * 3 > kMaxArrayLength) {
        Nan::ThrowRangeError("barsmith: bitmap too large to return as an array");
        return v8::Local<v8::Object>();
    }
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    if (show) {
        v8::Local<v8::Value> encoded = new_string("");
        v8::Local<v8::Value> bitmap = v8::Array::New(isolate, 0);
        const size_t len = std::strlen(symbol->outfile);
        if (len > 4) {
            const char *ext = symbol->outfile + len - 3;
            if (std::strcmp(ext, "bmp") == 0) {
                bitmap = getBitmap(isolate, symbol);
            } else if (std::strcmp(ext, "svg") == 0 || std::strcmp(ext, "eps") == 0) {
                encoded = new_string(symbol->rendered_text);
            }
        }
        Nan::Set(object, key(inst, kEncodedData), encoded);
        Nan::Set(object, key(inst, kBitmap), bitmap);
        Nan::Set(object, key(inst, kWidth), Nan::New(symbol->bitmap_width));
        Nan::Set(object, key(inst, kHeight), Nan::New(symbol->bitmap_height));
    }
    Nan::Set(object, key(inst, kMessage), new_string(symbol->errtxt));
    Nan::Set(object, key(inst, kCode), Nan::New(result));
    return object;
}

NAN_METHOD(createStream) {
    v8::Isolate *isolate = info.GetIsolate();
    vorn_symbol *symbol = getSymbolFromArgs(isolate->GetCurrentContext(), info);
    if (!symbol) {
        Nan::ThrowError("barsmith: out of memory");
        return;
    }
    const int rotate_angle = to_int(info[18]);
    Nan::Utf8String data(info[0]);
    v8::Local<v8::Object> result;
    try {
        result = createStreamHandle(instance_of(info), isolate, symbol, *data ? *data : "", rotate_angle);
    } catch (const std::bad_alloc &) {
        // The bitmap's element list can be large; an uncaught exception here would end the process.
        Nan::ThrowError("barsmith: out of memory");
    }
    VornBarcode_Delete(symbol);
    if (!result.IsEmpty()) info.GetReturnValue().Set(result);
}

// ---- render: one symbol encoded and rendered from a settings array built by index.js ----

namespace {

// What a render call produces; the numbers are shared with index.js.
enum job_kind { kSvg = 0, kEps = 1, kImage = 2, kPng = 3, kMatrix = 4, kFile = 5, kSize = 6, kKindCount };

// Positions of the settings; index.js has already checked every value's type and range.
enum spec_index {
    sKind,
    sData,
    sSymbology,
    sHeight,
    sWhitespace,
    sBorder,
    sOutputOptions,
    sForeground,
    sBackground,
    sScale,
    sOption1,
    sOption2,
    sOption3,
    sShowText,
    sCaption,
    sInputMode,
    sEci,
    sPrimary,
    sRotate,
    sDotSize,
    sOutfile,
    sWhitespaceHeight,
    sDpi,
    sCount
};

// The pipeline refuses more than this many bytes; longer input is cut just past it, so that the refusal
// (with the library's own message) costs no copy of a huge string.
constexpr size_t kMaxInput = 17400;

// Everything a render needs, copied out of the script values so that the work can run off the main thread,
// and everything it produces, until the result object is built.
struct job {
    int kind = kSvg;
    std::string data;
    int symbology = 0, height = 0, whitespace = 0, border = 0, output_options = 0;
    char fg[10] = {}, bg[10] = {};
    float scale = 1.0f;
    int option_1 = -1, option_2 = 0, option_3 = 0, show_hrt = 1;
    char caption[128] = {}, primary[128] = {};
    int input_mode = 0, eci = 0, rotate = 0;
    float dot_size = 0.8f;
    char outfile[256] = {};
    int whitespace_height = 0;
    float dpi = 0.0f;  // PNG pHYs, TIFF and BMP resolution; 0 for none

    int code = 0;
    char message[100] = {};
    std::string document;  // SVG or EPS
    bool document_ascii = false;
    std::unique_ptr<unsigned char, decltype(&std::free)> out{nullptr, &std::free};  // pixels, rows or modules
    size_t out_size = 0;
    int width = 0, height_out = 0;
    int colour_type = 0, bit_depth = 0;  // PNG rows
    std::string palette;                 // PNG rows: RGB triples
    std::vector<int> row_heights;        // matrix
    std::string text;                    // matrix and size: human-readable text
    int rows = 0;                        // size
};

void copy_field(v8::Isolate *isolate, v8::Local<v8::Value> value, char *field, size_t size) {
    std::memset(field, 0, size);
    if (!value->IsString()) return;  // index.js passes strings; anything else leaves the field empty
    v8::Local<v8::String> str = value.As<v8::String>();
    if (str->Length() == 0) return;
    // Straight into the field (index.js has checked the length): whole characters only, the rest zero.
    (void)str->WriteUtf8(isolate, field, static_cast<int>(size - 1), nullptr,
                         v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
}

bool read_data(v8::Isolate *isolate, v8::Local<v8::Value> value, std::string &data) {
    if (value->IsArrayBufferView()) {
        auto view = value.As<v8::ArrayBufferView>();
        data.resize(std::min(view->ByteLength(), kMaxInput + 1));
        if (!data.empty()) view->CopyContents(&data[0], data.size());
        return true;
    }
    if (!value->IsString()) return false;
    v8::Local<v8::String> str = value.As<v8::String>();
    // Every UTF-16 unit takes at least one UTF-8 byte, and one character at most four: a capacity of
    // kMaxInput + 4 holds all of an acceptable input and more than kMaxInput bytes of any other.
    const size_t capacity = std::min(static_cast<size_t>(str->Length()) * 3, kMaxInput + 4);
    data.resize(capacity);
    const int written =
        capacity ? str->WriteUtf8(isolate, &data[0], static_cast<int>(capacity), nullptr,
                                  v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8)
                 : 0;
    data.resize(static_cast<size_t>(written));
    return true;
}

// Fills a job from the settings, passed as the call's first sCount arguments (reading arguments costs
// nothing, where each element of an array passed in would be a property lookup); false (with a TypeError
// thrown) when they are malformed.
bool read_job(v8::Isolate *isolate, const Nan::FunctionCallbackInfo<v8::Value> &info, job &j) {
    if (info.Length() < sCount) {
        Nan::ThrowTypeError("barsmith: render expects the settings as its arguments");
        return false;
    }
    auto get = [&](int i) { return info[i]; };
    auto get_int = [&](int i) { return to_int(get(i)); };
    auto get_float = [&](int i) { return to_float(get(i)); };
    j.kind = get_int(sKind);
    if (j.kind < 0 || j.kind >= kKindCount) {
        Nan::ThrowTypeError("barsmith: unknown render kind");
        return false;
    }
    if (!read_data(isolate, get(sData), j.data)) {
        Nan::ThrowTypeError("barsmith: the data must be a string or a typed array");
        return false;
    }
    j.symbology = get_int(sSymbology);
    j.height = get_int(sHeight);
    j.whitespace = get_int(sWhitespace);
    j.border = get_int(sBorder);
    j.output_options = get_int(sOutputOptions);
    copy_field(isolate, get(sForeground), j.fg, sizeof(j.fg));
    copy_field(isolate, get(sBackground), j.bg, sizeof(j.bg));
    j.scale = get_float(sScale);
    j.option_1 = get_int(sOption1);
    j.option_2 = get_int(sOption2);
    j.option_3 = get_int(sOption3);
    j.show_hrt = get_int(sShowText);
    copy_field(isolate, get(sCaption), j.caption, sizeof(j.caption));
    j.input_mode = get_int(sInputMode);
    j.eci = get_int(sEci);
    copy_field(isolate, get(sPrimary), j.primary, sizeof(j.primary));
    j.rotate = get_int(sRotate);
    j.dot_size = get_float(sDotSize);
    copy_field(isolate, get(sOutfile), j.outfile, sizeof(j.outfile));
    j.whitespace_height = get_int(sWhitespaceHeight);
    j.dpi = get_float(sDpi);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

unsigned char hex_byte(const char *p) { return static_cast<unsigned char>(hex_digit(p[0]) * 16 + hex_digit(p[1])); }

// RGBA of every colour code the raster renderer paints: "0" background, "1" foreground, the Ultracode
// letters their pure colours with the foreground's alpha, as the library's own bitmap has them.
struct colour_table {
    unsigned char rgba[256][4] = {};
    bool alpha = false;
};

colour_table colours_of(const job &j) {
    colour_table t;
    static const struct {
        char letter;
        unsigned char r, g, b;
    } kUltra[] = {{'C', 0, 255, 255}, {'B', 0, 0, 255},   {'M', 255, 0, 255}, {'R', 255, 0, 0},
                  {'Y', 255, 255, 0}, {'G', 0, 255, 0},   {'K', 0, 0, 0},     {'W', 255, 255, 255}};
    const bool fg_alpha = std::strlen(j.fg) > 6, bg_alpha = std::strlen(j.bg) > 6;
    t.alpha = fg_alpha || bg_alpha;
    const unsigned char fa = fg_alpha ? hex_byte(j.fg + 6) : 255, ba = bg_alpha ? hex_byte(j.bg + 6) : 255;
    for (auto &entry : t.rgba) entry[3] = fa;
    for (const auto &u : kUltra) {
        unsigned char *e = t.rgba[static_cast<unsigned char>(u.letter)];
        e[0] = u.r, e[1] = u.g, e[2] = u.b;
    }
    unsigned char *light = t.rgba[static_cast<unsigned char>('0')], *dark = t.rgba[static_cast<unsigned char>('1')];
    light[0] = hex_byte(j.bg), light[1] = hex_byte(j.bg + 2), light[2] = hex_byte(j.bg + 4), light[3] = ba;
    dark[0] = hex_byte(j.fg), dark[1] = hex_byte(j.fg + 2), dark[2] = hex_byte(j.fg + 4);
    return t;
}

// Buffers handed to script values are limited in size; a larger image is refused like an allocation.
bool reserve_out(job &j, size_t size) {
    if (size > node::Buffer::kMaxLength || size > UINT32_MAX) {
        j.code = VORN_ERROR_MEMORY;
        std::strcpy(j.message, "Error: image too large to return");
        return false;
    }
    j.out.reset(static_cast<unsigned char *>(std::malloc(size ? size : 1)));
    if (!j.out) {
        j.code = VORN_ERROR_MEMORY;
        std::strcpy(j.message, "Error: out of memory");
        return false;
    }
    j.out_size = size;
    return true;
}

// RGBA rows of the colour codes, each behind `lead` zero bytes (a PNG filter byte, or none); a row equal
// to the one above is copied from it.
void rgba_rows(unsigned char *p, size_t lead, const unsigned char *codes, size_t w, size_t h, const colour_table &t) {
    const size_t stride = lead + 4 * w;
    for (size_t y = 0; y < h; ++y, p += stride) {
        const unsigned char *row = codes + y * w;
        std::memset(p, 0, lead);
        if (y && std::memcmp(row, row - w, w) == 0) {
            std::memcpy(p + lead, p + lead - stride, 4 * w);
            continue;
        }
        for (size_t x = 0; x < w; ++x) std::memcpy(p + lead + 4 * x, t.rgba[row[x]], 4);
    }
}

void image_from_codes(job &j, const unsigned char *codes, size_t pixels) {
    if (!reserve_out(j, pixels * 4)) return;
    rgba_rows(j.out.get(), 0, codes, static_cast<size_t>(j.width), static_cast<size_t>(j.height_out), colours_of(j));
}

// Eight colour codes ('0' or '1', in memory order) as one byte of 1-bit palette indices, first pixel in the
// high bit: the low bit of each code is its index.
inline unsigned char pack8(const unsigned char *codes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    std::memcpy(&word, codes, 8);
    // The multiply moves bit 0 of byte i to bit 63 - i; no two products meet in the top byte.
    return static_cast<unsigned char>(((word & 0x0101010101010101ULL) * 0x8040201008040201ULL) >> 56);
#else
    unsigned v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 1) | (codes[i] & 1u);
    return static_cast<unsigned char>(v);
#endif
}

// One scanline of palette indices at `depth` bits (2, 4 or 8), first pixel in the high bits.
void pack_row(unsigned char *dst, const unsigned char *row, size_t w, int depth, const unsigned char *index) {
    if (depth == 8) {
        for (size_t x = 0; x < w; ++x) dst[x] = index[row[x]];
        return;
    }
    const int per_byte = 8 / depth;
    size_t x = 0;
    for (; x + per_byte <= w; x += per_byte) {
        unsigned v = 0;
        for (int k = 0; k < per_byte; ++k) v = (v << depth) | index[row[x + k]];
        *dst++ = static_cast<unsigned char>(v);
    }
    if (x < w) {
        unsigned v = 0;
        int k = 0;
        for (; x < w; ++x, ++k) v = (v << depth) | index[row[x]];
        *dst = static_cast<unsigned char>(v << (depth * (per_byte - k)));
    }
}

// PNG scanlines, each behind filter byte 0: palette indices packed at the smallest bit depth that holds
// the colours present, or RGBA when a colour has alpha. Bars and modules are many pixels high, so most
// rows repeat the one above and are copied from its scanline instead of being packed again.
void png_rows_from_codes(job &j, const unsigned char *codes, size_t pixels) {
    const colour_table t = colours_of(j);
    const size_t w = static_cast<size_t>(j.width), h = static_cast<size_t>(j.height_out);
    if (t.alpha) {
        j.colour_type = 6;
        j.bit_depth = 8;
        if (reserve_out(j, h * (1 + 4 * w))) rgba_rows(j.out.get(), 1, codes, w, h, t);
        return;
    }
    // Only Ultracode paints colours other than background and foreground.
    bool present[256] = {};
    if (j.symbology == VORN_ULTRA) {
        for (size_t i = 0; i < pixels; ++i) present[codes[i]] = true;
    }
    unsigned char index[256] = {};
    int count = 0;
    auto add = [&](int code) {
        index[code] = static_cast<unsigned char>(count++);
        j.palette.append(reinterpret_cast<const char *>(t.rgba[code]), 3);
    };
    add('0');
    add('1');
    for (int code = 0; code < 256; ++code) {
        if (present[code] && code != '0' && code != '1') add(code);
    }
    const int depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    j.colour_type = 3;
    j.bit_depth = depth;
    const size_t row_bytes = (w * depth + 7) / 8;
    if (!reserve_out(j, h * (1 + row_bytes))) return;
    unsigned char *p = j.out.get();
    for (size_t y = 0; y < h; ++y, p += 1 + row_bytes) {
        const unsigned char *row = codes + y * w;
        *p = 0;
        if (y && std::memcmp(row, row - w, w) == 0) {
            std::memcpy(p + 1, p - row_bytes, row_bytes);
            continue;
        }
        if (depth != 1) {
            pack_row(p + 1, row, w, depth, index);
            continue;
        }
        unsigned char *dst = p + 1;
        size_t x = 0;
        for (; x + 8 <= w; x += 8) *dst++ = pack8(row + x);
        if (x < w) {
            unsigned char tail[8];
            std::memset(tail, '0', sizeof(tail));
            std::memcpy(tail, row + x, w - x);
            *dst = pack8(tail);
        }
    }
}

void put_u32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24), p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8), p[3] = static_cast<unsigned char>(v);
}

// Appends one chunk (length, type, data, CRC) at p; returns the end.
unsigned char *put_chunk(unsigned char *p, const char *type, const unsigned char *data, size_t size) {
    put_u32(p, static_cast<uint32_t>(size));
    std::memcpy(p + 4, type, 4);
    if (size) std::memcpy(p + 8, data, size);
    put_u32(p + 8 + size, static_cast<uint32_t>(crc32(0, p + 4, static_cast<uInt>(size + 4))));
    return p + 12 + size;
}

// pHYs: the physical pixel size, in pixels per metre, when a resolution is asked for.
unsigned char *put_phys(unsigned char *p, float dpi) {
    if (!(dpi > 0.0f)) return p;
    unsigned char phys[9] = {};
    const auto per_metre = static_cast<uint32_t>(std::lround(std::min(dpi, 1e6f) / 0.0254));
    put_u32(phys, per_metre);
    put_u32(phys + 4, per_metre);
    phys[8] = 1;  // the unit is the metre
    return put_chunk(p, "pHYs", phys, sizeof(phys));
}

// zlib's deflate, kept for scanlines that deflate_scanlines would not fit into the bound (which it does
// not exceed in practice). Deflates the scanlines in one call. The window and hash table are sized to the
// data: zlib's defaults (32 KB window, 64 KB hash) cost more to set up than a typical barcode's rows cost
// to compress, and a window larger than the data finds nothing more. Barcode rows are long runs and rows
// repeated whole, which the plain strategy finds at any level (run-length and Huffman-only miss the
// repeated rows, and filtering rows against the row above gained nothing). Up to 16 KB of rows (the usual
// symbol) level 1 takes half the time of level 6 for 10 to 15 % more bytes; above that the difference in
// size grows (2.3 times at 90 KB), and level 5 keeps within 15 % of level 6 at half its time.
bool deflate_rows(unsigned char *dst, uLongf *dst_size, const unsigned char *src, size_t size) {
    // From zlib's smallest window up to the first that holds the data and zlib's look-ahead of 262 bytes.
    int window = 9;
    while (window < 15 && (size_t{1} << window) < size + 262) ++window;
    const int level = size > 16384 ? 5 : 1;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, window, std::max(1, window - 7), Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef *>(src);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = dst;
    z.avail_out = static_cast<uInt>(*dst_size);
    const int result = deflate(&z, Z_FINISH);
    *dst_size = z.total_out;
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

// The PNG file from the scanlines in `out`, compressed by deflate_scanlines, whose codes suit barcodes and
// need no set-up; CRCs, Adler-32 and the fallback come from the zlib that Node.js itself carries (the module
// takes its symbols from the process, so no library is added).
void png_file(job &j) {
    std::unique_ptr<unsigned char, decltype(&std::free)> rows(std::move(j.out));
    const size_t raw = j.out_size;
    // deflateBound's figure for any window and memory level: stored blocks at worst.
    const size_t bound = raw + (raw + 7) / 8 + (raw + 63) / 64 + 5 + 6;
    const size_t overhead = 8 + 25 + (j.palette.empty() ? 0 : 12 + j.palette.size()) + 21 + 12 + 12;
    if (!reserve_out(j, overhead + bound)) return;
    unsigned char *start = j.out.get(), *p = start;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::memcpy(p, kSignature, 8);
    p += 8;
    unsigned char ihdr[13] = {};
    put_u32(ihdr, static_cast<uint32_t>(j.width));
    put_u32(ihdr + 4, static_cast<uint32_t>(j.height_out));
    ihdr[8] = static_cast<unsigned char>(j.bit_depth);
    ihdr[9] = static_cast<unsigned char>(j.colour_type);
    p = put_chunk(p, "IHDR", ihdr, sizeof(ihdr));
    if (j.colour_type == 3) {
        p = put_chunk(p, "PLTE", reinterpret_cast<const unsigned char *>(j.palette.data()), j.palette.size());
    }
    p = put_phys(p, j.dpi);
    // IDAT: the zlib stream goes straight into place behind the chunk's length and type.
    const size_t pixel = j.colour_type == 6 ? 4 : 1;
    const size_t stride = 1 + (static_cast<size_t>(j.width) * j.bit_depth * pixel + 7) / 8;
    // Our encoder first; zlib if its stream would not fit the bound.
    size_t packed = deflate_scanlines(p + 8, bound, rows.get(), raw, stride, pixel);
    uLongf zlib_packed = bound;
    if (!packed && deflate_rows(p + 8, &zlib_packed, rows.get(), raw)) packed = zlib_packed;
    if (!packed) {
        j.code = VORN_ERROR_MEMORY;
        std::strcpy(j.message, "Error: PNG compression failed");
        return;
    }
    put_u32(p, static_cast<uint32_t>(packed));
    std::memcpy(p + 4, "IDAT", 4);
    put_u32(p + 8 + packed, static_cast<uint32_t>(crc32(0, p + 4, static_cast<uInt>(packed + 4))));
    p += 12 + packed;
    p = put_chunk(p, "IEND", nullptr, 0);
    j.out_size = static_cast<size_t>(p - start);
}

void matrix_of(job &j, const vorn_symbol *symbol) {
    const int rows = symbol->rows, width = symbol->width;
    j.width = width;
    j.height_out = symbol->height;
    j.text = reinterpret_cast<const char *>(symbol->text);
    if (!reserve_out(j, static_cast<size_t>(rows) * width)) return;
    unsigned char *p = j.out.get();
    const bool colours = symbol->symbology == VORN_ULTRA;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < width; ++c) {
            *p++ = colours ? symbol->encoded_data[r][c]
                           : static_cast<unsigned char>((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1);
        }
    }
    j.row_heights.assign(symbol->row_height, symbol->row_height + rows);
}

// Eight bytes at a time: documents are long and almost always ASCII.
bool is_ascii(const std::string &text) {
    const char *p = text.data();
    size_t n = text.size();
    uint64_t bits = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
    return (bits & 0x8080808080808080ULL) == 0;
}

void fill_symbol(const job &j, vorn_symbol *symbol) {
    symbol->symbology = j.symbology;
    symbol->height = j.height;
    symbol->whitespace_width = j.whitespace;
    symbol->border_width = j.border;
    symbol->output_options = j.output_options;
    std::memcpy(symbol->fgcolour, j.fg, sizeof(j.fg));
    std::memcpy(symbol->bgcolour, j.bg, sizeof(j.bg));
    symbol->scale = j.scale;
    symbol->option_1 = j.option_1;
    symbol->option_2 = j.option_2;
    symbol->option_3 = j.option_3;
    symbol->show_hrt = j.show_hrt;
    std::memcpy(symbol->text, j.caption, sizeof(j.caption));
    symbol->input_mode = j.input_mode;
    symbol->eci = j.eci;
    std::memcpy(symbol->primary, j.primary, sizeof(j.primary));
    symbol->dot_size = j.dot_size;
    symbol->whitespace_height = j.whitespace_height;
    symbol->dpi = j.dpi;
}

struct record_deleter {
    void operator()(vorn_symbol *symbol) const { VornBarcode_Delete(symbol); }
};

// The record of this thread, in the state VornBarcode_Create gives (each job resets it when done): a record
// is a megabyte, and allocating and freeing one for every call cost more than many a symbol's encoding.
// Null when no memory is left.
vorn_symbol *thread_record() {
    thread_local std::unique_ptr<vorn_symbol, record_deleter> record;
    if (!record) record.reset(VornBarcode_Create());
    return record.get();
}

// Encodes and renders; touches no script value, so it runs on the main thread or on the thread pool.
void run_job(job &j) {
    vorn_symbol *symbol = thread_record();
    if (!symbol) {
        j.code = VORN_ERROR_MEMORY;
        std::strcpy(j.message, "Error: out of memory");
        return;
    }
    fill_symbol(j, symbol);
    const auto *data = reinterpret_cast<const unsigned char *>(j.data.c_str());
    const int length = static_cast<int>(j.data.size());
    try {
        switch (j.kind) {
            case kSvg:
            case kEps:
                symbol->output_options |= VORN_BARCODE_MEMORY;
                std::strcpy(symbol->outfile, j.kind == kSvg ? "out.svg" : "out.eps");
                j.code = VornBarcode_Encode_and_Print(symbol, data, length, j.rotate);
                if (j.code < VORN_ERROR) {
                    j.document.assign(symbol->rendered_text, std::strlen(symbol->rendered_text));
                    j.document_ascii = is_ascii(j.document);
                }
                break;
            case kImage:
            case kPng:
                symbol->output_options |= VORN_OUT_BUFFER_INTERMEDIATE;
                j.code = VornBarcode_Encode_and_Buffer(symbol, data, length, j.rotate);
                if (j.code < VORN_ERROR && symbol->bitmap) {
                    j.width = symbol->bitmap_width;
                    j.height_out = symbol->bitmap_height;
                    const size_t pixels = static_cast<size_t>(j.width) * j.height_out;
                    if (j.kind == kImage) {
                        image_from_codes(j, symbol->bitmap, pixels);
                    } else {
                        png_rows_from_codes(j, symbol->bitmap, pixels);
                        if (j.out) png_file(j);
                    }
                }
                break;
            case kMatrix:
                j.code = VornBarcode_Encode(symbol, data, length);
                if (j.code < VORN_ERROR) matrix_of(j, symbol);
                break;
            case kSize:  // the encode alone, for a server to reckon the image's size before it is drawn
                j.code = VornBarcode_Encode(symbol, data, length);
                if (j.code < VORN_ERROR) {
                    j.width = symbol->width;
                    j.height_out = symbol->height;
                    j.rows = symbol->rows;
                    j.text = reinterpret_cast<const char *>(symbol->text);
                }
                break;
            default:
                std::memcpy(symbol->outfile, j.outfile, sizeof(j.outfile));
                j.code = VornBarcode_Encode_and_Print(symbol, data, length, j.rotate);
                break;
        }
    } catch (const std::bad_alloc &) {
        j.code = VORN_ERROR_MEMORY;
        std::strcpy(symbol->errtxt, "Error: out of memory");
    }
    // A failure of our own (a too large image) keeps its message over the library's empty one.
    if (!j.message[0]) std::memcpy(j.message, symbol->errtxt, sizeof(j.message));
    reset_record(symbol);  // for the thread's next job, and the renderings freed now
}

// A document handed to the script engine without a copy; V8 frees it with the string. Its size is reported
// to V8 as external memory: unreported, megabytes of documents piled up outside a small heap that gave the
// collector no reason to run.
class external_document : public v8::String::ExternalOneByteStringResource {
   public:
    external_document(v8::Isolate *isolate, std::string &&text) : isolate_(isolate), text_(std::move(text)) {
        isolate_->AdjustAmountOfExternalAllocatedMemory(static_cast<int64_t>(text_.size()));
    }
    ~external_document() override {
        isolate_->AdjustAmountOfExternalAllocatedMemory(-static_cast<int64_t>(text_.size()));
    }
    const char *data() const override { return text_.data(); }
    size_t length() const override { return text_.size(); }

   private:
    v8::Isolate *isolate_;
    std::string text_;
};

// Below this size a copy costs less than an external string, which the collector must finalise.
constexpr size_t kExternalMin = 65536;

v8::Local<v8::String> document_string(job &j) {
    // Long ASCII documents are passed over as they are, others copied without decoding; documents
    // with UTF-8 text are decoded.
    v8::Isolate *isolate = v8::Isolate::GetCurrent();
    if (j.document_ascii && j.document.size() >= kExternalMin) {
        auto *resource = new external_document(isolate, std::move(j.document));
        v8::MaybeLocal<v8::String> s = v8::String::NewExternalOneByte(isolate, resource);
        if (!s.IsEmpty()) return s.ToLocalChecked();
        j.document = resource->data();
        delete resource;
    }
    if (j.document_ascii) {
        return v8::String::NewFromOneByte(isolate, reinterpret_cast<const uint8_t *>(j.document.data()),
                                          v8::NewStringType::kNormal, static_cast<int>(j.document.size()))
            .ToLocalChecked();
    }
    return Nan::New(j.document.data(), static_cast<int>(j.document.size())).ToLocalChecked();
}

// Results up to this size are copied into memory that the engine allocates; larger ones are handed over.
constexpr size_t kCopyMax = 65536;

void free_backing(void *data, size_t, void *) { std::free(data); }

// Results under half a slab are cut from a slab of the instance, as Node.js cuts its own small Buffers from a
// pool: one allocation and one collected object for many results. A backing store each cost more than a
// small PNG's compression, in the allocation and in its free by the collector's sweeper thread, which
// contended with this thread for the allocator's lock.
constexpr size_t kSlabSize = 8192;

v8::MaybeLocal<v8::Object> pooled_buffer(instance &inst, const unsigned char *data, size_t size) {
    v8::Isolate *isolate = inst.isolate;
    v8::Local<v8::ArrayBuffer> slab;
    if (inst.slab.IsEmpty() || kSlabSize - inst.slab_used < size) {
        slab = v8::ArrayBuffer::New(isolate, kSlabSize);
        inst.slab.Reset(isolate, slab);
        inst.slab_used = 0;
    } else {
        slab = inst.slab.Get(isolate);
    }
    const size_t offset = inst.slab_used;
    std::memcpy(static_cast<unsigned char *>(slab->Data()) + offset, data, size);
    inst.slab_used += (size + 7) & ~size_t{7};  // the next result starts aligned, as typed arrays may need
    v8::Local<v8::Uint8Array> buffer;
    if (!node::Buffer::New(isolate, slab, offset, size).ToLocal(&buffer)) return v8::MaybeLocal<v8::Object>();
    return buffer;
}

// The engine counts both kinds of memory toward its heap and frees them when it collects the Buffer, so
// results made in a loop that never yields are collected as they go. (A Buffer made over memory with
// Node.js's own free callback, as Nan::NewBuffer makes it, is only freed once the event loop turns: a
// loop of synchronous calls held every result until it ended.) The copy costs less than the bookkeeping
// of outside memory for small results. Handed over, the engine owns the memory, also when it cannot make
// the Buffer (a thread being stopped).
v8::MaybeLocal<v8::Object> buffer_of(instance &inst, job &j) {
    v8::Isolate *isolate = inst.isolate;
    const size_t size = j.out_size;
    if (size < kSlabSize / 2) return pooled_buffer(inst, j.out.get(), size);
    if (size <= kCopyMax) return node::Buffer::Copy(isolate, reinterpret_cast<const char *>(j.out.get()), size);
    // Room reserved beyond the result (the worst case of compression) is given back first.
    void *data = std::realloc(j.out.get(), size);
    if (data) {
        (void)j.out.release();
    } else {
        data = j.out.release();
    }
    std::shared_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(data, size, free_backing, nullptr);
    v8::Local<v8::ArrayBuffer> memory = v8::ArrayBuffer::New(isolate, std::move(store));
    v8::Local<v8::Uint8Array> buffer;
    if (!node::Buffer::New(isolate, memory, 0, size).ToLocal(&buffer)) return v8::MaybeLocal<v8::Object>();
    return buffer;
}

// Empty when the engine refuses to make a value, as it does while the thread is being stopped. A document
// made without warning is the result itself: the object around it would cost a third of a small symbol.
v8::MaybeLocal<v8::Value> job_result(instance &inst, job &j) {
    // Made without warning, a document or PNG file is the result itself: no object to build.
    if ((j.kind == kSvg || j.kind == kEps) && j.code == 0) return document_string(j);
    if (j.kind == kPng && j.code == 0 && j.out) {
        v8::Local<v8::Object> file;
        if (!buffer_of(inst, j).ToLocal(&file)) return v8::MaybeLocal<v8::Value>();
        return file;
    }
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    v8::Local<v8::Object> buffer;
    Nan::Set(object, key(inst, kCode), Nan::New(j.code));
    Nan::Set(object, key(inst, kMessage), new_string(j.message));
    if (j.code >= VORN_ERROR) return object;
    switch (j.kind) {
        case kSvg:
        case kEps: Nan::Set(object, key(inst, kData), document_string(j)); break;
        case kImage:
        case kPng:
            Nan::Set(object, key(inst, kWidth), Nan::New(j.width));
            Nan::Set(object, key(inst, kHeight), Nan::New(j.height_out));
            if (j.out) {
                if (!buffer_of(inst, j).ToLocal(&buffer)) return v8::MaybeLocal<v8::Value>();
                Nan::Set(object, key(inst, kData), buffer);
            }
            break;
        case kSize:
            Nan::Set(object, key(inst, kWidth), Nan::New(j.width));
            Nan::Set(object, key(inst, kHeight), Nan::New(j.height_out));
            Nan::Set(object, key(inst, kRows), Nan::New(j.rows));
            Nan::Set(object, key(inst, kText), new_string(j.text.c_str()));
            break;
        case kMatrix: {
            Nan::Set(object, key(inst, kWidth), Nan::New(j.width));
            Nan::Set(object, key(inst, kHeight), Nan::New(j.height_out));
            Nan::Set(object, key(inst, kText), new_string(j.text.c_str()));
            const int rows = static_cast<int>(j.row_heights.size());
            v8::Local<v8::Array> heights = Nan::New<v8::Array>(rows);
            for (int r = 0; r < rows; ++r) Nan::Set(heights, r, Nan::New(j.row_heights[r]));
            Nan::Set(object, key(inst, kRowHeights), heights);
            if (j.out) {
                if (!buffer_of(inst, j).ToLocal(&buffer)) return v8::MaybeLocal<v8::Value>();
                Nan::Set(object, key(inst, kData), buffer);
            }
            break;
        }
        default: break;
    }
    return object;
}

// One render on the thread pool, from uv_queue_work to the call of its script callback.
struct pending_render {
    uv_work_t request{};
    instance *inst = nullptr;
    std::unique_ptr<job> work;
    v8::Global<v8::Function> callback;
    v8::Global<v8::Object> resource;
    v8::Global<v8::Context> context;
    node::async_context async{};
    bool cancelled = false;
};

void cancel_pending(instance *inst) {
    for (pending_render *p : inst->pending) {
        p->cancelled = true;
        p->callback.Reset();
        p->resource.Reset();
        p->context.Reset();
    }
    inst->pending.clear();
    while (inst->queued > 0) uv_run(inst->loop, UV_RUN_ONCE);
}

void execute_render(uv_work_t *request) { run_job(*static_cast<pending_render *>(request->data)->work); }

void complete_render(uv_work_t *request, int) {
    std::unique_ptr<pending_render> p(static_cast<pending_render *>(request->data));
    instance *inst = p->inst;
    --inst->queued;
    if (!p->cancelled) {
        inst->pending.erase(p.get());
        v8::Isolate *isolate = inst->isolate;
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = p->context.Get(isolate);
        v8::Context::Scope context_scope(context);
        v8::Local<v8::Object> resource = p->resource.Get(isolate);
        v8::Local<v8::Value> result;
        if (job_result(*inst, *p->work).ToLocal(&result)) {
            v8::Local<v8::Value> argv[] = {v8::Null(isolate), result};
            (void)node::MakeCallback(isolate, resource, p->callback.Get(isolate), 2, argv, p->async);
        }
        node::EmitAsyncDestroy(isolate, p->async);
    }
    p.reset();
    release(inst);
}

}  // namespace

NAN_METHOD(render) {
    job j;
    if (!read_job(info.GetIsolate(), info, j)) return;
    run_job(j);
    v8::Local<v8::Value> result;
    if (job_result(instance_of(info), j).ToLocal(&result)) info.GetReturnValue().Set(result);
}

NAN_METHOD(renderAsync) {
    if (info.Length() != sCount + 1 || !info[sCount]->IsFunction()) {
        Nan::ThrowTypeError("barsmith: renderAsync expects the settings and a callback");
        return;
    }
    v8::Isolate *isolate = info.GetIsolate();
    auto p = std::make_unique<pending_render>();
    p->work = std::make_unique<job>();
    if (!read_job(isolate, info, *p->work)) return;
    instance &inst = instance_of(info);
    v8::Local<v8::Object> resource = Nan::New<v8::Object>();
    p->inst = &inst;
    p->callback.Reset(isolate, info[sCount].As<v8::Function>());
    p->resource.Reset(isolate, resource);
    p->context.Reset(isolate, isolate->GetCurrentContext());
    p->async = node::EmitAsyncInit(isolate, resource, "barsmith:render");
    p->request.data = p.get();
    if (uv_queue_work(node::GetCurrentEventLoop(isolate), &p->request, execute_render, complete_render) != 0) {
        node::EmitAsyncDestroy(isolate, p->async);
        Nan::ThrowError("barsmith: cannot queue the render");
        return;
    }
    ++inst.holders;
    ++inst.queued;
    inst.pending.insert(p.release());
}

NAN_METHOD(capabilities) {
    const int id = to_int(info[0]);
    info.GetReturnValue().Set(Nan::New(VornBarcode_Cap(id, 0xFFFF)));
}

NAN_METHOD(validId) { info.GetReturnValue().Set(Nan::New(VornBarcode_ValidID(to_int(info[0])) != 0)); }

NAN_METHOD(version) { info.GetReturnValue().Set(Nan::New(VornBarcode_Version())); }

void Init(v8::Local<v8::Object> target, instance *inst) {
    v8::Local<v8::External> data = Nan::New<v8::External>(inst);
    auto add = [&](const char *name, Nan::FunctionCallback fn) {
        Nan::Set(target, new_string(name), Nan::GetFunction(Nan::New<v8::FunctionTemplate>(fn, data)).ToLocalChecked());
    };
    add("createStream", createStream);
    add("render", render);
    add("renderAsync", renderAsync);
    add("capabilities", capabilities);
    add("validId", validId);
    add("version", version);
}

}  // namespace barsmith

namespace barsmith {
namespace {

// Images of several megabytes are drawn on every thread of the pool. glibc raises its mmap threshold each time
// such a buffer is freed, after which they come from the threads' arenas, which fragment and keep the memory:
// a server's resident set then grew by gigabytes. A fixed threshold returns every large buffer to the system
// when it is freed. The trim threshold is set as glibc's own adjustment would (twice the mmap threshold), so
// that the 1 MB record of every call is not given back and faulted in again each time. Thresholds the
// environment sets (MALLOC_MMAP_THRESHOLD_) are left alone.
void fix_mmap_threshold() {
#if defined(__GLIBC__)
    static const bool done = [] {
        if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) {
            mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
            if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
        }
        return true;
    }();
    (void)done;
#endif
}

}  // namespace
}  // namespace barsmith

// Context-aware: loaded once per environment (worker threads included), each with its own instance data,
// freed when that environment shuts down.
NODE_MODULE_INIT() {
    barsmith::fix_mmap_threshold();
    v8::Isolate *isolate = context->GetIsolate();
    barsmith::instance *inst = barsmith::new_instance(isolate);
    node::AddEnvironmentCleanupHook(isolate, barsmith::delete_instance, inst);
    barsmith::Init(exports, inst);
    (void)module;
}
