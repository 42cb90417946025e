#!/usr/bin/python3
"""collect_han.py SOURCE OUT: writes the code points (hex, one a line) of the
Han characters in SOURCE, plus the CJK punctuation and full-width forms found
there, the two characters of the Chinese language name, and the symbols the
windows set beside their texts that the Latin faces lack (arrows, geometric
shapes such as the option pills' square, check marks), for hb-subset's
--unicodes-file. The face is the last fallback of every family and of the
shaper, so these symbols are drawn in every language."""
import sys

HAN = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x3FFFF)]
CJK_MARKS = [(0x3000, 0x303F), (0xFF00, 0xFFEF)]
SYMBOLS = [(0x2190, 0x21FF), (0x25A0, 0x25FF), (0x2713, 0x2717)]


def within(c, ranges):
    return any(lo <= c <= hi for lo, hi in ranges)


def main():
    text = open(sys.argv[1], encoding="utf-8").read() + "中文"
    points = {ord(ch) for ch in text if within(ord(ch), HAN + CJK_MARKS)}
    points |= {c for lo, hi in SYMBOLS for c in range(lo, hi + 1)}
    points = sorted(points)
    with open(sys.argv[2] + ".part", "w", encoding="ascii") as out:
        out.write("".join(f"{c:X}\n" for c in points))
    import os
    os.replace(sys.argv[2] + ".part", sys.argv[2])


if __name__ == "__main__":
    main()
