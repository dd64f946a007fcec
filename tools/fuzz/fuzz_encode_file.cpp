// VornBarcode_Encode_File and its wrappers: the data after the family header are written to a file, which is
// then read by path or as standard input; missing files, directories and empty files take the failure paths.
//
// Header byte 12: source (bits 0-2: file, standard input, missing file, directory, empty file, null path),
// call (bits 3-4: encode only, and print, and buffer, and vector).
#include "harness.h"

namespace {

const std::string &data_path() {
    static const std::string path = fuzz::scratch_dir() + "/input";
    return path;
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    fuzz::require(f != nullptr, "input file created");
    fuzz::require(std::fwrite(data, 1, size, f) == size, "input file written");
    std::fclose(f);
}

// The buffer wrapper paints whatever image the options ask for. One too big to paint in good time but not
// refused is left out, as the other targets leave it out: the data file is encoded once in the second record
// to learn the image size.
bool raster_in_reach(const uint8_t *header, fuzz::reader fields) {
    const std::vector<int> &numbers = fuzz::all_encoders();
    vorn_symbol *t = fuzz::fresh_symbol(1);
    const fuzz::settings set = fuzz::apply_header(t, header, numbers.data(), numbers.size());
    fuzz::take_fields(t, set, fields);
    const bool in_reach = VornBarcode_Encode_File(t, data_path().c_str()) >= VORN_ERROR || fuzz::raster_worth_trying(t);
    fuzz::release(t);
    return in_reach;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silence_stdout();
    std::atexit([] { unlink(data_path().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::head<fuzz::kHeader + 1> h(data, size);
    const std::vector<int> &numbers = fuzz::all_encoders();
    vorn_symbol *s = fuzz::fresh_symbol();
    const fuzz::settings set = fuzz::apply_header(s, h.b, numbers.data(), numbers.size());
    uint8_t how = h.b[fuzz::kHeader];
    const fuzz::reader fields{data + h.used, size - h.used};
    fuzz::reader in = fields;
    fuzz::take_fields(s, set, in);

    std::string path;
    const char *name = nullptr;
    switch (how & 7) {
        case 1:  // standard input, from the data file
            write_file(data_path(), in.data, in.size);
            fuzz::require(std::freopen(data_path().c_str(), "rb", stdin) != nullptr, "standard input reopened");
            name = "-";
            break;
        case 2: path = fuzz::scratch_dir() + "/missing"; break;
        case 3: path = fuzz::scratch_dir(); break;
        case 4:
            write_file(data_path(), in.data, 0);
            path = data_path();
            break;
        case 5: break;
        default:
            write_file(data_path(), in.data, in.size);
            path = data_path();
            break;
    }
    if (!path.empty()) name = path.c_str();
    const bool from_data_file = (how & 7) < 2 || (how & 7) > 5;
    if (((how >> 3) & 3) == 2 && from_data_file && !raster_in_reach(h.b, fields)) how &= ~0x18;

    // Files go to the scratch directory, never the working directory.
    const std::string out = fuzz::scratch_dir() + "/out.svg";
    std::strcpy(s->outfile, out.c_str());
    s->output_options |= VORN_BARCODE_MEMORY;
    int result;
    switch ((how >> 3) & 3) {
        case 1: result = VornBarcode_Encode_File_and_Print(s, name, set.rotation); break;
        case 2: result = VornBarcode_Encode_File_and_Buffer(s, name, set.rotation); break;
        case 3: result = VornBarcode_Encode_File_and_Buffer_Vector(s, name, set.rotation); break;
        default: result = VornBarcode_Encode_File(s, name); break;
    }
    fuzz::check_result(s, result);
    if ((how & 7) == 5) fuzz::require(result == VORN_ERROR_INVALID_DATA, "null path refused");
    if ((how & 7) >= 2 && (how & 7) <= 4) fuzz::require(result >= VORN_ERROR, "unreadable input refused");
    if (result >= VORN_ERROR) return fuzz::release(s);
    fuzz::check_record(s, result);
    fuzz::render(s, set.outputs, set.rotation);
    return fuzz::release(s);
}
