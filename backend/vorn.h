/* Vorn barcode library: public C interface. */
#ifndef VORN_H
#define VORN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Vector description elements, each list singly linked in drawing order. */
struct vorn_vector_rect {
    /* x and y are the upper left corner, with y growing downwards. height comes before width,
       which matters to positional initialisers. */
    float x, y, height, width;
    int colour; /* -1 foreground, 1 to 8 an Ultracode colour number */
    struct vorn_vector_rect *next;
};

struct vorn_vector_hexagon {
    /* The coordinates and the diameter are in scaled drawing units, as in the other elements. */
    float x, y, diameter;
    int rotation; /* degrees: 0, 90, 180 or 270 */
    struct vorn_vector_hexagon *next;
};

struct vorn_vector_string {
    float x, y; /* y is the text baseline */
    float fsize;
    /* The width given for the text, not a measured one: a Code 128 caption gets the full width of
       the symbol, 114 for 57 modules at scale 1. */
    float width;
    /* Counts the bytes of text without the terminator, so "AB" has length 2. */
    int length;
    /* Equals the angle of the drawing; x and y have already been turned, so a consumer must not
       rotate them again. */
    int rotation;
    int halign; /* 0 centred on x, 1 starting at x, 2 ending at x */
    unsigned char *text;
    struct vorn_vector_string *next;
};

struct vorn_vector_circle {
    /* x and y are the centre: the first dot of a matrix at one unit per module lies at 0.5, 0.5. */
    float x, y, diameter;
    /* The numbering differs from vorn_vector_rect, where the foreground is -1, so colour values
       cannot be passed from one kind of element to the other. */
    int colour; /* 0 foreground, 1 background */
    struct vorn_vector_circle *next;
};

struct vorn_vector {
    /* Size of the finished drawing after rotation, with borders, quiet zones and text included. */
    float width, height;
    /* A list without elements is null, as the rectangles are for a plain MaxiCode symbol, so each
       must be tested or looped over from its head. */
    struct vorn_vector_rect *rectangles;
    struct vorn_vector_hexagon *hexagons;
    struct vorn_vector_string *strings;
    struct vorn_vector_circle *circles;
};

#define VORN_RENDERED_TEXT_SIZE 1000000
#define VORN_MAX_ROWS 200
/* 143 bytes of 8 modules make the 1144 of VORN_MAX_WIDTH, so the two must change together. */
#define VORN_ROW_BYTES 143
#define VORN_MAX_WIDTH 1144

/* Callers reach the fields by their offset, so inserting, removing or resizing one breaks programs
   compiled against an earlier layout. The struct holds over a megabyte because of rendered_text,
   which is a lot for a local variable. */
struct vorn_symbol {
    char rendered_text[VORN_RENDERED_TEXT_SIZE];
    int symbology;
    int height;
    int whitespace_width;
    int border_width;
    int output_options;
    char fgcolour[10];
    char *fgcolor;
    char bgcolour[10];
    char *bgcolor;
    char outfile[256];
    /* At 1 a module is 2 units wide in the vector drawing, so 0.5 gives one unit per module. */
    float scale;
    int option_1;
    int option_2;
    int option_3;
    int show_hrt;
    int fontsize;
    int input_mode;
    int eci;
    /* Room for 127 bytes and the terminator. For EAN symbols a '+' separates the main digits from
       the add-on, which are drawn as separate strings. */
    unsigned char text[128];
    int rows;
    int width;
    char primary[128];
    /* Rows are packed at 8 modules a byte, except in Ultracode, which uses a whole byte per module
       for the colour number and so fits at most 143 modules in a row. */
    unsigned char encoded_data[VORN_MAX_ROWS][VORN_ROW_BYTES];
    /* In modules; 0 marks a row that takes its share of the symbol height, so three such rows in a
       height of 50 get 50 / 3 each. */
    int row_height[VORN_MAX_ROWS];
    char errtxt[100];
    unsigned char *bitmap;
    int bitmap_width;
    int bitmap_height;
    unsigned char *alphamap;
    unsigned int bitmap_byte_length;
    float dot_size;
    /* Describes the latest vector rendering only: rendering again replaces it, so pointers into
       the lists should not be kept across calls. */
    struct vorn_vector *vector;
    int debug;
    int warn_level;
    int whitespace_height; /* quiet zone above and below, in modules, outside any boundary bars, box and text */
    float dpi;             /* resolution written into TIFF and BMP files; 0 or less keeps the formats' defaults */
};

