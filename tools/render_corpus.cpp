// Prints the render corpus as lines "case length fnv1a-64": the manifest that the corpus test compares
// against. Build against the library and regenerate after a deliberate change to the documents:
//   g++ -std=c++17 -O2 -Ibackend tools/render_corpus.cpp $(find backend -name '*.cpp' -not -path '*/tests/*') \
//       -o /tmp/render_corpus && /tmp/render_corpus > backend/tests/data/render_corpus.txt
#include "../backend/tests/render_corpus.h"

#include <cinttypes>
#include <cstdio>

int main() {
    corpus::for_each_case([](const std::string &name, const std::string &doc) {
        std::printf("%s %zu %016" PRIx64 "\n", name.c_str(), doc.size(), corpus::fnv1a(doc));
    });
    return 0;
}
