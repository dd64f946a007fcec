// MaxiCode (ISO/IEC 16023): the primary message (structured carrier message in modes 2 and 3), the
// secondary message in code sets A to E with shifts, latches and numeric shifts, two Reed-Solomon
// blocks interleaved, and the fixed 33 x 30 module sequence around the bull's-eye.
#include "matrix/maxicode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Code sets

constexpr int kShared = 0, kSetA = 1, kSetB = 2, kSetC = 3, kSetD = 4, kSetE = 5;

// Codeword values with a meaning of their own.
constexpr unsigned char kEci = 27;
constexpr unsigned char kNumericShift = 31;
// The secondary encoder pads only in set A or B, where 33 holds no character. In C, D and E the
// same value is a real byte (0xDC, 0xFC and 0x1D), so padding there would read as data.
constexpr unsigned char kPad = 33;
// Valid from set B only: in set A, 56 and 57 are the digits 8 and 9. The two or three set A
// characters that follow return to B without a latch.
constexpr unsigned char kTwoShiftA = 56;
constexpr unsigned char kThreeShiftA = 57;
// C, D and E leave 58 free, but in set A it is the colon, so this latch may be sent only while one
// of those three is current.
constexpr unsigned char kLatchAFromCde = 58;
constexpr unsigned char kShiftAB = 59;  // in set A: Shift B; in set B: Shift A
constexpr unsigned char kShiftC = 60;   // 61 Shift D, 62 Shift E; the set's own value locks it in
constexpr unsigned char kLatchAB = 63;  // in set A: Latch B; in set B: Latch A; in C, D and E: Latch B

// The byte at each value 0 to 63 of each code set; -1 for values that are no character (27 ECI and
// 31 NS in every set, Pad, shifts and latches).
struct code_set_bytes {
    // First index is the set number minus one, so row 0 is set A. The type is short because it
    // must hold both -1 and bytes up to 0xFF.
    short byte[5][64];
};

// Fills the five tables from runs of consecutive bytes plus a few irregular lists. Between them
// the sets hold each of the 256 byte values at least once, so assign_sets needs no error path for
// a byte that cannot be encoded.
constexpr code_set_bytes make_code_sets() {
    code_set_bytes t{};
    for (auto &set : t.byte) {
        // Zero cannot mark an empty slot, since it is a real byte: NUL at value 0 of set E.
        for (short &b : set) b = -1;
    }
    short *a = t.byte[0], *b = t.byte[1], *c = t.byte[2], *d = t.byte[3], *e = t.byte[4];
    a[0] = 13;
    for (int i = 0; i < 26; ++i) {
        a[1 + i] = static_cast<short>('A' + i);
        b[1 + i] = static_cast<short>('a' + i);
    }
    const char a_punct[] = " \0\"#$%&'()*+,-./";  // values 32 to 47, 33 being Pad
    for (int i = 0; i < 16; ++i) {
        // Index 1 of the string is only a filler for Pad. Storing it would place NUL in set A as
        // well, and make_byte_sets would then treat NUL as a shared byte.
        if (i != 1) a[32 + i] = static_cast<short>(static_cast<unsigned char>(a_punct[i]));
    }
    for (int i = 0; i < 10; ++i) a[48 + i] = static_cast<short>('0' + i);
    a[58] = ':';
    b[0] = '`';
    // The order matters beyond this table: space lands on 47 and comma, full stop, slash and colon
    // on 48 to 51, the numbers assign_sets writes out by hand for set B.
    const char b_punct[] = "{\0}~\x7f;<=>?[\\]^_ ,./:@!|";  // values 32 to 54, 33 being Pad
    for (int i = 0; i < 23; ++i) {
        if (i != 1) b[32 + i] = static_cast<short>(static_cast<unsigned char>(b_punct[i]));
    }
    // Set E is left out because its value 30 is ESC; it holds FS, GS and RS at 32 to 34 instead.
    for (short *set : {a, b, c, d}) {
        set[28] = 0x1C;
        set[29] = 0x1D;
        set[30] = 0x1E;
    }
    // The runs stop at 26 because 27 is ECI, and C and D resume at 32. So 0xDA is value 26 of set
    // C and 0xDB is value 32.
    for (int i = 0; i < 27; ++i) {
        c[i] = static_cast<short>(0xC0 + i);
        d[i] = static_cast<short>(0xE0 + i);
        e[i] = static_cast<short>(i);
    }
    for (int i = 0; i < 5; ++i) {
        c[32 + i] = static_cast<short>(0xDB + i);
        d[32 + i] = static_cast<short>(0xFB + i);
    }
    const unsigned char c_latin[] = {0xAA, 0xAC, 0xB1, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE};
    for (int i = 0; i < 11; ++i) c[37 + i] = c_latin[i];
    // The range 0x80 to 0x9F is split over three sets: 0x80 to 0x89 here, 0x8A to 0x94 in D, and
    // 0x95 to 0x9F in E, where 0x9F sits apart at value 36.
    for (int i = 0; i < 10; ++i) c[48 + i] = static_cast<short>(0x80 + i);
    const unsigned char d_latin[] = {0xA1, 0xA8, 0xAB, 0xAF, 0xB0, 0xB4, 0xB7, 0xB8, 0xBB, 0xBF};
    for (int i = 0; i < 10; ++i) d[37 + i] = d_latin[i];
    for (int i = 0; i < 11; ++i) d[47 + i] = static_cast<short>(0x8A + i);
    e[30] = 0x1B;
    e[32] = 0x1C;
    e[33] = 0x1D;
    e[34] = 0x1E;
    e[35] = 0x1F;
    const unsigned char e_latin[] = {0x9F, 0xA0, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA9, 0xAD, 0xAE, 0xB6};
    for (int i = 0; i < 12; ++i) e[36 + i] = e_latin[i];
    for (int i = 0; i < 10; ++i) e[48 + i] = static_cast<short>(0x95 + i);
    // Space is in all five sets, at 32 in A, 47 in B and 59 here, so a single space need not force
    // a change of set.
    for (short *set : {c, d, e}) set[59] = ' ';
    return t;
}
constexpr code_set_bytes kCodeSetBytes = make_code_sets();

