#!/usr/bin/env python3
# Reads a window's pixels straight from the X server (a few milliseconds a
# read, where a screenshot tool takes a tenth of a second or more):
#   region_probe.py WINDOW X Y W H green|painted|changed [TIMEOUT] [-- COMMAND...]
# Reads the region once, runs the command (a click), then reads the region
# until it has no green pixel ("green": the finished ring's label), holds
# more than one colour ("painted"), or differs from the first read in more
# than 2 % of its samples ("changed"), and prints the milliseconds from the
# moment the command returned; exit status 1 when the timeout passed.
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
timeout = float(args[6]) if len(args) > 6 else 5.0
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


def done(px):
    if not px:
        return False
    if want == "changed":
        return len(px) == len(first) and sum(1 for a, b in zip(px, first) if a != b) * 50 > len(px)
    if want == "green":
        return sum(1 for r, g, b in px if g > r + 60 and g > b + 20) <= 1
    return len(set(px)) > 1  # painted


first = pixels()
if command:
    subprocess.run(command, check=True)
start = time.monotonic()
while not done(pixels()):
    if time.monotonic() - start > timeout:
        print("timeout")
        sys.exit(1)
    time.sleep(0.002)
print(f"{1000 * (time.monotonic() - start):.0f}")