/* Symbology numbers */
#define VORN_CODE11 1
#define VORN_C25MATRIX 2
#define VORN_C25INTER 3
#define VORN_C25IATA 4
/* The numbers have gaps, here at 5, so a value between the first and the last need not name a
   symbology. */
#define VORN_C25LOGIC 6
#define VORN_C25IND 7
#define VORN_CODE39 8
#define VORN_EXCODE39 9
#define VORN_EANX 13
#define VORN_EANX_CHK 14
#define VORN_GS1_128 16
#define VORN_CODABAR 18
#define VORN_CODE128 20
#define VORN_DPLEIT 21
#define VORN_DPIDENT 22
#define VORN_CODE16K 23
#define VORN_CODE49 24
#define VORN_CODE93 25
#define VORN_FLAT 28
#define VORN_DBAR_OMN 29
#define VORN_DBAR_LTD 30
#define VORN_DBAR_EXP 31
#define VORN_TELEPEN 32
#define VORN_UPCA 34
#define VORN_UPCA_CHK 35
#define VORN_UPCE 37
#define VORN_UPCE_CHK 38
#define VORN_POSTNET 40
#define VORN_MSI_PLESSEY 47
#define VORN_FIM 49
#define VORN_LOGMARS 50
#define VORN_PHARMA 51
#define VORN_PZN 52
#define VORN_PHARMA_TWO 53
#define VORN_PDF417 55
#define VORN_PDF417COMP 56
#define VORN_MAXICODE 57
#define VORN_QRCODE 58
#define VORN_CODE128B 60
#define VORN_AUSPOST 63
#define VORN_AUSREPLY 66
#define VORN_AUSROUTE 67
#define VORN_AUSREDIRECT 68
#define VORN_ISBNX 69
#define VORN_RM4SCC 70
#define VORN_DATAMATRIX 71
#define VORN_EAN14 72
#define VORN_VIN 73
#define VORN_CODABLOCKF 74
#define VORN_NVE18 75
#define VORN_JAPANPOST 76
#define VORN_KOREAPOST 77
#define VORN_DBAR_STK 79
#define VORN_DBAR_OMNSTK 80
#define VORN_DBAR_EXPSTK 81
#define VORN_PLANET 82
#define VORN_MICROPDF417 84
#define VORN_USPS_IMAIL 85
#define VORN_PLESSEY 86
#define VORN_TELEPEN_NUM 87
#define VORN_ITF14 89
#define VORN_KIX 90
#define VORN_AZTEC 92
#define VORN_DAFT 93
#define VORN_DPD 96
#define VORN_MICROQR 97
#define VORN_HIBC_128 98
#define VORN_HIBC_39 99
#define VORN_HIBC_DM 102
#define VORN_HIBC_QR 104
#define VORN_HIBC_PDF 106
#define VORN_HIBC_MICPDF 108
#define VORN_HIBC_BLOCKF 110
#define VORN_HIBC_AZTEC 112
#define VORN_DOTCODE 115
#define VORN_HANXIN 116
#define VORN_MAILMARK 121
#define VORN_AZRUNE 128
#define VORN_CODE32 129
#define VORN_EANX_CC 130
#define VORN_GS1_128_CC 131
#define VORN_DBAR_OMN_CC 132
#define VORN_DBAR_LTD_CC 133
#define VORN_DBAR_EXP_CC 134
#define VORN_UPCA_CC 135
#define VORN_UPCE_CC 136
#define VORN_DBAR_STK_CC 137
#define VORN_DBAR_OMNSTK_CC 138
#define VORN_DBAR_EXPSTK_CC 139
#define VORN_CHANNEL 140
#define VORN_CODEONE 141
#define VORN_GRIDMATRIX 142
#define VORN_UPNQR 143
#define VORN_ULTRA 144
#define VORN_RMQR 145

/* Output option bits (output_options) */
#define VORN_BARCODE_BIND 0x0002
/* Adds four bars of border_width after the symbol's own: top, bottom, left, right. Sides and
   bottom enclose the bars but not the text. */
#define VORN_BARCODE_BOX 0x0004
#define VORN_BARCODE_MEMORY 0x0008
#define VORN_READER_INIT 0x0010
#define VORN_SMALL_TEXT 0x0020
#define VORN_BOLD_TEXT 0x0040
#define VORN_CMYK_COLOUR 0x0080
#define VORN_BARCODE_DOTTY 0x0100
#define VORN_OUT_BUFFER_INTERMEDIATE 0x0400
#define VORN_SVG_PATHS 0x2000 /* SVG: one path per colour instead of a rect per bar */