// maxiCodeSet / maxiSymbolChar: each byte's set (0 for the bytes held by several sets) and its
// value there (in set A for the shared bytes).
struct byte_sets {
    unsigned char set[256];
    unsigned char value[256];
};

// Inverts the code set tables. A byte found in more than one set is marked kShared, which leaves
// the choice to assign_sets, where the neighbouring bytes are known.
constexpr byte_sets make_byte_sets() {
    byte_sets t{};
    unsigned char count[256] = {};
    // Running from E down to A lets set A write last, so a shared byte keeps its set A value. CR
    // is first stored as 13 from set E, then overwritten with 0 from set A.
    for (int s = 4; s >= 0; --s) {
        for (int v = 0; v < 64; ++v) {
            const int b = kCodeSetBytes.byte[s][v];
            // Empty slots hold -1, which would index before the start of the arrays below.
            if (b < 0) continue;
            ++count[b];
            t.set[b] = static_cast<unsigned char>(s + 1);
            t.value[b] = static_cast<unsigned char>(v);
        }
    }
    for (int b = 0; b < 256; ++b) {
        if (count[b] > 1) t.set[b] = static_cast<unsigned char>(kShared);
    }
    return t;
}
constexpr byte_sets kByteSets = make_byte_sets();

// ---------------------------------------------------------------------------------------------
// Module sequence: the bit (1 to 864) of each module, most significant bit of each codeword first;
// 0 for the bull's-eye area and the fixed modules.
constexpr short kMaxiGrid[33][30] = {
    {122, 121, 128, 127, 134, 133, 140, 139, 146, 145, 152, 151, 158, 157, 164,
     163, 170, 169, 176, 175, 182, 181, 188, 187, 194, 193, 200, 199, 0,   0},
    {124, 123, 130, 129, 136, 135, 142, 141, 148, 147, 154, 153, 160, 159, 166,
     165, 172, 171, 178, 177, 184, 183, 190, 189, 196, 195, 202, 201, 817, 0},
    {126, 125, 132, 131, 138, 137, 144, 143, 150, 149, 156, 155, 162, 161, 168,
     167, 174, 173, 180, 179, 186, 185, 192, 191, 198, 197, 204, 203, 819, 818},
    {284, 283, 278, 277, 272, 271, 266, 265, 260, 259, 254, 253, 248, 247, 242,
     241, 236, 235, 230, 229, 224, 223, 218, 217, 212, 211, 206, 205, 820, 0},
    {286, 285, 280, 279, 274, 273, 268, 267, 262, 261, 256, 255, 250, 249, 244,
     243, 238, 237, 232, 231, 226, 225, 220, 219, 214, 213, 208, 207, 822, 821},
    {288, 287, 282, 281, 276, 275, 270, 269, 264, 263, 258, 257, 252, 251, 246,
     245, 240, 239, 234, 233, 228, 227, 222, 221, 216, 215, 210, 209, 823, 0},
    {290, 289, 296, 295, 302, 301, 308, 307, 314, 313, 320, 319, 326, 325, 332,
     331, 338, 337, 344, 343, 350, 349, 356, 355, 362, 361, 368, 367, 825, 824},
    {292, 291, 298, 297, 304, 303, 310, 309, 316, 315, 322, 321, 328, 327, 334,
     333, 340, 339, 346, 345, 352, 351, 358, 357, 364, 363, 370, 369, 826, 0},
    {294, 293, 300, 299, 306, 305, 312, 311, 318, 317, 324, 323, 330, 329, 336,
     335, 342, 341, 348, 347, 354, 353, 360, 359, 366, 365, 372, 371, 828, 827},
    {410, 409, 404, 403, 398, 397, 392, 391, 80,  79,  0,   0,   14,  13,  38,
     37,  3,   0,   45,  44,  110, 109, 386, 385, 380, 379, 374, 373, 829, 0},
    {412, 411, 406, 405, 400, 399, 394, 393, 82,  81,  41,  0,   16,  15,  40,
     39,  4,   0,   0,   46,  112, 111, 388, 387, 382, 381, 376, 375, 831, 830},
    {414, 413, 408, 407, 402, 401, 396, 395, 84,  83,  42,  0,   0,   0,   0,
     0,   6,   5,   48,  47,  114, 113, 390, 389, 384, 383, 378, 377, 832, 0},
    {416, 415, 422, 421, 428, 427, 104, 103, 56,  55,  17,  0,   0,   0,   0,
     0,   0,   0,   21,  20,  86,  85,  434, 433, 440, 439, 446, 445, 834, 833},
    {418, 417, 424, 423, 430, 429, 106, 105, 58,  57,  0,   0,   0,   0,   0,
     0,   0,   0,   23,  22,  88,  87,  436, 435, 442, 441, 448, 447, 835, 0},
    {420, 419, 426, 425, 432, 431, 108, 107, 60,  59,  0,   0,   0,   0,   0,
     0,   0,   0,   0,   24,  90,  89,  438, 437, 444, 443, 450, 449, 837, 836},
    {482, 481, 476, 475, 470, 469, 49, 0,   31,  0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   1,   54,  53, 464, 463, 458, 457, 452, 451, 838, 0},
    {484, 483, 478, 477, 472, 471, 50, 0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,  466, 465, 460, 459, 454, 453, 840, 839},
    {486, 485, 480, 479, 474, 473, 52, 51,  32,  0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   2,   0,   43, 468, 467, 462, 461, 456, 455, 841, 0},
    {488, 487, 494, 493, 500, 499, 98, 97,  62,  61,  0,   0,   0,   0,   0,
     0,   0,   0,   0,   27,  92,  91, 506, 505, 512, 511, 518, 517, 843, 842},
    {490, 489, 496, 495, 502, 501, 100, 99,  64,  63,  0,   0,   0,   0,   0,
     0,   0,   0,   29,  28,  94,  93,  508, 507, 514, 513, 520, 519, 844, 0},
    {492, 491, 498, 497, 504, 503, 102, 101, 66,  65,  18,  0,   0,   0,   0,
     0,   0,   0,   19,  30,  96,  95,  510, 509, 516, 515, 522, 521, 846, 845},
    {560, 559, 554, 553, 548, 547, 542, 541, 74,  73,  33,  0,   0,   0,   0,
     0,   0,   11,  68,  67,  116, 115, 536, 535, 530, 529, 524, 523, 847, 0},
    {562, 561, 556, 555, 550, 549, 544, 543, 76,  75,  0,   0,   8,   7,   36,
     35,  12,  0,   70,  69,  118, 117, 538, 537, 532, 531, 526, 525, 849, 848},
    {564, 563, 558, 557, 552, 551, 546, 545, 78,  77,  0,   34,  10,  9,   26,
     25,  0,   0,   72,  71,  120, 119, 540, 539, 534, 533, 528, 527, 850, 0},
    {566, 565, 572, 571, 578, 577, 584, 583, 590, 589, 596, 595, 602, 601, 608,
     607, 614, 613, 620, 619, 626, 625, 632, 631, 638, 637, 644, 643, 852, 851},
    {568, 567, 574, 573, 580, 579, 586, 585, 592, 591, 598, 597, 604, 603, 610,
     609, 616, 615, 622, 621, 628, 627, 634, 633, 640, 639, 646, 645, 853, 0},
    {570, 569, 576, 575, 582, 581, 588, 587, 594, 593, 600, 599, 606, 605, 612,
     611, 618, 617, 624, 623, 630, 629, 636, 635, 642, 641, 648, 647, 855, 854},
    {728, 727, 722, 721, 716, 715, 710, 709, 704, 703, 698, 697, 692, 691, 686,
     685, 680, 679, 674, 673, 668, 667, 662, 661, 656, 655, 650, 649, 856, 0},
    {730, 729, 724, 723, 718, 717, 712, 711, 706, 705, 700, 699, 694, 693, 688,
     687, 682, 681, 676, 675, 670, 669, 664, 663, 658, 657, 652, 651, 858, 857},
    {732, 731, 726, 725, 720, 719, 714, 713, 708, 707, 702, 701, 696, 695, 690,
     689, 684, 683, 678, 677, 672, 671, 666, 665, 660, 659, 654, 653, 859, 0},
    {734, 733, 740, 739, 746, 745, 752, 751, 758, 757, 764, 763, 770, 769, 776,
     775, 782, 781, 788, 787, 794, 793, 800, 799, 806, 805, 812, 811, 861, 860},
    {736, 735, 742, 741, 748, 747, 754, 753, 760, 759, 766, 765, 772, 771, 778,
     777, 784, 783, 790, 789, 796, 795, 802, 801, 808, 807, 814, 813, 862, 0},
    {738, 737, 744, 743, 750, 749, 756, 755, 762, 761, 768, 767, 774, 773, 780,
     779, 786, 785, 792, 791, 798, 797, 804, 803, 810, 809, 816, 815, 864, 863},
};

