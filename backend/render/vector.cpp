// Vector renderer: the module matrix as rectangles, hexagons, circles and strings.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/common.h"
#include "render/output.h"

namespace {

// The elements of a vector description live in blocks owned by the description, so that a drawing of
// many bars costs a few allocations, not one per element; freeing the description frees the blocks.
struct arena_block {
    arena_block *next;
    // used stays a multiple of 8 and never exceeds capacity, so the subtraction in vector_alloc
    // cannot wrap.
    size_t used, capacity;  // bytes of the data that follows the header
};

struct vector_storage {
    vorn_vector vector;  // first, so that the record's `vector` points at the storage too
    arena_block *blocks;
};
// Data starts directly behind the header, so the header's alignment decides that of the first
// element.
static_assert(alignof(arena_block) >= alignof(vorn_vector_string), "blocks keep the elements aligned");

// Valid just for a vector that plot_vector embedded in a vector_storage; with any other record the
// cast would read blocks from memory that is not there.
vector_storage *storage_of(vorn_vector *vector) { return reinterpret_cast<vector_storage *>(vector); }

// Memory for elements or a string, left as it is; null when no memory is left.
void *vector_alloc_raw(vorn_vector *vector, size_t size) {
    size = (size + 7) & ~size_t(7);
    arena_block *block = storage_of(vector)->blocks;
    if (!block || block->capacity - block->used < size) {
        const size_t capacity = std::max<size_t>(size, block ? 2 * block->capacity : 4096);
        auto *fresh = static_cast<arena_block *>(std::malloc(sizeof(arena_block) + capacity));
        if (!fresh) return nullptr;
        fresh->next = block;
        fresh->used = 0;
        fresh->capacity = capacity;
        storage_of(vector)->blocks = block = fresh;
    }
    void *p = reinterpret_cast<unsigned char *>(block + 1) + block->used;
    block->used += size;
    return p;
}

// Zeroed memory for one element or string.
void *vector_alloc(vorn_vector *vector, size_t size) {
    void *p = vector_alloc_raw(vector, size);
    if (p) std::memset(p, 0, size);
    return p;
}

// Appends to a singly linked list through its tail pointer; a failed allocation adds nothing.
template <typename T>
T *append(vorn_vector *vector, T **head, T **tail) {
    // Each list needs one tail that starts null and lives as long as nodes are added. A null tail
    // makes the node the new head, so a fresh tail on a filled list would drop the earlier nodes.
    auto *node = static_cast<T *>(vector_alloc(vector, sizeof(T)));
    if (!node) return nullptr;
    if (*tail) {
        (*tail)->next = node;
    } else {
        *head = node;
    }
    *tail = node;
    return node;
}

struct rect {
    float x, y, height, width;
    int colour;
};

// The rectangles of a drawing: one array of list nodes in the description's blocks, sized by a count made
// before they are drawn, so that it never grows; its nodes are linked once the rectangles are final.
struct rect_array {
    vorn_vector_rect *items = nullptr;
    size_t count = 0, capacity = 0;

