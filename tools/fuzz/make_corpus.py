#!/usr/bin/env python3
"""Writes the seed corpora tools/fuzz/corpus/<target>/ from the readable seeds below.

A family seed is the 12-byte header of harness.h, then the raw ECI (3 bytes, when header ECI slot 1 asks for
it), then `primary`, then the data. Header byte 0 names the
symbology by its number (the harness takes a number of the family as it is).
Run: tools/fuzz/make_corpus.py  (rewrites the corpus directories it knows)."""
import hashlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ALL_OUTPUTS = 0x1F  # raster, vector, SVG, EPS, TXT
DATA, UNICODE, GS1, ESCAPE = 0, 1, 2, 8
SPECIAL = {-1: 0x80, 0: 0x81, 200: 0x8B, 1000: 0x8D}


def opt(v):
    """The header byte that option_value() turns into v."""
    if 0 <= v < 0x80:
        return v
    if v in SPECIAL:
        return SPECIAL[v]
    if 128 <= v <= 207:
        return 0xB0 + v - 128
    if v & 0xFF == 200 and v >> 8 < 16:
        return 0x90 | (v >> 8)
    if v & 0xFF == 0 and v >> 8 < 16:
        return 0xA0 | (v >> 8)
    raise ValueError(v)


def seed(sym, data, o1=-1, o2=0, o3=0, mode=DATA, options=0, eci=0, scale=1, height=0, layout=0, dot=8,
         colours=0, stack=False, rotation=0, outputs=ALL_OUTPUTS, primary=b"", terminated=False, raw_eci=None):
    if isinstance(data, str):  # Latin-1 bytes as they are, unless in Unicode mode or beyond Latin-1
        try:
            data = data.encode("utf-8" if mode & 7 == UNICODE else "latin-1")
        except UnicodeEncodeError:
            data = data.encode("utf-8")
    if isinstance(primary, str):
        primary = primary.encode("latin-1")
    fields = b""
    if raw_eci is not None:
        eci, fields = 1, raw_eci.to_bytes(3, "big")
    h = bytes([sym & 0xFF, opt(o1), opt(o2), opt(o3), mode, options, eci | (scale << 4), height, layout,
               (dot & 31) | (colours << 5) | (0x80 if stack else 0), rotation | (outputs << 2),
               len(primary) | (0x80 if terminated else 0)])
    return h + fields + primary + data


ECI = {0: 0, 3: 3, 4: 4, 7: 5, 20: 6, 24: 7, 25: 8, 26: 9, 28: 10, 29: 11, 30: 12, 170: 13, 899: 14}
SCALE = {1: 1, 0.5: 0, 2: 3, 1.5: 4, 0.75: 10}

LATIN = "Größe café ½"
CYRILLIC = "Привет мир"
KANJI = "漢字テスト"
HANZI = "汉字条码测试"
GS1_SAMPLES = ["[01]09501101530003[17]250101[10]ABC123", "[00]095011015300000011", "[01]09501101530003",
               "[8200]http://example.com", "[3103]001234[21]XYZ", "[11]991231[15]000229[90]ZZ",
               "[8003]00950110153000SER", "[421]826ABC[4321]1", "[7003]2501011230", "[253]9501101530003ABC",
               "[01]9501101530003", "[01]09501101530004", "(01)09501101530003", "[8020]ABCD[415]9501101530003",
               "[02]09501101530003[37]12", "[91]%41%42", "[91]abc[92]def[93]ghi"]


def family_seeds(numbers, texts):
    """Every number with every text, plus each text under a spread of options."""
    out = []
    for i, n in enumerate(numbers):
        for j, t in enumerate(texts):
            out.append(seed(n, t, rotation=(i + j) & 3, scale=SCALE[[1, 0.5, 2, 1.5][(i + j) & 3]]))
    return out


