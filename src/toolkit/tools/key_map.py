#!/usr/bin/env python3
# Gives every character of the given texts that the X server's keyboard map
# lacks a key of its own, once, and holds the map until it is stopped:
#   key_map.py TEXT... &
# xdotool types a character the map lacks by binding it to a spare key,
# pressing it and unbinding it again, and every client rereads the map each
# time: a window that reads the press after the unbinding gets another
# character or none. With the characters bound beforehand, xdotool types
# them as fast as plain letters. The keys taken are the multimedia keys
# (XF86 key symbols), which no test presses; keys with no symbol at all stay
# free for xdotool's own binding. Prints "bound" once the map holds the
# characters, then waits for SIGTERM with its connection open: a virtual
# display resets its keyboard map when its last client leaves, as between two
# windows of a test. Exit status 1 when there are not enough such keys.
import ctypes
import ctypes.util
import signal
import sys

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

MULTIMEDIA_FIRST, MULTIMEDIA_LAST = 0x1008FF00, 0x1008FFFF


def keysym_of(character):
    code = ord(character)
    return code if code <= 0xFF else 0x01000000 | code


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("key_map.py: no X display")
first, last = ctypes.c_int(), ctypes.c_int()
x11.XDisplayKeycodes(display, ctypes.byref(first), ctypes.byref(last))
count = last.value - first.value + 1
per_key = ctypes.c_int()
table = x11.XGetKeyboardMapping(display, first.value, count, ctypes.byref(per_key))
rows = {first.value + k: [table[k * per_key.value + level] for level in range(per_key.value)] for k in range(count)}
x11.XFree(table)

present = {sym for row in rows.values() for sym in row}
wanted = []
for character in "".join(sys.argv[1:]):
    sym = keysym_of(character)
    if ord(character) > 0x7F and sym not in present and sym not in wanted:
        wanted.append(sym)
spare = [code for code, row in rows.items() if any(MULTIMEDIA_FIRST <= s <= MULTIMEDIA_LAST for s in row)]
if len(spare) < len(wanted):
    sys.exit(f"key_map.py: {len(wanted)} characters but only {len(spare)} spare keys")
for code, sym in zip(spare, wanted):
    # The same symbol on both levels, so Shift held or not types it.
    row = (ctypes.c_ulong * per_key.value)(*([sym, sym] + [0] * (per_key.value - 2)))
    x11.XChangeKeyboardMapping(display, code, per_key.value, row, 1)
x11.XSync(display, 0)
print("bound", flush=True)
signal.pause()