    void reserve(vorn_vector *vector, size_t n) {
        items = n ? static_cast<vorn_vector_rect *>(vector_alloc_raw(vector, n * sizeof(vorn_vector_rect))) : nullptr;
        capacity = items ? n : 0;
    }
    // A rectangle past the count is dropped, as one whose allocation failed.
    void push_back(const rect &r) {
        if (count == capacity) return;
        vorn_vector_rect &node = items[count++];
        node.x = r.x, node.y = r.y, node.height = r.height, node.width = r.width, node.colour = r.colour;
    }
    size_t size() const { return count; }
    vorn_vector_rect &operator[](size_t i) { return items[i]; }
    vorn_vector_rect *begin() { return items; }
    vorn_vector_rect *end() { return items + count; }
    void resize(size_t n) { count = std::min(n, count); }
};

// 64 modules of a row from module 64 * `word` on, module k in bit k; bytes past the row read as 0.
uint64_t row_word(const unsigned char *row, int word) {
    const int byte = 8 * word;
    if (byte + 8 <= VORN_ROW_BYTES) return load_modules(row + byte);
    uint64_t bits = 0;
    for (int k = 0; byte + k < VORN_ROW_BYTES; k++) bits |= static_cast<uint64_t>(row[byte + k]) << (8 * k);
    return bits;
}

// The modules of word `word` of a row of `width` modules, those past the width cleared.
uint64_t row_modules(const unsigned char *row, int word, int width) {
    const uint64_t bits = row_word(row, word);
    const int left = width - 64 * word;
    return left >= 64 ? bits : bits & ((uint64_t{1} << left) - 1);
}

// How many runs of dark modules a row has: the modules that are dark after a light one (or the edge).
size_t count_dark_runs(const unsigned char *row, int width) {
    size_t runs = 0;
    uint64_t carry = 0;  // the last module of the word before
    for (int word = 0; 64 * word < width; word++) {
        const uint64_t bits = row_modules(row, word, width);
        runs += static_cast<size_t>(__builtin_popcountll(bits & ~((bits << 1) | carry)));
        carry = bits >> 63;
    }
    return runs;
}

// Calls emit(column, length) for each run of dark modules of a row, left to right, finding the edges a
// word at a time: a module differs from the one before where x ^ (x << 1) is set.
template <typename Emit>
void for_each_dark_run(const unsigned char *row, int width, Emit emit) {
    int start = -1;  // the column where the open run began, -1 outside a run
    for (int word = 0; 64 * word < width; word++) {
        const uint64_t bits = row_modules(row, word, width);
        uint64_t edges = bits ^ ((bits << 1) | (start >= 0 ? 1 : 0));
        while (edges) {
            const int column = 64 * word + __builtin_ctzll(edges);
            if (start < 0) {
                start = column;
            } else {
                emit(start, column - start);
                start = -1;
            }
            edges &= edges - 1;
        }
    }
    if (start >= 0) emit(start, width - start);
}

// Sizes in modules, before scaling. The band is the height kept below the symbol for text; the gap
// is added to the font size to place the baseline, so a negative gap lifts the text.
struct text_metrics {
    float font = 0.0f;        // F
    float small_font = 0.0f;  // F2
    float gap = 0.0f;         // G
    float band = 0.0f;        // T
};

bool is_codablock(int symbology) { return symbology == VORN_CODABLOCKF || symbology == VORN_HIBC_BLOCKF; }

// Returns 0 for a module that is not drawn, 1 to 8 for a coloured one and -1 for an ordinary set
// module. The row loop compares these values to find runs, so neighbours of different colours
// become separate rectangles.
int module_colour(const vorn_symbol *symbol, int row, int column) {
    if (symbol->symbology == VORN_ULTRA) {
        const int colour = symbol->encoded_data[row][column];
        return colour >= 1 && colour <= 8 ? colour : 0;
    }
    return module_is_set(symbol, row, column) ? -1 : 0;
}

text_metrics choose_metrics(const vorn_symbol *symbol, int kind, bool show_text) {
    text_metrics m;
    const bool small = symbol->output_options & VORN_SMALL_TEXT;
    if (kind == 0) {
        m.font = small ? 6.0f : 7.0f;
        m.gap = small ? 0.6f : 0.7f;
        m.band = show_text ? (small ? 8.1f : 9.45f) : 0.0f;
    } else {
        m.font = small ? 7.0f : 10.0f;
        m.small_font = small ? 6.0f : 7.0f;
        m.gap = small ? -1.25f : -2.0f;
        if (show_text) {
            m.band = small ? 5.95f : 8.2f;
        } else {
            // Without text these four kinds still need 5 modules below the symbol, because
            // plot_vector lengthens their guard bars by that much.
            m.band = kind == 6 || kind == 8 || kind == 12 || kind == 13 ? 5.0f : 0.0f;
        }
    }
    return m;
}

// Which rectangles of the last row are guard bars, counted from 0.
bool is_guard_bar(int kind, int index) {
    // The index counts bars, not modules. For kind 13, two start bars are followed by six digits
    // of two bars each (2 to 13), the centre pair 14 and 15, six more digits (16 to 27) and the
    // end pair 28 and 29. Kind 12 also lengthens the bars of its first and last digits.
    switch (kind) {
        case 12: return index <= 3 || index == 14 || index == 15 || (index >= 26 && index <= 29);
        case 13: return index <= 1 || index == 14 || index == 15 || index == 28 || index == 29;
        case 8: return index <= 1 || index == 10 || index == 11 || index == 20 || index == 21;
        case 6: return index <= 1 || (index >= 14 && index <= 16);
        default: return false;
    }
}

// The slot of a column (x, width, colour) in a table of 2^bits slots: the top bits of a multiplicative
// hash, since the low mantissa bits of whole-number coordinates are all zero.
size_t column_slot(const vorn_vector_rect &r, int bits) {
    uint32_t x, w;
    std::memcpy(&x, &r.x, sizeof x);
    std::memcpy(&w, &r.width, sizeof w);
    const uint64_t h = ((static_cast<uint64_t>(x) << 32) | w) ^ static_cast<uint64_t>(static_cast<uint32_t>(r.colour));
    return static_cast<size_t>(((h ^ (h >> 31)) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

bool same_column(const vorn_vector_rect &a, const vorn_vector_rect &b) {
    return a.x == b.x && a.width == b.width && a.colour == b.colour;
}

// Joins each rectangle onto the last one of its column (same x, width and colour) when that one ends
// exactly where it starts. Rows arrive top down, so one pass joins the bars that line up across rows.
// The columns live in an open-addressed table of 4-byte slots, each naming the column's kept rectangle
// (which keeps the column's x, width and colour), so that little is cleared per call.
void merge_by_columns(rect_array &rects) {
    int bits = 4;
    while ((size_t(1) << bits) < 2 * rects.size()) bits++;
    const size_t slots = size_t(1) << bits;
    std::vector<uint32_t> table(slots);     // 1 + the kept rectangle's index; 0 for an empty slot
    std::vector<float> ends(rects.size());  // for each kept rectangle, where its column's last piece ends
    size_t n = 0;
    for (size_t i = 0; i < rects.size(); i++) {
        const vorn_vector_rect r = rects[i];
        size_t slot = column_slot(r, bits);
        while (table[slot] && !same_column(rects[table[slot] - 1], r)) slot = (slot + 1) & (slots - 1);
        size_t column = table[slot];
        if (column && ends[column - 1] == r.y) {
            rects[column - 1].height += r.height;
        } else {
            column = n + 1;  // the kept rectangles move down as removed ones drop out
            table[slot] = static_cast<uint32_t>(column);
            rects[n++] = r;
        }
        ends[column - 1] = r.y + r.height;  // computed as the next row's start is
    }
    rects.resize(n);
}

// Where a row's bars lie in the rectangle array, and the top and height they all share.
struct row_span {
    size_t begin;  // the first bar; the next row's begin (or the array's end) ends it
    float y, height;
};

// The joins of merge_by_columns for rows of bars that each lie at their row's top and height, left to right
// (at x that are distinct), moving every bar down by `dy` (the quiet zone) as the joins need: a bar can
// only continue the bar at the same x in the row just above, when that row ends where this one starts, so
// each row is walked beside the row above. False, with nothing changed, unless the rows lie top down, each
// ending below its top and at or above the next row's top, and no bar follows the last row.
bool join_rows(rect_array &rects, const row_span *rows, int row_count, float dy) {
    constexpr size_t kMaxRow = VORN_MAX_WIDTH;  // bars in a row
    const auto top_of = [&](int r) { return dy != 0.0f ? rows[r].y + dy : rows[r].y; };
    for (int r = 0; r < row_count; r++) {
        const float top = top_of(r), end = top + rows[r].height;
        const size_t next = r + 1 < row_count ? rows[r + 1].begin : rects.size();
        if (!(end > top) || next - rows[r].begin > kMaxRow) return false;
        if (r + 1 < row_count && !(top_of(r + 1) > top && end <= top_of(r + 1))) return false;
    }
    uint32_t kept[2][kMaxRow];  // for the row above and this row, the rectangle each bar joined
    size_t above = 0, n = 0;    // bars in the row above; rectangles kept
    float above_end = 0.0f;
    for (int r = 0; r < row_count; r++) {
        const float top = top_of(r);
        const bool touching = r > 0 && above_end == top;
        const uint32_t *up = kept[(r & 1) ^ 1];
        uint32_t *here = kept[r & 1];
        const size_t end = r + 1 < row_count ? rows[r + 1].begin : rects.size();
        size_t j = 0, bars = 0;
        for (size_t i = rows[r].begin; i < end; i++) {
            vorn_vector_rect bar = rects[i];
            bar.y = top;
            if (touching) {
                while (j < above && rects[up[j]].x < bar.x) j++;
                if (j < above) {
                    vorn_vector_rect &column = rects[up[j]];
                    if (column.x == bar.x && column.width == bar.width && column.colour == bar.colour) {
                        column.height += bar.height;
                        here[bars++] = up[j];
                        continue;
                    }
                }
            }
            rects[n] = bar;
            here[bars++] = static_cast<uint32_t>(n++);
        }
        above = bars, above_end = top + rows[r].height;
    }
    rects.resize(n);
    return true;
}

void add_circle(vorn_vector *vector, vorn_vector_circle **tail, float x, float y, float diameter, int colour) {
    vorn_vector_circle *c = append(vector, &vector->circles, tail);
    if (!c) return;
    c->x = x, c->y = y, c->diameter = diameter, c->colour = colour;
}

void add_upcean_text(vorn_symbol *symbol, vorn_vector_string **last, int kind, float left, float baseline,
                     const text_metrics &m) {
    // Each buffer has room for seven characters and the terminator. vector_plot_add_string copies
    // the text, so these locals may go out of scope afterwards.
    unsigned char part1[8] = {}, part2[8] = {}, part3[8] = {}, part4[8] = {};
    output_upcean_split_text(kind, symbol->text, part1, part2, part3, part4);
    const float f = m.font, f2 = m.small_font;
    // Offsets are modules from the left edge of the main symbol. Parts with alignment 0 are placed
    // by their middle: in kind 13 the left digits cover modules 3 to 45 and the right ones 50 to
    // 92, which gives 24 and 71.
    switch (kind) {
        case 6:
            vector_plot_add_string(symbol, part1, 2, last, left - 5.0f, baseline, f2, 6.2f);
            vector_plot_add_string(symbol, part2, 0, last, left + 24.0f, baseline, f, 51.0f);
            vector_plot_add_string(symbol, part3, 1, last, left + 54.0f, baseline, f2, 6.2f);
            break;
        case 8:
            vector_plot_add_string(symbol, part1, 0, last, left + 17.0f, baseline, f, 34.0f);
            vector_plot_add_string(symbol, part2, 0, last, left + 50.0f, baseline, f, 34.0f);
            break;
        case 12:
            vector_plot_add_string(symbol, part1, 2, last, left - 5.0f, baseline, f2, 6.2f);
            vector_plot_add_string(symbol, part2, 0, last, left + 27.0f, baseline, f, 42.5f);
            vector_plot_add_string(symbol, part3, 0, last, left + 67.0f, baseline, f, 42.5f);
            vector_plot_add_string(symbol, part4, 1, last, left + 100.0f, baseline, f2, 6.2f);
            break;
        case 13:
            vector_plot_add_string(symbol, part1, 2, last, left - 5.0f, baseline, f, 8.5f);
            vector_plot_add_string(symbol, part2, 0, last, left + 24.0f, baseline, f, 51.0f);
            vector_plot_add_string(symbol, part3, 0, last, left + 71.0f, baseline, f, 51.0f);
            break;
        default: break;
    }
}

// Gives the middle of the add-on text: the main symbol's width plus about half the add-on's. With
// 95 modules and a two-digit add-on of 20, that is 95 + 10 = 105. The caller adds the gap and the
// left offset.
float addon_column(int kind, bool five_digits) {
    switch (kind) {
        case 6: return five_digits ? 75.0f : 61.0f;
        case 8: return five_digits ? 91.0f : 77.0f;
        default: return five_digits ? 119.0f : 105.0f;
    }
}

void scale_all(vorn_vector *vector, rect_array &rects, float factor) {
    vector->width *= factor;
    vector->height *= factor;
    for (vorn_vector_rect &r : rects) r.x *= factor, r.y *= factor, r.height *= factor, r.width *= factor;
    for (auto *h = vector->hexagons; h; h = h->next) h->x *= factor, h->y *= factor, h->diameter *= factor;
    for (auto *c = vector->circles; c; c = c->next) c->x *= factor, c->y *= factor, c->diameter *= factor;
    for (auto *s = vector->strings; s; s = s->next) {
        s->x *= factor, s->y *= factor, s->fsize *= factor, s->width *= factor;
    }
}

// Moves everything but the rectangles down by dy, making the drawing 2 dy taller.
void shift_down(vorn_vector *vector, float dy) {
    vector->height += 2.0f * dy;
    for (auto *h = vector->hexagons; h; h = h->next) h->y += dy;
    for (auto *c = vector->circles; c; c = c->next) c->y += dy;
    for (auto *s = vector->strings; s; s = s->next) s->y += dy;
}

// Turns a point clockwise, with y pointing down; w and h are the drawing's size before the turn.
// In a drawing 100 wide and 50 high, (10, 20) turned by 90 becomes (30, 10).
void rotate_point(float &x, float &y, int angle, float w, float h) {
    const float ox = x, oy = y;
    switch (angle) {
        case 90: x = h - oy, y = ox; break;
        case 180: x = w - ox, y = h - oy; break;
        case 270: x = oy, y = w - ox; break;
        default: break;
    }
}

void rotate_all(vorn_vector *vector, rect_array &rects, int angle) {
    if (angle != 90 && angle != 180 && angle != 270) return;
    const float w = vector->width, h = vector->height;
    for (vorn_vector_rect &r : rects) {
        const vorn_vector_rect o = r;
        switch (angle) {
            case 90: r.x = h - o.y - o.height, r.y = o.x, r.height = o.width, r.width = o.height; break;
            case 180: r.x = w - o.x - o.width, r.y = h - o.y - o.height; break;
            default: r.x = o.y, r.y = w - o.x - o.width, r.height = o.width, r.width = o.height; break;
        }
    }
    for (auto *x = vector->hexagons; x; x = x->next) rotate_point(x->x, x->y, angle, w, h), x->rotation = angle;
    for (auto *s = vector->strings; s; s = s->next) rotate_point(s->x, s->y, angle, w, h), s->rotation = angle;
    for (auto *c = vector->circles; c; c = c->next) rotate_point(c->x, c->y, angle, w, h);
    if (angle != 180) {
        vector->width = h;
        vector->height = w;
    }
}

// Links the array's nodes into the description's list of rectangles.
void link_rectangles(vorn_vector *vector, rect_array &rects) {
    const size_t n = rects.size();
    for (size_t i = 0; i + 1 < n; i++) rects[i].next = &rects[i + 1];
    if (n) rects[n - 1].next = nullptr;
    vector->rectangles = n ? rects.begin() : nullptr;
}

// Room for every rectangle of the drawing: the boundary bars and box sides, and unless the modules are
// drawn otherwise a run of modules each, or a module each in Ultracode's colours.
size_t rectangle_bound(const vorn_symbol *symbol, bool no_bars) {
    size_t n = static_cast<size_t>(std::max(symbol->rows, 0)) + 4;
    for (int r = 0; r < symbol->rows && !no_bars; r++) {
        n += symbol->symbology == VORN_ULTRA ? static_cast<size_t>(symbol->width)
                                             : count_dark_runs(symbol->encoded_data[r], symbol->width);
    }
    return n;
}

}  // namespace

void vector_plot_add_string(vorn_symbol *symbol, const unsigned char *text, int align, vorn_vector_string **last_string,
                            float x, float y, float fsize, float width) {
    if (!symbol->vector) return;
    const size_t length = std::strlen(reinterpret_cast<const char *>(text));
    // The text is copied into the arena, so the caller's buffer need not outlive the call. Both
    // allocations come before linking, so a failure leaves the list untouched and any copy is
    // released with its block.
    auto *copy = static_cast<unsigned char *>(vector_alloc(symbol->vector, length + 1));
    if (!copy) return;
    auto *string = static_cast<vorn_vector_string *>(vector_alloc(symbol->vector, sizeof(vorn_vector_string)));
    if (!string) return;
    std::memcpy(copy, text, length + 1);
    string->x = x, string->y = y, string->fsize = fsize, string->width = width;
    string->length = static_cast<int>(length);
    string->rotation = 0;
    string->halign = align;
    string->text = copy;
    if (*last_string) {
        (*last_string)->next = string;
    } else {
        // A null last_string means the list is empty; one variable must therefore be passed
        // through all the calls that build a drawing.
        symbol->vector->strings = string;
    }
    *last_string = string;
}

int plot_vector(vorn_symbol *symbol, int rotate_angle, int file_type) {
    vector_free(symbol);
    const int error = output_check_colour_options(symbol);
    if (error) return error;
    auto *storage = static_cast<vector_storage *>(std::calloc(1, sizeof(vector_storage)));
    if (!storage) return VORN_ERROR_MEMORY;
    vorn_vector *vector = &storage->vector;
    symbol->vector = vector;

    const float large_bar = output_large_bar_height(symbol);
    int xo, yo, ro, bo;
    output_set_whitespace_offsets(symbol, &xo, &yo, &ro, &bo);
    int kind = 0, main_width = symbol->width, comp_offset = 0, addon_gap = 0;
    unsigned char addon[6] = {};
    if (is_extendable(symbol->symbology)) {
        kind = output_process_upcean(symbol, &main_width, &comp_offset, addon, &addon_gap);
    }
    // MaxiCode has a fixed size and prints no text, so it keeps no text band either (its bottom
    // boundary bar and box sides reach the drawing's bottom).
    const bool maxicode = symbol->symbology == VORN_MAXICODE;
    const bool show_text = symbol->show_hrt && symbol->text[0] && !maxicode;
    const text_metrics m = choose_metrics(symbol, kind, show_text);
    const bool bound = symbol->border_width > 0 && (symbol->output_options & (VORN_BARCODE_BIND | VORN_BARCODE_BOX));
    float baseline = symbol->height + m.font + m.gap;
    if (bound) baseline += 2.0f * symbol->border_width;

    const bool dotty = !maxicode && (symbol->output_options & VORN_BARCODE_DOTTY);
    float dot_offset = 0.0f, extra = 0.0f;
    if (dotty) {
        if (symbol->dot_size < 1.0f) {
            dot_offset = (1.0f - symbol->dot_size) / 2.0f;
        } else {
            dot_offset = 0.05f;
            extra = symbol->dot_size - 1.0f + 0.1f;
        }
    }
    vector->width = symbol->width + extra + xo + ro;
    vector->height = symbol->height + m.band + extra + yo + bo;

    rect_array rects;
    rects.reserve(vector, rectangle_bound(symbol, maxicode || dotty));
    row_span spans[VORN_MAX_ROWS];
    size_t bars_end = 0;  // where the bars of the rows end
    // Rows of bars that lie at their rows' tops and heights, at exact and so distinct x, can be joined
    // row by row (so long as no boundary bar follows them).
    const bool plain_rows = !maxicode && !dotty && kind == 0 && symbol->rows <= VORN_MAX_ROWS &&
                            std::abs(static_cast<long long>(xo)) + symbol->width < (1LL << 24);
    vorn_vector_string *last_string = nullptr;
    vorn_vector_circle *last_circle = nullptr;

    if (maxicode) {
        vector->width = 37.0f + xo + ro;
        vector->height = 36.0f + yo + bo;
        static constexpr float kRings[6] = {10.85f, 8.97f, 7.1f, 5.22f, 3.31f, 1.43f};
        for (int i = 0; i < 6; i++) add_circle(vector, &last_circle, xo + 17.88f, yo + 17.8f, kRings[i], i & 1);
        vorn_vector_hexagon *last_hexagon = nullptr;
        for (int r = 0; r < symbol->rows; r++) {
            for (int c = 0; c < symbol->width; c++) {
                if (!module_is_set(symbol, r, c)) continue;
                vorn_vector_hexagon *hex = append(vector, &vector->hexagons, &last_hexagon);
                if (!hex) continue;
                hex->x = 1.23f * c + 0.615f + ((r & 1) ? 0.615f : 0.0f) + xo;
                hex->y = 1.067f * r + 0.715f + yo;
                hex->diameter = symbol->dot_size * 1.25f;
            }
        }
    } else if (dotty) {
        const float half = symbol->dot_size / 2.0f;
        for (int r = 0; r < symbol->rows; r++) {
            for (int c = 0; c < symbol->width; c++) {
                if (!module_is_set(symbol, r, c)) continue;
                add_circle(vector, &last_circle, c + half + dot_offset + xo, r + half + dot_offset + yo,
                           symbol->dot_size, 0);
            }
        }
    } else {
        float y = static_cast<float>(yo);
        const int last = symbol->rows - 1;
        for (int r = 0; r < symbol->rows; r++) {
            const float row_h = symbol->row_height[r] ? static_cast<float>(symbol->row_height[r]) : large_bar;
            bool in_addon = false;
            size_t first_in_row = rects.size();
            if (r < VORN_MAX_ROWS) spans[r] = {first_in_row, y, row_h};
            const auto add_bar = [&](int c, int run, int colour) {
                rect bar{static_cast<float>(c + xo), y, row_h, static_cast<float>(run), colour};
                if (kind && r == last && c > main_width) in_addon = true;
                if (in_addon) {
                    float addon_base = y + m.font - m.font / 4.0f;
                    if (addon_base < 0.0f) addon_base = 0.0f;
                    bar.y = addon_base - m.gap;
                    bar.height = m.gap + row_h - (addon_base - y);
                    if (kind != 12 && kind != 6) bar.height += 5.0f;
                    if (bar.height < 0.5f) bar.height = 0.5f;
                }
                rects.push_back(bar);
            };
            if (symbol->symbology != VORN_ULTRA && !(kind && r == last)) {  // bars at the row's top and height
                for_each_dark_run(symbol->encoded_data[r], symbol->width, [&](int c, int run) {
                    rects.push_back({static_cast<float>(c + xo), y, row_h, static_cast<float>(run), -1});
                });
            } else if (symbol->symbology != VORN_ULTRA) {
                for_each_dark_run(symbol->encoded_data[r], symbol->width, [&](int c, int run) { add_bar(c, run, -1); });
            } else {
                for (int c = 0; c < symbol->width;) {
                    const int colour = module_colour(symbol, r, c);
                    int run = 1;
                    while (c + run < symbol->width && module_colour(symbol, r, c + run) == colour) run++;
                    if (colour != 0) add_bar(c, run, colour);
                    c += run;
                }
            }
            if (r == last) {
                for (size_t i = first_in_row; i < rects.size(); i++) {
                    if (is_guard_bar(kind, static_cast<int>(i - first_in_row))) rects[i].height += 5.0f;
                }
                if (show_text && addon[0] && kind) {
                    float addon_base = y + m.font - m.font / 4.0f;
                    if (addon_base < 0.0f) addon_base = 0.0f;
                    const bool five = std::strlen(reinterpret_cast<const char *>(addon)) > 2;
                    vector_plot_add_string(symbol, addon, 0, &last_string,
                                           addon_column(kind, five) + addon_gap + xo + comp_offset, addon_base, m.font,
                                           five ? 42.5f : 17.0f);
                }
            }
            y += row_h;
        }
        bars_end = rects.size();
    }

    if (show_text) {
        if (kind == 6 || kind == 8 || kind == 12 || kind == 13) {
            add_upcean_text(symbol, &last_string, kind, static_cast<float>(xo + comp_offset), baseline, m);
        } else {
            vector_plot_add_string(symbol, symbol->text, 0, &last_string, main_width / 2.0f + xo, baseline, m.font,
                                   static_cast<float>(symbol->width));
        }
    }

    if ((symbol->output_options & VORN_BARCODE_BIND) && symbol->rows > 1 && is_stackable(symbol->symbology)) {
        const float t = symbol->option_3 >= 1 && symbol->option_3 <= 4 ? static_cast<float>(symbol->option_3) : 1.0f;
        for (int k = 1; k < symbol->rows; k++) {
            const float h = symbol->row_height[k - 1] ? static_cast<float>(symbol->row_height[k - 1]) : large_bar;
            const float sy = k * h + yo - t / 2.0f;
            if (is_codablock(symbol->symbology)) {
                rects.push_back({xo + 11.0f, sy, t, symbol->width - 24.0f, -1});
            } else {
                rects.push_back({static_cast<float>(xo), sy, t, static_cast<float>(symbol->width), -1});
            }
        }
    }

    if (bound) {
        const float b = static_cast<float>(symbol->border_width);
        const float w = vector->width, h = vector->height;
        const bool box = symbol->output_options & VORN_BARCODE_BOX;
        if (is_codablock(symbol->symbology) && !box) {
            rects.push_back({static_cast<float>(xo), 0.0f, b, w - 2.0f * xo, -1});
            rects.push_back({static_cast<float>(xo), h - b - m.band, b, w - 2.0f * xo, -1});
        } else {
            rects.push_back({0.0f, 0.0f, b, w, -1});
            rects.push_back({0.0f, h - b - m.band, b, w, -1});
        }
        if (box) {
            rects.push_back({0.0f, 0.0f, h - m.band, b, -1});
            rects.push_back({w - b, 0.0f, h - m.band, b, -1});
        }
    }

    // The quiet zone above and below lies around the whole drawing.
    const int quiet = output_whitespace_height(symbol);
    const bool rows_alone = plain_rows && symbol->rows > 0 && bars_end == rects.size();
    if (!(rows_alone && join_rows(rects, spans, symbol->rows, static_cast<float>(quiet)))) {
        if (quiet)
            for (vorn_vector_rect &r : rects) r.y += static_cast<float>(quiet);
        merge_by_columns(rects);
    }
    if (quiet) shift_down(vector, static_cast<float>(quiet));

    const float factor = file_type == OUT_EMF_FILE && maxicode ? 40.0f * symbol->scale : 2.0f * symbol->scale;
    scale_all(vector, rects, factor);

    if (file_type == OUT_EMF_FILE) {
        // The metafile keeps the drawing's own coordinates and rotates with a world transform.
        link_rectangles(vector, rects);
        return emf_plot(symbol, rotate_angle);
    }

    rotate_all(vector, rects, rotate_angle);
    link_rectangles(vector, rects);

    switch (file_type) {
        case OUT_SVG_FILE: return svg_plot(symbol);
        case OUT_EPS_FILE: return ps_plot(symbol);
        default: return 0;
    }
}

// Frees nodes and string copies together with their blocks, so pointers into the drawing end here.
// Calling it without a drawing, or twice, does nothing, as the pointer is reset to null.
void vector_free(vorn_symbol *symbol) {
    vorn_vector *vector = symbol->vector;
    if (!vector) return;
    vector_storage *storage = storage_of(vector);
    for (arena_block *block = storage->blocks; block;) {
        // Read before the free, since the link lives in the block itself.
        arena_block *next = block->next;
        std::free(block);
        block = next;
    }
    std::free(storage);
    symbol->vector = nullptr;
}