// Orientation modules that are always dark.
constexpr unsigned char kFixedDark[13][2] = {{0, 28},  {0, 29},  {9, 10},  {9, 11},  {10, 11}, {15, 7}, {16, 8},
                                             {16, 20}, {17, 20}, {22, 10}, {22, 17}, {23, 10}, {23, 17}};

// At six bits each these give the 864 bits numbered in kMaxiGrid: 20 codewords for the primary
// block and 124 for the secondary data with its check words.
constexpr int kSymbolCodewords = 144;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------------
// Primary message

struct primary_message {
    int mode = 4;
    std::string postcode;
    int country = 0, service = 0;
};

// Step A.1: the mode from option_1 and the primary text.
int choose_mode(vorn_symbol *symbol, primary_message &p) {
    // Modes 4 to 6 are taken as asked and the primary text is ignored; 2 and 3 are taken as asked
    // and split_primary checks the text later. Zero or a negative option picks the mode from the
    // text itself.
    const int option = symbol->option_1;
    if (option == 1 || option > 6) return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "550: Invalid MaxiCode Mode");
    // The scan is bounded by the size of the field, so text that fills it without a terminating
    // NUL is not read past its end.
    const int length = static_cast<int>(strnlen(symbol->primary, sizeof(symbol->primary)));
    if (option >= 4) {
        p.mode = option;
        return 0;
    }
    // Only zero and negative options get here. With no primary text, zero is an error, while a
    // negative option falls back to mode 4.
    if (option < 2) {
        if (length == 0) {
            if (option == 0) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "554: Primary Message empty");
            p.mode = 4;
            return 0;
        }
        if (length < 7) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "551: Invalid length for Primary Message");
        p.mode = 2;
        // The last six characters are country and service, so only what precedes them decides.
        // "12345840001" has postcode 12345 and stays in mode 2; "B1050056001" has postcode B1050
        // and becomes mode 3. Spaces do not count against mode 2.
        for (int i = 0; i < length - 6; ++i) {
            const unsigned char c = static_cast<unsigned char>(symbol->primary[i]);
            if (!is_digit(c) && c != ' ') p.mode = 3;
        }
    } else {
        p.mode = option;
    }
    return 0;
}