def linear():
    s = family_seeds([20, 8, 13, 34, 37, 3, 18, 32, 47, 140],
                     ["1234567890", "ABC-123", "A1b2*c3"])
    s += [seed(20, "Hello\x00World\xff", o2=0), seed(60, "code b only"), seed(9, "Extended ~!@#"),
          seed(13, "9501101530003+12"), seed(13, "1234567+12345"), seed(14, "9501101530003"),
          seed(34, "01234567890+98765"), seed(37, "0123456"), seed(38, "01234565"), seed(69, "9780306406157"),
          seed(69, "0-306-40615-2"), seed(2, "123456"), seed(4, "987654"), seed(6, "13579"), seed(7, "24680"),
          seed(89, "1234567890123"), seed(21, "2130000000001"), seed(22, "12345678901"), seed(25, "CODE 93 $%"),
          seed(1, "123-45", o2=2), seed(18, "A123456B"), seed(18, "C0-9$:/.+D"), seed(51, "131070"),
          seed(53, "64570080"), seed(52, "1234567"), seed(129, "12345678"), seed(50, "LOGMARS 1"),
          seed(73, "1M8GDM9AXKP042788"), seed(86, "A1B2C3"), seed(87, "1234567"), seed(32, "Telepen \x7f"),
          seed(47, "1234567", o2=4), seed(96, "%000393206219912345678101040"), seed(98, "a1"),
          seed(99, "A123BJC5D6E71"), seed(140, "1234", o2=8), seed(20, "\\x41\\G\\u00e9", mode=ESCAPE),
          seed(20, LATIN, mode=UNICODE), seed(8, "STACK", stack=True, options=0x01, layout=0x11),
          seed(20, "1234", options=0x10, height=20, colours=1), seed(13, "12345", terminated=True),
          seed(20, "x" * 100, scale=4)]
    return s


def postal():
    s = family_seeds([40, 82, 63, 70, 90, 76, 93, 77, 85, 121],
                     ["12345", "01234567890123456789"])
    s += [seed(40, "12345678901"), seed(82, "12345678901"), seed(63, "12345678"),
          seed(66, "12345678"), seed(67, "12345678"), seed(68, "12345678"), seed(63, "1234567812345678"),
          seed(63, "12345678ABCdef#"), seed(70, "SN34RD1A"), seed(90, "2500GG30250"), seed(76, "15400233-16-4-205"),
          seed(93, "FADTFADT"), seed(77, "123456"), seed(49, "A"), seed(49, "D"), seed(28, "11431"),
          seed(85, "01234567094987654321"), seed(85, "01234567094987654321-01234567891"),
          seed(121, "11210012341234567AB19XY1A"), seed(121, "41038422416563762EF61AH8T"),
          seed(121, "JGB 012100123412345678AB19XY1A 0"), seed(40, "1234", height=0x85)]
    return s


def gs1():
    s = []
    for i, g in enumerate(GS1_SAMPLES):
        s.append(seed([16, 16, 31, 81][i & 3], g, mode=GS1, o2=(i % 4)))
    s += [seed(72, "9501101530003"), seed(75, "09501101530000001"), seed(29, "0950110153000"),
          seed(30, "0950110153000"), seed(79, "0950110153000"), seed(80, "0950110153000"),
          seed(31, "[01]09501101530003[3103]012233[15]991231", mode=GS1),
          seed(81, "[01]09501101530003[3922]795[10]ABC", mode=GS1, o2=2),
          seed(16, "[01]09501101530003", mode=GS1, options=0, eci=0, layout=0x01),
          seed(16, "[01]09501101530003[10]a\x1db", mode=GS1 | ESCAPE), seed(16, "01095011015300031", mode=GS1),
          seed(16, "[01]0950110153000", mode=GS1, height=0x10)]
    for n, p in [(130, "9501101530003"), (130, "95011015"), (130, "9501101530003+12"), (131, "[01]09501101530003"),
                 (132, "0950110153000"), (133, "0950110153000"), (134, "[01]09501101530003"),
                 (135, "01234567890"), (136, "0123456"), (137, "0950110153000"), (138, "0950110153000"),
                 (139, "[01]09501101530003")]:
        s.append(seed(n, "[21]ABC123[17]250101", mode=GS1, primary=p))
    s += [seed(131, "[91]" + "1" * 200, mode=GS1, o1=3, primary="[01]09501101530003"),
          seed(130, "[10]X", mode=GS1, o1=2, primary="9501101530003"),
          seed(139, "[90]A", mode=GS1, o2=3, primary="[01]09501101530003[10]A")]
    return s


