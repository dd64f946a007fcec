// Vector renderer: the module matrix as rectangles, hexagons, circles and strings.
#include <cstdlib>

#include "output.h"

namespace {

// Releases a symbol's vector drawing list by list, then clears the symbol's pointer so that a
// second call returns at once.
template <typename T>
void free_list(T *node) {
    while (node) {
        T *next = node->next;
        std::free(node);
        node = next;
    }
}

}  // namespace

void vector_free(vorn_symbol *symbol) {
    vorn_vector *vector = symbol->vector;
    if (!vector) return;
    free_list(vector->rectangles);
    free_list(vector->hexagons);
    // The texts go first, because free_list releases only the nodes and would lose these pointers.
    for (vorn_vector_string *s = vector->strings; s; s = s->next) std::free(s->text);
    free_list(vector->strings);
    free_list(vector->circles);
    std::free(vector);
    symbol->vector = nullptr;
}
