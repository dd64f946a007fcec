// Code 39 character set shared by the encoders built on Code 39 (VIN, PZN, Code 32).
#ifndef VORN_CODE_H
#define VORN_CODE_H

// The 43 Code 39 characters in value order (0 to 42).
inline constexpr char kCode39Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Bar/space widths of each Code 39 character (1 narrow, 2 wide), followed by the narrow gap.
extern const char *const C39Table[43];

// The asterisk as start (with its gap) and as stop.
inline constexpr char kCode39Start[] = "1211212111";
inline constexpr char kCode39Stop[] = "121121211";

#endif