// Step A.2: postcode, country code and service class.
int split_primary(vorn_symbol *symbol, primary_message &p) {
    const int length = static_cast<int>(strnlen(symbol->primary, sizeof(symbol->primary)));
    // Six digits of country and service leave a postcode of 1 to 9 characters. mode2_primary
    // relies on the upper limit, and the tail pointer below would start before the field if the
    // text were shorter than six.
    if (length < 7 || length > 15) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "551: Invalid length for Primary Message");
    }
    const unsigned char *tail = reinterpret_cast<const unsigned char *>(symbol->primary) + length - 6;
    for (int i = 0; i < 6; ++i) {
        if (!is_digit(tail[i])) {
            return fail_with(symbol, VORN_ERROR_INVALID_DATA,
                             "552: Non-numeric country code or service class in Primary Message");
        }
    }
    // "123456789840001" splits into postcode 123456789, country 840 and service 1.
    p.postcode.assign(symbol->primary, static_cast<size_t>(length - 6));
    p.country = to_int(tail, 3);
    p.service = to_int(tail + 3, 3);
    return 0;
}

// The three codewords shared by modes 2 and 3 after the postcode: country and service class.
void put_country_service(const primary_message &p, unsigned char cw[10]) {
    // Codeword 6 is shared with the postcode, which owns its low four bits, so the value is merged
    // in and the mode functions must write cw[6] before calling this. Country and service are at
    // most 999 and take ten bits each, low bits first. Country 840 with service 1 adds 0 to cw[6]
    // and gives cw[7] = 18, cw[8] = 7 and cw[9] = 0.
    cw[6] = static_cast<unsigned char>(cw[6] | ((p.country & 0x03) << 4));
    cw[7] = static_cast<unsigned char>((p.country >> 2) & 0x3F);
    cw[8] = static_cast<unsigned char>(((p.country >> 8) & 0x03) | ((p.service & 0x0F) << 2));
    cw[9] = static_cast<unsigned char>((p.service >> 4) & 0x3F);
}

