#!/usr/bin/python3
"""Types keys into the X display through XTest, one connection for all of
them, and prints when each was sent (wall clock, milliseconds, as JSON), so
a benchmark can time each key from its sending: xdotool started once per key
spends tens of milliseconds before its key goes out.

  xkeys.py START_MS GAP:KEY GAP:KEY ...

waits until START_MS (wall clock), then for each pair sends KEY (an X keysym
name, "e" or "space") and waits GAP milliseconds."""
import ctypes
import json
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the X display")
start = float(sys.argv[1]) / 1000
plan = [(int(gap), key) for gap, key in (a.split(":", 1) for a in sys.argv[2:])]
codes = {key: x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode())) for _, key in plan}
time.sleep(max(0.0, start - time.time()))
sent = []
for gap, key in plan:
    sent.append(round(time.time() * 1000, 1))
    xtst.XTestFakeKeyEvent(display, codes[key], 1, 0)
    x11.XFlush(display)
    xtst.XTestFakeKeyEvent(display, codes[key], 0, 0)
    x11.XFlush(display)
    time.sleep(gap / 1000)
print(json.dumps(sent))
