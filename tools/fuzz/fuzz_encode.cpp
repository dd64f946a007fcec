// The encode pipeline over every symbology number, accepted, obsolete or out of range: escapes, UTF-8 and
// ECI handling, GS1 checks, the HIBC wrapper and the dispatch. Each encode is repeated in a second record and
// must give the same symbol (no state kept between calls, nothing read that was not written).
#include "harness.h"

namespace {

// Header byte 0 picks a number from -8 to 247: 0 to 247 stand for themselves, and since any other byte picks
// by index, the numbers -8 to -1 come last so that bytes 248 to 255 reach them.
const std::vector<int> &numbers() {
    static const std::vector<int> n = [] {
        std::vector<int> v;
        for (int i = 0; i < 248; ++i) v.push_back(i);
        for (int i = -8; i < 0; ++i) v.push_back(i);
        return v;
    }();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::run_family(numbers().data(), numbers().size(), data, size, true);
}