// Step A.3: numeric postcode of up to 9 digits, up to its first space.
int mode2_primary(vorn_symbol *symbol, const primary_message &p, unsigned char cw[10]) {
    // The digit count is encoded as well as the number, so leading zeros survive: 00123 and 123
    // have the same value but different counts. A postcode that starts with a space gives count 0
    // and value 0.
    int digits = 0;
    while (digits < static_cast<int>(p.postcode.size()) && p.postcode[digits] != ' ') {
        if (!is_digit(static_cast<unsigned char>(p.postcode[digits]))) {
            return fail_with(symbol, VORN_ERROR_INVALID_DATA, "555: Non-numeric postcode in Primary Message");
        }
        ++digits;
    }
    // At most nine digits reach this point, so the value stays below 2 to the power 30 and fits a
    // 32-bit long.
    const long value = digits ? std::strtol(p.postcode.substr(0, static_cast<size_t>(digits)).c_str(), nullptr, 10) : 0;
    // Codeword 0 holds the mode in its low four bits and the two lowest postcode bits above them;
    // the other 28 bits follow upwards. Postcode 12345 gives cw[0] = 18, cw[1] = 14 and cw[2] =
    // 48, and its count of 5 is split into 16 in cw[5] and 1 in cw[6].
    cw[0] = static_cast<unsigned char>(2 | ((value & 0x03) << 4));
    cw[1] = static_cast<unsigned char>((value >> 2) & 0x3F);
    cw[2] = static_cast<unsigned char>((value >> 8) & 0x3F);
    cw[3] = static_cast<unsigned char>((value >> 14) & 0x3F);
    cw[4] = static_cast<unsigned char>((value >> 20) & 0x3F);
    cw[5] = static_cast<unsigned char>(((value >> 26) & 0x0F) | ((digits & 0x03) << 4));
    cw[6] = static_cast<unsigned char>(digits >> 2);
    put_country_service(p, cw);
    return 0;
}

// Step A.4: six characters of set A (or shared), in capitals, as one 36-bit number.
int mode3_primary(vorn_symbol *symbol, const primary_message &p, unsigned char cw[10]) {
    // Six characters of six bits need 36 bits, more than a 32-bit long can hold.
    unsigned long long value = 0;
    for (int i = 0; i < 6; ++i) {
        // Short postcodes are filled with spaces on the right, and characters after the sixth are
        // dropped.
        unsigned char c = i < static_cast<int>(p.postcode.size()) ? static_cast<unsigned char>(p.postcode[i]) : ' ';
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        const int set = kByteSets.set[c];
        // The test against 32 is needed because CR, FS, GS and RS are shared bytes and would pass
        // the set test alone.
        if (c < 32 || (set != kSetA && set != kShared)) {
            return fail_with(symbol, VORN_ERROR_INVALID_DATA, "556: Invalid characters in postcode in Primary Message");
        }
        value = (value << 6) | kByteSets.value[c];
    }
    // Same layout as mode 2: two bits beside the mode, thirty in codewords 1 to 5, and the top
    // four in codeword 6, whose two upper bits stay clear for the country.
    cw[0] = static_cast<unsigned char>(3 | ((value & 0x03) << 4));
    for (int i = 1; i <= 5; ++i) cw[i] = static_cast<unsigned char>((value >> (6 * i - 4)) & 0x3F);
    cw[6] = static_cast<unsigned char>((value >> 32) & 0x0F);
    put_country_service(p, cw);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Secondary message

struct set_values {
    // Parallel arrays with one entry per message byte: the chosen code set and the codeword value
    // in that set.
    std::vector<unsigned char> set, value;
};

// Steps B.2 and B.3: each byte's set and value; the shared bytes from their neighbours.
void assign_sets(const unsigned char *data, int length, set_values &sv) {
    sv.set.resize(static_cast<size_t>(length));
    sv.value.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        sv.set[i] = kByteSets.set[data[i]];
        sv.value[i] = kByteSets.value[data[i]];
    }
    // The encoder starts in set A, so a shared first byte costs no shift there, and its table
    // value is already the one for set A.
    if (length && sv.set[0] == kShared) sv.set[0] = kSetA;
    // Going left to right means the previous byte is always settled, while the next one may still
    // be kShared. A shared or absent next byte has no say in the choice.
    for (int i = 1; i < length; ++i) {
        if (sv.set[i] != kShared) continue;
        const int prev = sv.set[i - 1];
        const int next = i + 1 < length ? static_cast<int>(sv.set[i + 1]) : kShared;
        const bool next_a_to_d = next >= kSetA && next <= kSetD;
        int set = kSetA;
        switch (data[i]) {
            case 13:  // CR: 0 in A, 13 in E
                // CR exists only in A and E, so it stays in E only after an E byte that is not
                // followed by a set A byte.
                set = prev == kSetE && next != kSetA ? kSetE : kSetA;
                sv.value[i] = set == kSetE ? 13 : 0;
                break;
            case 0x1C:
            case 0x1D:
            case 0x1E:  // FS, GS, RS: 28 to 30, or 32 to 34 in E
                // Takes the lower of the two neighbouring sets, but ignores a next byte that is in
                // E or still undecided. Between 0xE9 (set D) and "A" the separator goes to set A,
                // so the change of set happens before it; between "a" and 0xE9 it stays in B.
                set = next_a_to_d && next < prev ? next : prev;
                sv.value[i] = static_cast<unsigned char>(data[i] - 0x1C + (set == kSetE ? 32 : 28));
                break;
            case ' ':
                set = next_a_to_d && next < prev ? next : prev;
                sv.value[i] = set == kSetA ? 32 : set == kSetB ? 47 : 59;
                break;
            default:  // comma, full stop, slash, colon: set A or B
                // These four exist only in A and B. They stay in B after a B byte unless a set A
                // byte follows; in set A the table value already stands.
                set = (prev == kSetA || prev == kSetB) && next != kSetA ? prev : kSetA;
                if (set == kSetB) {
                    sv.value[i] = data[i] == ',' ? 48 : data[i] == '.' ? 49 : data[i] == '/' ? 50 : 51;
                }
                break;
        }
        sv.set[i] = static_cast<unsigned char>(set);
    }
}