/* Input modes (input_mode): low three bits select, bit 3 is a flag */
#define VORN_DATA_MODE 0
/* The modes are values, not bits, so mask with 7 before comparing. Unicode input with escapes is 1
   | 8 = 9, and 9 & 7 gives back 1. */
#define VORN_UNICODE_MODE 1
#define VORN_GS1_MODE 2
#define VORN_ESCAPE_MODE 8

/* Capability bits (VornBarcode_Cap) */
#define VORN_CAP_HRT 0x0001
#define VORN_CAP_STACKABLE 0x0002
#define VORN_CAP_EXTENDABLE 0x0004
#define VORN_CAP_COMPOSITE 0x0008
#define VORN_CAP_ECI 0x0010
#define VORN_CAP_GS1 0x0020
#define VORN_CAP_DOTTY 0x0040
#define VORN_CAP_FIXED_RATIO 0x0100
#define VORN_CAP_READER_INIT 0x0200
#define VORN_CAP_FULL_MULTIBYTE 0x0400
#define VORN_CAP_MASK 0x0800

/* Result codes */
#define VORN_OK 0
/* Codes 2 to 4 are warnings, so success is tested as a result below VORN_ERROR and not as equality
   with VORN_OK. */
#define VORN_WARN_INVALID_OPTION 2
#define VORN_WARN_USES_ECI 3
#define VORN_WARN_NONCOMPLIANT 4
#define VORN_ERROR 5 /* first error code */
/* Has the same value as VORN_ERROR, so the two cannot both be case labels in one switch. */
#define VORN_ERROR_TOO_LONG 5
#define VORN_ERROR_INVALID_DATA 6
#define VORN_ERROR_INVALID_CHECK 7
#define VORN_ERROR_INVALID_OPTION 8
#define VORN_ERROR_ENCODING_PROBLEM 9
#define VORN_ERROR_FILE_ACCESS 10
#define VORN_ERROR_MEMORY 11
#define VORN_ERROR_FILE_WRITE 12

/* Warning levels (warn_level) */
#define VORN_WARN_RELAXED_GS1 1
#define VORN_WARN_FAIL_ALL 2

/* Pair each symbol obtained here with one call of VornBarcode_Delete. These functions have C
   linkage, so none of them can be overloaded. */
struct vorn_symbol *VornBarcode_Create(void);
void VornBarcode_Clear(struct vorn_symbol *symbol);
void VornBarcode_Delete(struct vorn_symbol *symbol);
int VornBarcode_ValidID(int symbol_id);
unsigned int VornBarcode_Cap(int symbol_id, unsigned int cap_flag);
int VornBarcode_Version(void);

/* The data is a byte pointer with an explicit count, so binary input is possible. The result is
   one of the codes above, and errtxt holds the message for a failure. */
int VornBarcode_Encode(struct vorn_symbol *symbol, const unsigned char *source, int length);
int VornBarcode_Encode_File(struct vorn_symbol *symbol, const char *filename);
int VornBarcode_Print(struct vorn_symbol *symbol, int rotate_angle);
int VornBarcode_Buffer(struct vorn_symbol *symbol, int rotate_angle);
int VornBarcode_Buffer_Vector(struct vorn_symbol *symbol, int rotate_angle);
int VornBarcode_Encode_and_Print(struct vorn_symbol *symbol, const unsigned char *source, int length,
                                 int rotate_angle);
int VornBarcode_Encode_and_Buffer(struct vorn_symbol *symbol, const unsigned char *source, int length,
                                  int rotate_angle);
int VornBarcode_Encode_and_Buffer_Vector(struct vorn_symbol *symbol, const unsigned char *source, int length,
                                         int rotate_angle);
int VornBarcode_Encode_File_and_Print(struct vorn_symbol *symbol, const char *filename, int rotate_angle);
int VornBarcode_Encode_File_and_Buffer(struct vorn_symbol *symbol, const char *filename, int rotate_angle);
int VornBarcode_Encode_File_and_Buffer_Vector(struct vorn_symbol *symbol, const char *filename, int rotate_angle);

#ifdef __cplusplus
}
#endif

#endif /* VORN_H */
