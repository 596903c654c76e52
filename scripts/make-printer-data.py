#!/usr/bin/env python3
"""Writes the printer system files of data/PRINTER from Nubo's own glyphs
(scripts/printer-font.txt) and patterns made here: "nl10-cbm" (the NL-10's
32 KiB character ROM: draft glyphs, NLQ glyphs built from them, the
identification text and the quote-mode texts) and "mps803" (the MPS-803's
512 characters of 6 x 7 dots). No printer's own ROM is used.

    scripts/make-printer-data.py [output folder]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_font():
    glyphs = {}
    name = None
    rows = []
    with open(os.path.join(HERE, "printer-font.txt")) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#") and not set(line) <= set("#."):
                continue
            if line.startswith("= "):
                if name is not None:
                    glyphs[name] = rows
                name = line[2:]
                rows = []
            elif line:
                rows.append([c == "#" for c in line])
    if name is not None:
        glyphs[name] = rows
    for key, rows in glyphs.items():
        assert len(rows) == 8 and all(len(r) == 5 for r in rows), key
    return glyphs


FONT = read_font()
NAMED = {"space": " ", "backslash": "\\"}


def glyph(ch):
    for key, value in NAMED.items():
        if ch == value:
            return FONT[key]
    return FONT[ch]


def blank():
    return [[False] * 5 for _ in range(8)]


def with_mark(rows, kind):
    """A national variant: the letter with a mark in its top row."""
    out = [list(r) for r in rows]
    if kind == 0:
        out[0] = [False, True, False, True, False]
    elif kind == 1:
        out[0] = [False, False, True, False, False]
    else:
        out[0] = [False, True, True, True, False]
    return out


def pattern(n):
    """A block-graphics pattern of our own for graphics glyph number n."""
    rows = blank()
    kind = n % 8
    k = (n // 8) % 5
    for r in range(8):
        for c in range(5):
            if kind == 0:
                on = r == k + 1
            elif kind == 1:
                on = c == k
            elif kind == 2:
                on = (r + c + k) % 2 == 0 and r < 7
            elif kind == 3:
                on = r < 7 and (r <= k + 1) and (c <= k)
            elif kind == 4:
                on = r < 7 and (r == 3 or c == 2)
            elif kind == 5:
                on = r < 7 and (r in (0, 6) or c in (0, 4))
            elif kind == 6:
                on = r < 7 and abs(r - 3) + abs(c - 2) <= 1 + k % 3
            else:
                on = r < 7 and (r >= 6 - k)
            rows[r][c] = on
    return rows


def slashed_zero():
    rows = [list(r) for r in glyph("0")]
    for r, c in ((2, 3), (3, 2), (4, 1)):
        rows[r][c] = True
    return rows


def nl10_glyph_rows():
    """The 200 draft glyphs of the NL-10 character ROM as 5 x 8 pictures."""
    g = [blank() for _ in range(200)]
    for code in range(32, 127):
        g[code] = glyph(chr(code))
    letters = "aeioucnAOUaeiouyAEINOUcsaeiouAE"
    for i in range(31):
        g[i] = with_mark(glyph(letters[i]), i % 3)
    g[6] = FONT["pound"]
    g[31] = slashed_zero()
    g[127] = FONT["uparrow"]
    g[128] = FONT["leftarrow"]
    for i in range(129, 200):
        g[i] = pattern(i)
    g[166] = blank()
    return g


def draft_bytes(rows):
    """Attribute and 11 columns; the 5 font columns are the even columns 0-8,
    so that no two neighbouring columns set the same dot."""
    cols = [0] * 11
    for c in range(5):
        value = 0
        for r in range(8):
            if rows[r][c]:
                value |= 0x80 >> r
        cols[2 * c] = value
    used = [i for i in range(11) if cols[i]]
    first = min(used) if used else 0
    last = min((max(used) + 2) if used else 8, 11)
    first = min(first, 7)
    return bytes([0x80 | (first << 4) | last] + cols)


def nlq_from_draft(draft):
    """A 47-byte NLQ glyph from a draft glyph, as the printer derives it."""
    g = bytearray(47)
    g[0] = 0xFF if draft[0] & 0x80 else 0
    for j in range(6):
        col = draft[2 * j + 1]
        for k in (4 * j + 1, 4 * j + 3, 4 * j + 24, 4 * j + 26):
            g[k] = col
    return bytes(g)


QUOTE_TEXTS = {
    5: "WHT", 17: "DOWN", 18: "RVS", 19: "HOME", 20: "DEL", 28: "RED", 29: "RIGHT", 30: "GRN", 31: "BLU",
    129: "ORNG", 133: "F1", 134: "F3", 135: "F5", 136: "F7", 137: "F2", 138: "F4", 139: "F6", 140: "F8",
    144: "BLK", 145: "UP", 146: "OFF", 147: "CLR", 148: "INST", 149: "BRN", 150: "LRED", 151: "GRY1",
    152: "GRY2", 153: "LGRN", 154: "LBLU", 155: "GRY3", 156: "PUR", 157: "LEFT", 158: "YEL", 159: "CYN",
}


def nl10_rom():
    rom = bytearray(32768)
    drafts = [draft_bytes(r) for r in nl10_glyph_rows()]
    for i, d in enumerate(drafts):
        rom[12 * i:12 * i + 12] = d
    for i in range(129):
        nlq = nlq_from_draft(drafts[i])
        for upper, lower in ((0x960, 0x2191), (0x1578, 0x2DA9)):
            rom[upper + 24 * i:upper + 24 * i + 24] = nlq[0:24]
            rom[lower + 24 * i:lower + 24 * i + 23] = nlq[24:47]
    rom[0x3C7C:0x3C7C + 20] = b"STAR NL-10C VER 1.1" + b"\xff"
    text_at = 0x4400
    for code, text in sorted(QUOTE_TEXTS.items()):
        entry = (0x428C if code < 32 else 0x41CC) + 2 * code
        rom[entry] = (text_at >> 8) & 0x7F
        rom[entry + 1] = text_at & 0xFF
        data = ("{" + text + "}").encode() + b"\xff"
        rom[text_at:text_at + len(data)] = data
        text_at += len(data)
    return bytes(rom)


def mps803_rows(rows):
    """7 dot rows: a glyph with a descender and an empty top row moves up."""
    if not any(rows[0]) and any(rows[7]):
        rows = rows[1:8]
    else:
        rows = rows[0:7]
    out = []
    for r in rows:
        value = 0
        for c in range(5):
            if r[c]:
                value |= 0x80 >> c
        out.append(value)
    return bytes(out)


def mps803_charset():
    out = bytearray()
    for half in (0, 1):
        for code in range(256):
            base = code & 0x7F
            if code < 0x20 or 0x80 <= code < 0xA0:
                rows = blank()
            elif code >= 0xC0:
                rows = None
                base = 0x60 + (code & 0x1F) if code < 0xE0 else 0xA0 + (code & 0x1F)
                if code == 0xFF:
                    base = 0x7E
                code = base
            if code < 0x20 or 0x80 <= code < 0xA0:
                pass
            elif 0x20 <= code < 0x40:
                rows = glyph(chr(code))
            elif code == 0x40:
                rows = glyph("@")
            elif 0x41 <= code <= 0x5A:
                rows = glyph(chr(code + 32) if half else chr(code))
            elif code == 0x5B:
                rows = glyph("[")
            elif code == 0x5C:
                rows = FONT["pound"]
            elif code == 0x5D:
                rows = glyph("]")
            elif code == 0x5E:
                rows = FONT["uparrow"]
            elif code == 0x5F:
                rows = FONT["leftarrow"]
            elif half and 0x61 <= code <= 0x7A:
                rows = glyph(chr(code - 32))
            elif 0x60 <= code < 0x80:
                rows = pattern(134 + code - 0x60)
            elif code == 0xA0:
                rows = blank()
            else:
                rows = pattern(166 + code - 0xA0)
            out += mps803_rows(rows)
    assert len(out) == 3584
    return bytes(out)


PALETTE = """# Nubo palette: the printers' two colours
#
# Each line: red green blue dither, hexadecimal.
#
#  0 Black (a dot)
00 00 00 0
#  1 White (the paper)
FF FF FF F
"""


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "data", "PRINTER")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "nl10-cbm"), "wb") as f:
        f.write(nl10_rom())
    with open(os.path.join(folder, "mps803"), "wb") as f:
        f.write(mps803_charset())
    with open(os.path.join(folder, "mps803.ypl"), "w") as f:
        f.write(PALETTE)


if __name__ == "__main__":
    main()