def qr():
    texts = ["HELLO WORLD", "0123456789012345", "https://example.com/?q=1", KANJI, LATIN]
    s = family_seeds([58, 97, 145, 143], texts)
    s += [seed(58, KANJI, mode=UNICODE), seed(58, KANJI, mode=UNICODE, o3=200), seed(58, CYRILLIC, mode=UNICODE),
          seed(58, "mask", o3=0x300), seed(58, "version 7", o2=7, o1=4), seed(58, "x" * 300, o1=1),
          seed(58, "[01]09501101530003", mode=GS1), seed(58, "eci", eci=ECI[26]), seed(58, KANJI, eci=ECI[20], mode=UNICODE),
          seed(97, "12345", o2=1), seed(97, "ABCDEF", o2=3, o1=2), seed(97, KANJI, mode=UNICODE, o3=0x200),
          seed(145, "RMQR", o2=11), seed(145, "1234567890" * 5, o1=4), seed(145, "[01]09501101530003", mode=GS1),
          seed(143, "UPNQR\nŠČŽ", mode=UNICODE), seed(104, "A123BJC5D6E71"), seed(58, "dots", options=0x40, dot=10)]
    return s


def datamatrix():
    texts = ["Hello World", "1234567890123456", "ABCDEFGHIJKLMNOP", "edifact ABC>.*", LATIN]
    s = family_seeds([71], texts)
    s += [seed(71, "x" * 40, o2=n) for n in (1, 10, 24, 25, 30)]
    s += [seed(71, "[01]09501101530003[17]250101", mode=GS1), seed(71, CYRILLIC, mode=UNICODE),
          seed(71, "eci", eci=ECI[899]), seed(71, "reader init", options=0x10), seed(71, "\x00\x80\xff" * 10),
          seed(71, "square", o3=100), seed(71, "rect", o3=101), seed(71, "struct", o1=3),
          seed(71, "a" * 500), seed(102, "A123BJC5D6E71"), seed(71, "dots", options=0x40),
          seed(71, "\\G\\R\\E", mode=ESCAPE), seed(71, "C40 TEXT 123 abc def"), seed(71, "X12*>\r X12")]
    return s


def pdf417():
    texts = ["PDF417 sample", "12345678901234567890", "Mixed Case 123 !@#", LATIN]
    s = family_seeds([55, 56, 84], texts)
    s += [seed(55, "x", o1=n) for n in (0, 4, 8)] + [seed(55, "columns", o2=n) for n in (1, 5, 30)]
    s += [seed(84, "micro", o2=n) for n in (1, 2, 3, 4)]
    s += [seed(55, "\x00\x01\x02\xfe\xff" * 20), seed(55, "9" * 100), seed(55, CYRILLIC, mode=UNICODE),
          seed(55, "eci", eci=ECI[899]), seed(55, "init", options=0x10), seed(106, "A123BJC5D6E71"),
          seed(108, "A123BJC5D6E71"), seed(55, "rows", o3=10), seed(84, "9" * 30)]
    return s


def stacked():
    texts = ["Code 16K text", "12345678901234", "lower case abc", "\x00\x7f\x80\xff"]
    s = family_seeds([23, 24, 74], texts)
    s += [seed(23, "[01]09501101530003", mode=GS1), seed(24, "[01]09501101530003", mode=GS1),
          seed(23, "init", options=0x10), seed(74, "init", options=0x10), seed(74, "columns", o2=10),
          seed(74, "rows", o1=5), seed(24, "rows", o1=4), seed(23, "rows", o1=8), seed(110, "A123BJC5D6E71"),
          seed(74, "x" * 200), seed(23, "9" * 70), seed(24, "9" * 81), seed(74, "sep", o3=3, options=0x01)]
    # Code 49: the Shift 1 and Shift 2 starting modes, control characters and DEL, digit runs of each
    # length mod 5 inside the data, 7 and 8 rows (third symbol check), two FNC1s, and each limit.
    s += [seed(24, "\x01\x1b2345\x7f"), seed(24, "a1234"), seed(24, "A123456B1234567C12345678D123456789E"),
          seed(24, "A" * 42), seed(24, "A" * 49), seed(24, "[10]12345[21]A1[90]Z", mode=GS1),
          seed(24, "9" * 82), seed(24, "\xc4"), seed(24, "a" * 30)]
    return s


