// Node.js module: createStream(data, symbology, height, ..., rotation, dot_size) -> result object.
#include <nan.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vorn.h"

namespace barsmith {

namespace {

// Number conversion: truncated toward zero; not a number or outside int range gives INT_MIN.
int to_int(v8::Local<v8::Value> value) {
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

// The result's property names, made once per isolate (each worker thread has its own) and kept for its
// lifetime, so that a call neither allocates nor looks them up.
enum result_key { kEncodedData, kBitmap, kWidth, kHeight, kMessage, kCode, kKeyCount };

v8::Local<v8::String> key(v8::Isolate *isolate, result_key k) {
    static const char *const kNames[kKeyCount] = {"encodedData", "bitmap", "width", "height", "message", "code"};
    struct cache {
        v8::Isolate *isolate = nullptr;
        v8::Eternal<v8::String> names[kKeyCount];
    };
    static thread_local cache keys;
    if (keys.isolate != isolate) {
        for (int i = 0; i < kKeyCount; ++i) {
            keys.names[i].Set(
                isolate,
                v8::String::NewFromUtf8(isolate, kNames[i], v8::NewStringType::kInternalized).ToLocalChecked());
        }
        keys.isolate = isolate;
    }
    return keys.names[k].Get(isolate);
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

v8::Local<v8::Object> createStreamHandle(v8::Isolate *isolate, vorn_symbol *symbol, const char *data,
                                         int rotate_angle) {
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
        Nan::Set(object, key(isolate, kEncodedData), encoded);
        Nan::Set(object, key(isolate, kBitmap), bitmap);
        Nan::Set(object, key(isolate, kWidth), Nan::New(symbol->bitmap_width));
        Nan::Set(object, key(isolate, kHeight), Nan::New(symbol->bitmap_height));
    }
    Nan::Set(object, key(isolate, kMessage), new_string(symbol->errtxt));
    Nan::Set(object, key(isolate, kCode), Nan::New(result));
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
        result = createStreamHandle(isolate, symbol, *data ? *data : "", rotate_angle);
    } catch (const std::bad_alloc &) {
        // The bitmap's element list can be large; an uncaught exception here would end the process.
        Nan::ThrowError("barsmith: out of memory");
    }
    VornBarcode_Delete(symbol);
    if (!result.IsEmpty()) info.GetReturnValue().Set(result);
}

NAN_MODULE_INIT(Init) {
    Nan::Set(target, new_string("createStream"),
             Nan::GetFunction(Nan::New<v8::FunctionTemplate>(createStream)).ToLocalChecked());
}

}  // namespace barsmith

NODE_MODULE(barsmith, barsmith::Init)
