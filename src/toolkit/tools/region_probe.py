#!/usr/bin/env python3
# Reads a window's pixels straight from the X server (a few milliseconds a
# read, where a screenshot tool takes a tenth of a second or more):
#   region_probe.py WINDOW X Y W H green|painted|changed|settled|like=PICTURE.ppm [TIMEOUT] [-- COMMAND...]
# Reads the region once, runs the command (a click), then reads the region
# until it has no green pixel ("green": the finished ring's label), holds
# more than one colour ("painted"), differs from the first read in more
# than 2 % of its samples ("changed"), has not changed for a second
# ("settled": then the milliseconds printed are those to its last change,
# the time the last of the keys the command typed took to reach the
# screen), or looks like a kept picture of the region ("like": a binary PPM
# of W x H pixels, at most 2 % of the samples more than 6 % off in a
# channel), and prints the milliseconds from the moment the command
# returned; exit status 1 when the timeout passed.
import ctypes
import ctypes.util
import subprocess
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]

args = sys.argv[1:]
command = []
if "--" in args:
    command = args[args.index("--") + 1:]
    args = args[:args.index("--")]
window, x, y, w, h = (int(v, 0) for v in args[:5])
want = args[5]
timeout = float(args[6]) if len(args) > 6 else 60.0
display = x11.XOpenDisplay(None)
# A window that went away mid-read is a failed read, not the end of the probe.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ctypes.cast(ERROR_HANDLER, ctypes.c_void_p))


def pixels():
    image = x11.XGetImage(display, window, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return []
    out = []
    for j in range(0, h, 2):
        for i in range(0, w, 2):
            p = x11.XGetPixel(image, i, j)
            out.append(((p >> 16) & 255, (p >> 8) & 255, p & 255))
    x11.XFree(ctypes.c_void_p(image))
    return out


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; comments skipped
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[1]) != w or int(fields[2]) != h or int(fields[3]) != 255:
        sys.exit(f"{path}: not a {w} x {h} binary PPM")
    raster = data[at + 1:]
    return [tuple(raster[3 * (j * w + i):3 * (j * w + i) + 3]) for j in range(0, h, 2) for i in range(0, w, 2)]


def like(px, picture):
    off = sum(1 for a, b in zip(px, picture) if max(abs(a[k] - b[k]) for k in range(3)) > 15)
    return len(px) == len(picture) and off * 50 <= len(px)


def done(px):
    if not px:
        return False
    if want.startswith("like="):
        return like(px, picture)
    if want == "changed":
        return len(px) == len(first) and sum(1 for a, b in zip(px, first) if a != b) * 50 > len(px)
    if want == "green":
        return sum(1 for r, g, b in px if g > r + 60 and g > b + 20) <= 1
    return len(set(px)) > 1  # painted


picture = read_ppm(want[5:]) if want.startswith("like=") else None
first = pixels()
if command:
    subprocess.run(command, check=True)
start = time.monotonic()
if want == "settled":
    last, last_change = first, 0.0
    while time.monotonic() - start - last_change < 1.0:
        if time.monotonic() - start > timeout:
            print("timeout")
            sys.exit(1)
        now = pixels()
        if now and now != last:
            last, last_change = now, time.monotonic() - start
        time.sleep(0.002)
    print(f"{1000 * last_change:.0f}")
    sys.exit(0)
while not done(pixels()):
    if time.monotonic() - start > timeout:
        print("timeout")
        sys.exit(1)
    time.sleep(0.002)
print(f"{1000 * (time.monotonic() - start):.0f}")
