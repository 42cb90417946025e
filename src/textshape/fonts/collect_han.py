#!/usr/bin/python3
"""collect_han.py SOURCE OUT: writes the code points (hex, one a line) of the
Chinese face for hb-subset's --unicodes-file: every character of the CJK
Unified Ideographs and Extension A, the CJK punctuation and the full-width
forms, so that any Chinese name is drawn with the one built-in weight; the
Han characters of SOURCE that lie outside those blocks (compatibility and
later extensions); and the symbols the windows set beside their texts that
the Latin faces lack (arrows, geometric shapes such as the option pills'
square, check marks). The face is the last fallback of every family and of
the shaper, so these symbols are drawn in every language."""
import os
import sys

WHOLE = [(0x3000, 0x303F), (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xFF00, 0xFFEF)]
OTHER_HAN = [(0xF900, 0xFAFF), (0x20000, 0x3FFFF)]
SYMBOLS = [(0x2190, 0x21FF), (0x25A0, 0x25FF), (0x2713, 0x2717)]


def within(c, ranges):
    return any(lo <= c <= hi for lo, hi in ranges)


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    points = {ord(ch) for ch in text if within(ord(ch), OTHER_HAN)}
    points |= {c for lo, hi in WHOLE + SYMBOLS for c in range(lo, hi + 1)}
    with open(sys.argv[2] + ".part", "w", encoding="ascii") as out:
        out.write("".join(f"{c:X}\n" for c in sorted(points)))
    os.replace(sys.argv[2] + ".part", sys.argv[2])


if __name__ == "__main__":
    main()