// Step B.5: runs of nine set-A digits, counted from the start, for numeric shift.
std::vector<unsigned char> mark_numeric_runs(const unsigned char *data, int length) {
    // Only the first position of each run is flagged, and runs do not overlap. Twenty digits give
    // flags at 0 and 9, and the last two digits are sent as ordinary set A characters.
    std::vector<unsigned char> starts(static_cast<size_t>(length), 0);
    int i = 0;
    while (i + 9 <= length) {
        int n = 0;
        while (n < 9 && is_digit(data[i + n])) ++n;
        if (n == 9) {
            starts[i] = 1;
            i += 9;
        } else {
            // The byte at i + n is not a digit, so no run of nine can include it and the search
            // resumes just after it.
            i += n + 1;
        }
    }
    return starts;
}

// Step B.8: ECI and its number in one to four codewords.
void put_eci(std::vector<unsigned char> &cw, int eci) {
    cw.push_back(kEci);
    // The first codeword tells how many follow: below 32 none, 32 to 47 one, 48 to 55 two, 56 and
    // up three. ECI 899 is sent as 27, 46, 3, since 899 is 14 * 64 + 3.
    if (eci < 32) {
        cw.push_back(static_cast<unsigned char>(eci));
    } else if (eci < 1024) {
        cw.push_back(static_cast<unsigned char>(32 + (eci >> 6)));
        cw.push_back(static_cast<unsigned char>(eci & 0x3F));
    } else if (eci < 32768) {
        cw.push_back(static_cast<unsigned char>(48 + (eci >> 12)));
        cw.push_back(static_cast<unsigned char>((eci >> 6) & 0x3F));
        cw.push_back(static_cast<unsigned char>(eci & 0x3F));
    } else {
        cw.push_back(static_cast<unsigned char>(56 + ((eci >> 18) & 0x03)));
        cw.push_back(static_cast<unsigned char>((eci >> 12) & 0x3F));
        cw.push_back(static_cast<unsigned char>((eci >> 6) & 0x3F));
        cw.push_back(static_cast<unsigned char>(eci & 0x3F));
    }
}

