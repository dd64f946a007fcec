// The library's entry points for the WebAssembly engine (src/wasm/engine.js): one render at a time, its
// settings written by the script into `settings`, its record kept until the next render so that the script
// reads the document, bitmap or matrix straight out of linear memory.
#include <cstring>
#include <new>

#include "vorn.h"

namespace {

// What a render produces; the numbers are shared with src/binding/options.js.
enum kind { kSvg = 0, kEps = 1, kImage = 2, kPng = 3, kMatrix = 4 };

// The pipeline refuses more than this many bytes; the script cuts longer input just past it.
constexpr int kMaxInput = 17400;

// Filled by the script before each render, the strings zero-terminated.
struct settings_block {
    unsigned char data[kMaxInput + 8];
    char fg[10], bg[10];
    unsigned char caption[128];
    char primary[128];
};

settings_block settings;
vorn_symbol *last = nullptr;
char failure[100];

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

__attribute__((export_name("settings"))) settings_block *settings_address() { return &settings; }

// Encodes and renders one symbol; returns the library's result code.
__attribute__((export_name("render"))) int render(int kind, int length, int symbology, int height, int whitespace,
                                                   int border, int output_options, float scale, int option_1,
                                                   int option_2, int option_3, int show_hrt, int input_mode, int eci,
                                                   int rotate, float dot_size) {
    if (last) VornBarcode_Delete(last);
    failure[0] = '\0';
    last = VornBarcode_Create();
    if (!last) {
        std::strcpy(failure, "Error: out of memory");
        return VORN_ERROR_MEMORY;
    }
    vorn_symbol *symbol = last;
    symbol->symbology = symbology;
    symbol->height = height;
    symbol->whitespace_width = whitespace;
    symbol->border_width = border;
    symbol->output_options = output_options;
    std::memcpy(symbol->fgcolour, settings.fg, sizeof(settings.fg));
    std::memcpy(symbol->bgcolour, settings.bg, sizeof(settings.bg));
    symbol->scale = scale;
    symbol->option_1 = option_1;
    symbol->option_2 = option_2;
    symbol->option_3 = option_3;
    symbol->show_hrt = show_hrt;
    std::memcpy(symbol->text, settings.caption, sizeof(settings.caption));
    symbol->input_mode = input_mode;
    symbol->eci = eci;
    std::memcpy(symbol->primary, settings.primary, sizeof(settings.primary));
    symbol->dot_size = dot_size;
    if (length > kMaxInput + 4) length = kMaxInput + 4;
    int code;
    try {
        switch (kind) {
            case kSvg:
            case kEps:
                symbol->output_options |= VORN_BARCODE_MEMORY;
                std::strcpy(symbol->outfile, kind == kSvg ? "out.svg" : "out.eps");
                code = VornBarcode_Encode_and_Print(symbol, settings.data, length, rotate);
                break;
            case kImage:
            case kPng:
                symbol->output_options |= VORN_OUT_BUFFER_INTERMEDIATE;
                code = VornBarcode_Encode_and_Buffer(symbol, settings.data, length, rotate);
                break;
            case kMatrix: code = VornBarcode_Encode(symbol, settings.data, length); break;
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