def aztec():
    texts = ["Aztec Code 2D", "1234567890", "lower UPPER 123 .,", LATIN]
    s = family_seeds([92, 128, 57], texts)
    s += [seed(92, "layers", o2=n) for n in (1, 4, 5, 36)] + [seed(92, "ecc", o1=n) for n in (1, 4)]
    s += [seed(128, str(n)) for n in (0, 25, 255)]
    s += [seed(92, "[01]09501101530003", mode=GS1), seed(92, CYRILLIC, mode=UNICODE), seed(92, "eci", eci=ECI[899]),
          seed(92, "init", options=0x10), seed(112, "A123BJC5D6E71"), seed(92, "\r\n\x00\xff" * 10),
          seed(57, "MaxiCode mode 4", o1=4), seed(57, "mode 5", o1=5), seed(57, "mode 6", o1=6),
          seed(57, "Secondary", o1=2, primary="152382802840001"), seed(57, "Secondary", o1=3, primary="B1050056999"),
          seed(57, "[)>\x1e01\x1d96" + "Data", o1=2, primary="123456789840001"), seed(57, CYRILLIC, mode=UNICODE),
          seed(92, "dots", options=0x40)]
    return s


def dotcode():
    texts = ["DotCode 123", "12345678901234567890", "lower case", LATIN]
    s = family_seeds([115, 141, 144], texts)
    s += [seed(115, "cols", o2=n) for n in (5, 20, 60)] + [seed(141, "v", o2=n) for n in (1, 4, 8, 9, 10)]
    s += [seed(144, "ecc", o1=n) for n in (0, 3, 6)]
    s += [seed(115, "[01]09501101530003", mode=GS1), seed(141, "[01]09501101530003", mode=GS1),
          seed(144, "[01]09501101530003", mode=GS1), seed(115, "mask", o3=0x500), seed(115, "init", options=0x10),
          seed(144, "init", options=0x10), seed(115, CYRILLIC, mode=UNICODE), seed(141, "eci", eci=ECI[899]),
          seed(144, "eci", eci=ECI[26]), seed(141, "\x00\x80\xff" * 8), seed(115, "dots", options=0x40)]
    return s


def hanxin():
    texts = ["Han Xin 123", "0123456789", HANZI, LATIN]
    s = family_seeds([116, 142], texts)
    s += [seed(116, HANZI, mode=UNICODE), seed(116, HANZI, mode=UNICODE, o3=200), seed(142, HANZI, mode=UNICODE),
          seed(142, HANZI, mode=UNICODE, o3=200)] + [seed(116, "v", o2=n) for n in (1, 20, 84)]
    s += [seed(142, "v", o2=n) for n in (1, 7, 13)] + [seed(116, "mask", o3=0x300), seed(142, "ecc", o1=5),
          seed(116, "eci", eci=ECI[29], mode=UNICODE), seed(142, "eci", eci=ECI[899]), seed(142, "init", options=0x10),
          seed(116, "\U0002A700", mode=UNICODE), seed(116, "\x00\x80\xff" * 8), seed(142, "\r\n12 ab", mode=DATA)]
    return s


def render():
    # 12 family bytes, 5 render bytes (scale, dot size, prints, colours), then data.
    out = []
    formats = range(16)
    for i, (n, text) in enumerate([(20, "Render 128"), (13, "9501101530003+12"), (58, "QR render"),
                                   (57, "MaxiCode"), (71, "dm dots"), (144, "ultra"), (23, "16K"),
                                   (34, "01234567890"), (92, "az"), (115, "dot"), (40, "12345"), (55, "pdf")]):
        base = seed(n, "", rotation=i & 3)
        for j in range(2):
            f1, f2 = formats[(2 * i + j) % 16], formats[(2 * i + j + 5) % 16]
            r = bytes([32 * (1 + j), 8, f1 | (0x10 if j else 0), f2 | (0 if j else 0x10), (i & 3)])
            out.append(base + r + text.encode())
    out.append(seed(20, "", options=0x80) + bytes([48, 8, 4, 4 | 0x10, 0x80 | 6 | (5 << 4)]) + b"ff0000" + b"00ff0080" + b"cmyk")
    out.append(seed(71, "", options=0x40) + bytes([32, 30, 7, 6, 1]) + b"dots big")
    out.append(seed(20, "") + bytes([0xE0, 8, 7, 1, 0]) + b"nan scale")
    out.append(seed(20, "") + bytes([0xE3, 8, 7, 1, 0]) + b"huge scale")
    return out