// Steps B.4 to B.8: the message codewords, padded to `needed`; returns the count before padding.
// Sets C, D and E are left by their own latch to A (58) or B (63): there the values that shift to A
// or B in sets A and B stand for characters.
int secondary_codewords(const unsigned char *data, int length, int eci, int needed, std::vector<unsigned char> &cw) {
    set_values sv;
    assign_sets(data, length, sv);
    const std::vector<unsigned char> numeric = mark_numeric_runs(data, length);
    // Padding stays in B after a final B byte, which saves a latch; after any other byte it is in
    // A. The two lambdas let the loop treat positions past the end as pads of this set.
    const unsigned char pad_set = length && sv.set[length - 1] == kSetB ? kSetB : kSetA;
    auto set_at = [&](int i) { return i < length ? sv.set[i] : pad_set; };
    auto value_at = [&](int i) -> unsigned char { return i < length ? sv.value[i] : kPad; };

    cw.clear();
    cw.reserve(static_cast<size_t>(needed) + 8);
    if (eci) put_eci(cw, eci);
    int current = kSetA;
    // While this is -1 the data is not finished. An empty message counts only its ECI codewords.
    int message_count = length ? -1 : static_cast<int>(cw.size());
    int i = 0;
    // The loop goes on until the data is used up and the block is full. Long data can therefore
    // push the vector past `needed`, and a latch before a pad can overshoot it by one, so callers
    // must use the returned count, not the size.
    while (static_cast<int>(cw.size()) < needed || i < length) {
        const bool cde = current >= kSetC;
        if (i < length && numeric[i]) {  // NS is 31 in every set
            // Nine digits fit in 30 bits, so they cost six codewords instead of nine and leave the
            // current set as it was. 123456789 becomes 31, 7, 22, 60, 52, 21.
            long value = 0;
            for (int k = 0; k < 9; ++k) value = value * 10 + (data[i + k] - '0');
            cw.push_back(kNumericShift);
            for (int shift = 24; shift >= 0; shift -= 6)
                cw.push_back(static_cast<unsigned char>((value >> shift) & 0x3F));
            i += 9;
        } else {
            const int set = set_at(i);
            int covered = 1;
            if (set != current) {
                // Pads past the end count towards the run. A single lower-case letter at the end
                // of set A text therefore has a run of at least 2 and latches to B, where the pads
                // then follow without another change.
                int run = 1;  // positions in the same set from i
                while (run < 4 && set_at(i + run) == set) ++run;
                if (set == kSetA) {
                    // From B, one to three set A characters take one shift codeword and four or
                    // more take the latch. A shift cannot step over the start of a numeric run,
                    // because its nine digits are all set A and make the run reach 4. From C, D
                    // and E the latch is used at any length.
                    if (cde || run >= 4) {
                        cw.push_back(cde ? kLatchAFromCde : kLatchAB);
                        current = kSetA;
                    } else {
                        cw.push_back(run == 1 ? kShiftAB : run == 2 ? kTwoShiftA : kThreeShiftA);
                        // All shifted characters must be sent together now, because the set falls
                        // back to B straight after them and `current` is not changed.
                        covered = run;
                    }
                } else if (set == kSetB) {
                    // Set A has no shift for two or three B characters, so two are already enough
                    // for a latch.
                    if (cde || run >= 2) {
                        cw.push_back(kLatchAB);
                        current = kSetB;
                    } else {
                        cw.push_back(kShiftAB);
                    }
                } else {
                    // Gives 60, 61 or 62 for C, D or E. Sent once it covers a single character, so
                    // a run of three costs six codewords; sent twice it locks the set, so a run of
                    // four also costs six.
                    const unsigned char shift = static_cast<unsigned char>(kShiftC + set - kSetC);
                    cw.push_back(shift);
                    if (run >= 4) {
                        cw.push_back(shift);
                        current = set;
                    }
                }
            }
            for (int k = 0; k < covered; ++k) cw.push_back(value_at(i + k));
            i += covered;
        }
        // Recorded once, on the first pass that uses up the data, so the pads added later are not
        // counted.
        if (message_count < 0 && i >= length) message_count = static_cast<int>(cw.size());
    }
    return message_count;
}

// ---------------------------------------------------------------------------------------------
// Check words and placement

// Reed-Solomon check words over GF(64) of `count` data codewords taken every `step` from `data`,
// written back every `step` after the data.
void add_check_words(unsigned char *data, int count, int step, int check_count, unsigned char *out) {
    // Sized for the largest calls made here: 42 data codewords, half of 84, and 28 check words in
    // mode 5.
    unsigned char block[84], check[28];
    for (int i = 0; i < count; ++i) block[i] = data[i * step];
    rs_coder rs;
    // 0x43 is the field polynomial x^6 + x + 1, matching the six-bit codewords.
    rs_init_gf(&rs, 0x43);
    rs_init_code(&rs, check_count, 1);
    rs_encode(&rs, count, block, check);
    // The coder's output is written in reverse, its last element first.
    for (int i = 0; i < check_count; ++i) out[i * step] = check[check_count - 1 - i];
}

// Steps C.1 to C.3: primary message and its check words, then the secondary data split into the even
// and odd positions, each block with its own check words, interleaved the same way.
void build_codewords(const unsigned char primary[10], const unsigned char *secondary, int mode,
                     unsigned char cw[kSymbolCodewords]) {
    std::memcpy(cw, primary, 10);
    add_check_words(cw, 10, 1, 10, cw + 10);
    // Both layouts fill the 124 codewords after the primary block: 84 + 2 * 20, or 68 + 2 * 28 in
    // mode 5, which trades data for stronger error correction.
    const int data_count = mode == 5 ? 68 : 84;
    const int check_count = mode == 5 ? 28 : 20;
    std::memcpy(cw + 20, secondary, static_cast<size_t>(data_count));
    for (int block = 0; block < 2; ++block) {
        // The data count is even, so the check words of each block go on at the same even or odd
        // positions as its data.
        add_check_words(cw + 20 + block, data_count / 2, 2, check_count, cw + 20 + data_count + block);
    }
}

