// Renderers and the layout helpers they share.
#ifndef VORN_OUTPUT_H
#define VORN_OUTPUT_H

#include "vorn.h"

// Frees the record's vector description and sets `vector` to null.
void vector_free(vorn_symbol *symbol);

#endif
