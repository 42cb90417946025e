#!/usr/bin/python3
"""collect_han.py SOURCE OUT: writes the code points (hex, one a line) of the
Han characters in SOURCE, plus the CJK punctuation and full-width forms found
there and the two characters of the Chinese language name, for hb-subset's
--unicodes-file."""
import sys

HAN = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x3FFFF)]
CJK_MARKS = [(0x3000, 0x303F), (0xFF00, 0xFFEF)]


def within(c, ranges):
    return any(lo <= c <= hi for lo, hi in ranges)


def main():
    text = open(sys.argv[1], encoding="utf-8").read() + "中文"
    points = sorted({ord(ch) for ch in text if within(ord(ch), HAN + CJK_MARKS)})
    with open(sys.argv[2] + ".part", "w", encoding="ascii") as out:
        out.write("".join(f"{c:X}\n" for c in points))
    import os
    os.replace(sys.argv[2] + ".part", sys.argv[2])


if __name__ == "__main__":
    main()
