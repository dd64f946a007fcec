// The library's entry points for the WebAssembly engine (src/wasm/engine.js): one render at a time in a
// record whose settings the script writes straight into linear memory, kept until the next render so that
// the script reads the document, bitmap or matrix out of it the same way.
#include <cstddef>
#include <cstring>
#include <new>

#include "core/common.h"
#include "vorn.h"

namespace {

// What a render produces; the numbers are shared with src/binding/options.js.
enum kind { kSvg = 0, kEps = 1, kImage = 2, kPng = 3, kMatrix = 4 };

// The pipeline refuses more than this many bytes; the script cuts longer input just past it.
constexpr int kMaxInput = 17400;

// The input, written by the script before each render and zero-terminated.
unsigned char input[kMaxInput + 8];

vorn_symbol *last = nullptr;
char failure[100];

// The record's settings that the script writes straight into it, by the numbers engine.js uses.
constexpr size_t kFieldOffsets[] = {
    offsetof(vorn_symbol, symbology),    offsetof(vorn_symbol, height),         offsetof(vorn_symbol, whitespace_width),
    offsetof(vorn_symbol, border_width), offsetof(vorn_symbol, output_options), offsetof(vorn_symbol, fgcolour),
    offsetof(vorn_symbol, bgcolour),     offsetof(vorn_symbol, scale),          offsetof(vorn_symbol, option_1),
    offsetof(vorn_symbol, option_2),     offsetof(vorn_symbol, option_3),       offsetof(vorn_symbol, show_hrt),
    offsetof(vorn_symbol, text),         offsetof(vorn_symbol, input_mode),     offsetof(vorn_symbol, eci),
    offsetof(vorn_symbol, primary),      offsetof(vorn_symbol, dot_size),       offsetof(vorn_symbol, whitespace_height),
    offsetof(vorn_symbol, dpi),
};
constexpr int kFieldCount = sizeof(kFieldOffsets) / sizeof(kFieldOffsets[0]);

// Where the script finds the result's parts; indices shared with engine.js.
enum result_field {
    rMessage,
    rDocument,
    rBitmap,
    rBitmapWidth,
    rBitmapHeight,
    rEncoded,
    rRowHeight,
    rRows,
    rWidth,
    rHeight,
    rText,
};

}  // namespace

extern "C" {

__attribute__((export_name("input"))) unsigned char *input_address() { return input; }

__attribute__((export_name("field_offset"))) int field_offset(int field) {
    return field >= 0 && field < kFieldCount ? static_cast<int>(kFieldOffsets[field]) : -1;
}

// A fresh record for the next render: the last one reset to the state VornBarcode_Create gives (allocating
// a megabyte each call cost more than a small symbol); 0 when memory ran out.
__attribute__((export_name("record"))) vorn_symbol *record() {
    failure[0] = '\0';
    if (last) {
        reset_record(last);
    } else {
        last = VornBarcode_Create();
    }
    if (!last) std::strcpy(failure, "Error: out of memory");
    return last;
}

// Encodes and renders the record's symbol from `length` bytes of input; returns the library's result code.
__attribute__((export_name("render"))) int render(int kind, int length, int rotate) {
    vorn_symbol *symbol = last;
    if (!symbol) return VORN_ERROR_MEMORY;
    if (length > kMaxInput + 4) length = kMaxInput + 4;
    int code;
    try {
        switch (kind) {
            case kSvg:
            case kEps:
                symbol->output_options |= VORN_BARCODE_MEMORY;
                std::strcpy(symbol->outfile, kind == kSvg ? "out.svg" : "out.eps");
                code = VornBarcode_Encode_and_Print(symbol, input, length, rotate);
                break;
            case kImage:
            case kPng:
                symbol->output_options |= VORN_OUT_BUFFER_INTERMEDIATE;
                code = VornBarcode_Encode_and_Buffer(symbol, input, length, rotate);
                break;
            case kMatrix: code = VornBarcode_Encode(symbol, input, length); break;
            default:
                std::strcpy(failure, "Error: this render kind needs the native module");
                return VORN_ERROR_INVALID_OPTION;
        }
    } catch (const std::bad_alloc &) {
        std::strcpy(failure, "Error: out of memory");
        code = VORN_ERROR_MEMORY;
    }
    return code;
}
__attribute__((export_name("result"))) int result(int field) {
    const vorn_symbol *s = last;
    if (field == rMessage) return reinterpret_cast<int>(failure[0] || !s ? failure : s->errtxt);
    if (!s) return 0;
    switch (field) {
        case rDocument: return reinterpret_cast<int>(s->rendered_text);
        case rBitmap: return reinterpret_cast<int>(s->bitmap);
        case rBitmapWidth: return s->bitmap_width;
        case rBitmapHeight: return s->bitmap_height;
        case rEncoded: return reinterpret_cast<int>(&s->encoded_data[0][0]);
        case rRowHeight: return reinterpret_cast<int>(s->row_height);
        case rRows: return s->rows;
        case rWidth: return s->width;
        case rHeight: return s->height;
        case rText: return reinterpret_cast<int>(s->text);
        default: return 0;
    }
}

__attribute__((export_name("capabilities"))) unsigned capabilities(int id) { return VornBarcode_Cap(id, 0xFFFF); }

__attribute__((export_name("version"))) int version() { return VornBarcode_Version(); }
}
