"""Keys and mouse buttons for a game under Xvfb, straight through the XTEST
extension: a process per press is far too slow on a loaded machine.

    from xtest_input import XTest
    x = XTest(":110")
    x.key("space", True); x.key("space", False)
    x.move(537, 590); x.button(1, True); x.button(1, False)
    x.grab("/tmp/screen.png")  # the whole screen as a PNG
"""
import ctypes
import struct
import threading
import zlib

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


def _png(width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rgb_rows), 6)) + chunk(b"IEND", b""))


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

    def grab(self, path):
        """Writes the whole screen (a 24- or 32-bit TrueColor root) to path as a PNG."""
        with self._lock:
            root = _x11.XDefaultRootWindow(self._dpy)
            unused_root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            _x11.XGetGeometry(self._dpy, root, ctypes.byref(unused_root), ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
            pointer = _x11.XGetImage(self._dpy, root, 0, 0, width.value, height.value, 0xFFFFFFFF, 2)  # ZPixmap
            if not pointer:
                return False
            image = ctypes.cast(pointer, ctypes.POINTER(_XImage)).contents
            raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            rows = []
            for row in range(image.height):
                line = raw[row * image.bytes_per_line:row * image.bytes_per_line + image.width * 4]
                rgb = bytearray(image.width * 3)
                rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
                rows.append(bytes(rgb))
            size = (image.width, image.height)
            image.destroy_image(pointer)
        with open(path, "wb") as f:
            f.write(_png(size[0], size[1], rows))
        return True