// Step D: each module shows its bit; then the fixed dark orientation modules.
void place(vorn_symbol *symbol, const unsigned char cw[kSymbolCodewords]) {
    for (int r = 0; r < 33; ++r) {
        for (int c = 0; c < 30; ++c) {
            const int v = kMaxiGrid[r][c];
            // Bit numbers start at 1 and count six to a codeword. The top left module has bit 122:
            // (122 - 1) / 6 is codeword 20, the first secondary one, and the remainder 1 selects
            // its second highest bit.
            if (v && ((cw[(v - 1) / 6] >> (5 - (v - 1) % 6)) & 1)) set_module(symbol, r, c);
        }
    }
    // These positions are all 0 in kMaxiGrid, so they never cover a data module.
    for (const auto &m : kFixedDark) set_module(symbol, m[0], m[1]);
    symbol->rows = 33;
    symbol->width = 30;
}

int maxicode_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    const bool debug = symbol->debug & 1;
    primary_message p;
    int error = choose_mode(symbol, p);
    if (error) return error;
    // In modes 2 and 3 the primary block carries only the postcode, country and service, and the
    // whole message goes into the secondary block. In the other modes the message begins in the
    // primary block.
    const bool scm = p.mode == 2 || p.mode == 3;
    if (scm) {
        error = split_primary(symbol, p);
        if (error) return error;
    }
    // Zero means no prefix, and 1 to 100 stand for versions 00 to 99. Other modes ignore the
    // option.
    if (scm && (symbol->option_2 < 0 || symbol->option_2 > 100)) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "557: Invalid SCM prefix version");
    }

    // Step B.1: the secondary message, with the structured carrier message prefix if asked for.
    std::vector<unsigned char> data;
    if (scm && symbol->option_2 > 0) {
        // An early limit that leaves room for the nine prefix bytes. It turns away nothing that
        // could fit: even all digits, the densest case, reach only 138 characters in 93 codewords.
        if (length > kSymbolCodewords - 9) return fail_with(symbol, VORN_ERROR_TOO_LONG, "553: Input data too long");
        // "[)>" RS "01" GS and the two-digit version.
        const int version = symbol->option_2 - 1;
        data = {'[', ')', '>', 0x1E, '0', '1', 0x1D};
        // An option of 97 means version 96 and appends "96".
        data.push_back(static_cast<unsigned char>('0' + version / 10));
        data.push_back(static_cast<unsigned char>('0' + version % 10));
    } else if (length > kSymbolCodewords) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "553: Input data too long");
    }
    data.insert(data.end(), source, source + length);

    // Room for message codewords: 84 beside a carrier primary; otherwise nine in the primary block
    // plus 84, or plus 68 in mode 5.
    const int most = scm ? 84 : p.mode == 5 ? 77 : 93;
    std::vector<unsigned char> message;
    const int count = secondary_codewords(data.data(), static_cast<int>(data.size()), symbol->eci, most, message);
    // Here the true capacity is checked, since shifts, latches, numeric runs and the ECI decide
    // how many codewords a text needs.
    if (count > most) return fail_with(symbol, VORN_ERROR_TOO_LONG, "553: Input data too long");

    unsigned char primary[10] = {};
    const unsigned char *secondary = message.data();
    if (p.mode == 2) {
        error = mode2_primary(symbol, p, primary);
    } else if (p.mode == 3) {
        error = mode3_primary(symbol, p, primary);
    } else {
        // The first codeword carries the mode and the next nine the start of the message. The
        // encoder has filled at least 77 codewords, so both this copy and the secondary block
        // behind it have enough to read.
        primary[0] = static_cast<unsigned char>(p.mode);
        std::memcpy(primary + 1, message.data(), 9);
        secondary += 9;
    }
    // Postcode errors stop here, before any module is set.
    if (error) return error;

    unsigned char cw[kSymbolCodewords];
    build_codewords(primary, secondary, p.mode, cw);
    if (debug) {
        if (scm) printf("Postcode: %s, Country Code: %d, Service: %d\n", p.postcode.c_str(), p.country, p.service);
        printf("Mode: %d\nCodewords (%d used):", p.mode, count);
        for (unsigned char c : cw) printf(" %d", c);
        printf("\n");
    }
    place(symbol, cw);
    return 0;
}

}  // namespace

// Gives other code the bit number of a module. Zero means either a module that carries no data or
// a position outside the symbol.
int maxi_module_bit(int row, int column) {
    return row >= 0 && row < 33 && column >= 0 && column < 30 ? kMaxiGrid[row][column] : 0;
}

// The strings and vectors used during encoding can throw when memory runs out; that is turned into
// an error code here, so callers have only return values to check.
int maxicode(vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return maxicode_impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "558: Insufficient memory");
    }
}
