"""Unicode-to-charset mappings for the ECI tables, built from Python's codecs (which follow the published
Unicode/vendor mapping files) plus this library's own adjustments. Imported by gen_eci_tables.py."""

SINGLE_BYTE = [
    # (table name, codec, first byte taken from the codec)
    ("iso8859_2", "iso8859_2", 0xA0),
    ("iso8859_3", "iso8859_3", 0xA0),
    ("iso8859_4", "iso8859_4", 0xA0),
    ("iso8859_5", "iso8859_5", 0xA0),
    ("iso8859_6", "iso8859_6", 0xA0),
    ("iso8859_7", "iso8859_7", 0xA0),
    ("iso8859_8", "iso8859_8", 0xA0),
    ("iso8859_9", "iso8859_9", 0xA0),
    ("iso8859_10", "iso8859_10", 0xA0),
    ("iso8859_11", "iso8859_11", 0xA0),
    ("iso8859_13", "iso8859_13", 0xA0),
    ("iso8859_14", "iso8859_14", 0xA0),
    ("iso8859_15", "iso8859_15", 0xA0),
    ("iso8859_16", "iso8859_16", 0xA0),
    ("cp1250", "cp1250", 0x80),
    ("cp1251", "cp1251", 0x80),
    ("cp1252", "cp1252", 0x80),
    ("cp1256", "cp1256", 0x80),
]


def single_byte(codec, first):
    """Code point -> byte for bytes first..0xFF (ASCII is passed through by the converters; the ISO/IEC 8859
    C1 range 0x80-0x9F is deliberately left out)."""
    m = {}
    for b in range(first, 0x100):
        try:
            u = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            continue  # undefined position
        assert len(u) == 1 and ord(u) not in m
        m[ord(u)] = b
    return m


def _decode_pairs(codec, leads, trails):
    """Code point -> two-byte code, decoding every pair; where several codes decode to one code point the
    codec's own encoder chooses."""
    m = {}
    for a in leads:
        for b in trails:
            try:
                u = bytes([a, b]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(u) != 1:
                continue
            c = ord(u)
            if c in m:
                e = u.encode(codec)
                m[c] = e[0] * 256 + e[1]
            else:
                m[c] = a * 256 + b
    return m


def jisx0208():
    """JIS X 0208 in Shift JIS form. 0x815F is REVERSE SOLIDUS U+005C, as in the JIS X 0208 mapping file,
    not the FULLWIDTH REVERSE SOLIDUS that Python's codec decodes it to."""
    m = _decode_pairs("shift_jis", list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)), range(0x40, 0xFD))
    assert m.pop(0xFF3C) == 0x815F
    m[0x005C] = 0x815F
    assert len(m) == 6879
    return m


def big5():
    """Big5 (Unicode BIG5.TXT form) less U+02CD, U+2574 and U+FFE3. Of the codes that the file gives twice,
    the symbols keep their first code and the two hanzi their level-1 code."""
    m = _decode_pairs("big5", range(0xA1, 0xFA), list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)))
    m.update({0xFF0F: 0xA1FE, 0xFF3C: 0xA240, 0x5341: 0xA451, 0x5345: 0xA4CA})
    for c in (0x02CD, 0x2574, 0xFFE3):
        del m[c]
    assert len(m) == 13703
    return m


def ksx1001():
    """KS X 1001 in EUC-KR form. Python's codec treats 0xA4D4 (HANGUL FILLER) as the start of a composed
    sequence, so it is added back; U+327E (KS X 1001:2002) is added too."""
    m = _decode_pairs("euc_kr", range(0xA1, 0xFF), range(0xA1, 0xFF))
    m[0x3164] = 0xA4D4
    m[0x327E] = 0xA2E8
    assert len(m) == 8227 and m[0x20AC] == 0xA2E6 and m[0x00AE] == 0xA2E7
    return m


def gb2312():
    """GB 2312 in EUC-CN form, plus U+00B7 -> 0xA1A4 and U+2014 -> 0xA1AA (beside U+30FB and U+2015)."""
    m = _decode_pairs("gb2312", range(0xA1, 0xFF), range(0xA1, 0xFF))
    assert m[0x30FB] == 0xA1A4 and m[0x2015] == 0xA1AA
    m[0x00B7] = 0xA1A4
    m[0x2014] = 0xA1AA
    return m


# GB 18030-2005 maps these two-byte codes to private-use code points; the library also maps the
# characters' proper code points to them.
GB18030_EXTRA = {
    # Vertical forms; the ideographic comma (U+FE11) and the comma (U+FE12) take 0xA6DB and 0xA6DA.
    **dict(zip(range(0xFE10, 0xFE1A), [0xA6D9, 0xA6DB, 0xA6DA, 0xA6DC, 0xA6DD, 0xA6DE, 0xA6DF, 0xA6EC,
                                        0xA6ED, 0xA6F3])),
    **dict(zip(range(0x9FB4, 0x9FBC), [0xFE59, 0xFE61, 0xFE66, 0xFE67, 0xFE6D, 0xFE7E, 0xFE90, 0xFEA0])),
    0x20087: 0xFE51, 0x20089: 0xFE52, 0x200CC: 0xFE53, 0x215D7: 0xFE6C, 0x2298F: 0xFE76, 0x241FE: 0xFE91,
}


def gb18030():
    """GB 18030-2005, code point -> bytes, for every code point above U+007F except surrogates, plus
    GB18030_EXTRA. Python's codec follows GB 18030-2000, so the 2005 swap of U+1E3F and U+E7C7 is applied."""
    m = {}
    for c in range(0x80, 0x110000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        m[c] = chr(c).encode("gb18030")
    assert m[0x1E3F] == b"\x81\x35\xF4\x37" and m[0xE7C7] == b"\xA8\xBC"
    m[0x1E3F], m[0xE7C7] = m[0xE7C7], m[0x1E3F]
    for c, code in GB18030_EXTRA.items():
        m[c] = bytes([code >> 8, code & 0xFF])
    return m
