"""Keys and mouse buttons for a game under Xvfb, straight through the XTEST
extension: a process per press is far too slow on a loaded machine.

    from xtest_input import XTest
    x = XTest(":110")
    x.key("space", True); x.key("space", False)
    x.move(537, 590); x.button(1, True); x.button(1, False)
"""
import ctypes
import threading

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class XTest:
    def __init__(self, display):
        self._dpy = _x11.XOpenDisplay(display.encode())
        self._lock = threading.Lock()

    def key(self, name, down):
        with self._lock:
            code = _x11.XKeysymToKeycode(self._dpy, _x11.XStringToKeysym(name.encode()))
            _xtst.XTestFakeKeyEvent(self._dpy, code, 1 if down else 0, 0)
            _x11.XFlush(self._dpy)

    def move(self, x, y):
        with self._lock:
            _xtst.XTestFakeMotionEvent(self._dpy, -1, x, y, 0)
            _x11.XFlush(self._dpy)

    def button(self, number, down):
        with self._lock:
            _xtst.XTestFakeButtonEvent(self._dpy, number, 1 if down else 0, 0)
            _x11.XFlush(self._dpy)
