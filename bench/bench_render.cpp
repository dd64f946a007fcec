// Cost of the renderers on large matrices (bitmaps at whole and resampled scales, rotation, SVG and EPS), and
// of whole calls as the named API makes them, from a new record to its document in memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/common.h"
#include "render/output.h"
#include "vorn.h"

namespace {

// A 177 x 177 pseudo-random matrix, the size of the largest QR Code.
vorn_symbol *matrix_symbol() {
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_QRCODE;
    // Each row is given a height of 1 in the loop below, so the 177 rows add up to the total
    // height set here.
    symbol->rows = symbol->width = symbol->height = 177;
    // A fixed seed gives the same matrix on every run, so timings of different builds can be
    // compared.
    unsigned state = 12345;
    for (int r = 0; r < 177; r++) {
        symbol->row_height[r] = 1;
        for (int c = 0; c < 177; c++) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The first step gives
            // 3554416254, whose upper half is 54236; that is even, so module (0, 0) stays light.
            state = state * 1103515245u + 12345u;
            // Bit 16 is tested because the low bits of such a generator repeat after very few
            // steps: bit 0 would simply alternate.
            if ((state >> 16) & 1) set_module(symbol, r, c);
        }
    }
    symbol->show_hrt = 0;
    return symbol;
}

// The matrix is built before the loop and so is not timed; the iterations all draw the same
// record, with no encoding between them.
void BM_RasterMatrix(benchmark::State &state, float scale, int rotation) {
    vorn_symbol *symbol = matrix_symbol();
    symbol->scale = scale;
    for (auto _ : state) benchmark::DoNotOptimize(plot_raster(symbol, rotation, OUT_BUFFER));
    VornBarcode_Delete(symbol);
}
BENCHMARK_CAPTURE(BM_RasterMatrix, scale2, 2.0f, 0);
BENCHMARK_CAPTURE(BM_RasterMatrix, scale2_rot90, 2.0f, 90);
BENCHMARK_CAPTURE(BM_RasterMatrix, scale1_25_resampled, 1.25f, 0);

// Every iteration writes the same path again, so the time includes creating and writing the file
// as well as drawing.
void BM_RasterFile(benchmark::State &state, int file_type, const char *name) {
    vorn_symbol *symbol = matrix_symbol();
    symbol->scale = 2.0f;
    std::snprintf(symbol->outfile, sizeof(symbol->outfile), "/tmp/vorn_bench_%s", name);
    for (auto _ : state) benchmark::DoNotOptimize(plot_raster(symbol, 0, file_type));
    // The path is stored in the record, so the file has to be removed before the record is
    // deleted.
    std::remove(symbol->outfile);
    VornBarcode_Delete(symbol);
}
BENCHMARK_CAPTURE(BM_RasterFile, bmp, OUT_BMP_FILE, "out.bmp");
BENCHMARK_CAPTURE(BM_RasterFile, gif, OUT_GIF_FILE, "out.gif");
BENCHMARK_CAPTURE(BM_RasterFile, pcx, OUT_PCX_FILE, "out.pcx");
BENCHMARK_CAPTURE(BM_RasterFile, tif, OUT_TIF_FILE, "out.tif");

void BM_VectorMatrix(benchmark::State &state, int file_type) {
    vorn_symbol *symbol = matrix_symbol();
    symbol->output_options = VORN_BARCODE_MEMORY;
    for (auto _ : state) benchmark::DoNotOptimize(plot_vector(symbol, 0, file_type));
    VornBarcode_Delete(symbol);
}
BENCHMARK_CAPTURE(BM_VectorMatrix, description, OUT_BUFFER);
BENCHMARK_CAPTURE(BM_VectorMatrix, svg_memory, OUT_SVG_FILE);
BENCHMARK_CAPTURE(BM_VectorMatrix, eps_memory, OUT_EPS_FILE);

void BM_EmfFile(benchmark::State &state) {
    vorn_symbol *symbol = matrix_symbol();
    std::snprintf(symbol->outfile, sizeof(symbol->outfile), "/tmp/vorn_bench_out.emf");
    for (auto _ : state) benchmark::DoNotOptimize(plot_vector(symbol, 0, OUT_EMF_FILE));
    std::remove(symbol->outfile);
    VornBarcode_Delete(symbol);
}
BENCHMARK(BM_EmfFile);

// A whole call as the named API makes it: create, encode and write the document to memory, delete.
void BM_SymbolDocument(benchmark::State &state, int symbology, const char *data, int options) {
    // The record is created and deleted inside the loop, so both are timed and no state passes
    // from one iteration to the next.
    for (auto _ : state) {
        vorn_symbol *symbol = VornBarcode_Create();
        symbol->symbology = symbology;
        symbol->output_options = VORN_BARCODE_MEMORY | options;
        symbol->whitespace_width = symbol->whitespace_height = 2;
        // Level 1 is L, the lowest error correction; other symbologies keep the default of a new
        // record.
        if (symbology == VORN_QRCODE) symbol->option_1 = 1;
        // With the memory option set, the name serves to choose SVG by its extension.
        std::strcpy(symbol->outfile, "out.svg");
        benchmark::DoNotOptimize(VornBarcode_Encode_and_Print(symbol, reinterpret_cast<const unsigned char *>(data),
                                                              static_cast<int>(std::strlen(data)), 0));
        VornBarcode_Delete(symbol);
    }
}
// The same 47 characters as the url-L case of bench_qr.cpp, which times the encoder alone.
constexpr const char *kUrl = "https://example.com/products/item?id=1234567890";
BENCHMARK_CAPTURE(BM_SymbolDocument, pdf417_paths, VORN_PDF417, "barsmith-0123456789 PDF417 text", VORN_SVG_PATHS);
// Same data as the case above without the paths option, so the difference between the two is the
// cost of the SVG style.
BENCHMARK_CAPTURE(BM_SymbolDocument, pdf417_rects, VORN_PDF417, "barsmith-0123456789 PDF417 text", 0);
BENCHMARK_CAPTURE(BM_SymbolDocument, code128_paths, VORN_CODE128, "barsmith-0123456789", VORN_SVG_PATHS);
BENCHMARK_CAPTURE(BM_SymbolDocument, ean13_paths, VORN_EANX, "501234567890", VORN_SVG_PATHS);
BENCHMARK_CAPTURE(BM_SymbolDocument, qr_url_paths, VORN_QRCODE, kUrl, VORN_SVG_PATHS);
BENCHMARK_CAPTURE(BM_SymbolDocument, datamatrix_paths, VORN_DATAMATRIX, "barsmith-0123456789", VORN_SVG_PATHS);

}  // namespace