def encode_file():
    out = []
    for i, (n, text) in enumerate([(20, "file input"), (58, "QR from file"), (71, "x" * 300), (13, "9501101530003"),
                                   (92, "stdin"), (55, "pdf"), (20, ""), (20, "missing")]):
        how = [0, 1, 2, 3, 4, 5, 0, 2][i] | ((i & 3) << 3)
        out.append(seed(n, "", rotation=i & 3) + bytes([how]) + text.encode())
    out.append(seed(20, "", mode=UNICODE) + bytes([0]) + LATIN.encode())
    return out


def encode():
    out = [seed(n, "data 123") for n in (-1, 0, 5, 10, 17, 19, 27, 33, 39, 41, 46, 48, 54, 59, 62, 64, 78, 83, 91,
                                          94, 100, 101, 103, 105, 107, 109, 111, 113, 117, 122, 146, 200, 247)]
    out += [seed(20, "A\\x41\\u00E9\\\\", mode=ESCAPE), seed(20, "\\x4", mode=ESCAPE), seed(20, "\\q", mode=ESCAPE),
            seed(20, "\\uD800", mode=ESCAPE), seed(71, "\xef\xbb\xbfA", mode=UNICODE), seed(71, "Ж", mode=UNICODE),
            seed(20, "Ж", mode=UNICODE), seed(20, "\xff\xfe", mode=UNICODE), seed(71, "x", eci=2),
            seed(20, "x", eci=3), seed(99, "a1"), seed(91, "warn", o1=-1), seed(20, "[01]1", mode=GS1),
            seed(71, "[01]09501101530004", mode=GS1), seed(20, "x", mode=5), seed(98, "a" * 111)]
    return out


def charset():
    out = []
    texts = [LATIN, CYRILLIC, KANJI, HANZI, "plain ASCII \\", "\xa5\u203e", "\ue000\ue757", "\U0001F600",
             "\xff\xfe invalid"]
    for i, t in enumerate(texts):
        b = t.encode("utf-8", "surrogatepass") if not t.startswith("\xff") else b"\xff\xfe invalid"
        for which in range(12):
            if (which + i) % 3 == 0:
                out.append(bytes([which, [0, 3, 4, 7, 20, 25, 26, 28, 29, 30, 170][(which + i) % 11] if
                                  (which + i) % 11 < 10 else 0x40, (i & 1)]) + b)
    return out


# ECIs on each side of the boundaries between the one- to four-part ECI forms of each symbology.
RAW_ECIS = {"fuzz_qr": [(58, e) for e in (127, 128, 16383, 16384, 999999)] + [(145, 16384)],
            "fuzz_datamatrix": [(71, e) for e in (126, 127, 16382, 16383, 999999)],
            "fuzz_pdf417": [(55, e) for e in (899, 900, 810899, 810900, 811799, 811800)] + [(84, 900)],
            "fuzz_aztec": [(92, 999999), (92, 1000)] + [(57, e) for e in (1023, 1024, 32767, 32768)],
            "fuzz_dotcode": [(115, 40000), (141, 40000), (144, 810900), (144, 811800)],
            "fuzz_hanxin": [(116, e) for e in (127, 128, 16383, 16384)] + [(142, e) for e in (1023, 1024, 32768)],
            "fuzz_encode": [(20, 3), (58, 811800)]}


def raw_eci_seeds(name):
    return [seed(n, "eci \xe9", raw_eci=e) for n, e in RAW_ECIS.get(name, [])]


TARGETS = {"fuzz_linear": linear, "fuzz_postal": postal, "fuzz_gs1": gs1, "fuzz_qr": qr,
           "fuzz_datamatrix": datamatrix, "fuzz_pdf417": pdf417, "fuzz_stacked": stacked, "fuzz_aztec": aztec,
           "fuzz_dotcode": dotcode, "fuzz_hanxin": hanxin, "fuzz_render": render, "fuzz_encode_file": encode_file,
           "fuzz_encode": encode, "fuzz_charset": charset}

if __name__ == "__main__":
    for name, make in TARGETS.items():
        d = os.path.join(HERE, "corpus", name)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        seeds = make() + raw_eci_seeds(name)
        for s in seeds:
            with open(os.path.join(d, hashlib.sha1(s).hexdigest()[:16]), "wb") as f:
                f.write(s)
        print(name, len(seeds))
