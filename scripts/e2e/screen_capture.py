"""The virtual screen's pixels, read from the X server in this process.

An image tool started for every look cost a fifth of a second of processor time each, and the
journeys look often while they wait for something to be drawn.
"""

import ctypes
import struct
import zlib

_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFFFFFFFFFF


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


class _XWindowAttributes(ctypes.Structure):
    # The leading fields of XWindowAttributes; the rest is room the server's answer may fill.
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("rest", ctypes.c_byte * 256),
    ]


_xlib = None
_display = None


def _connection():
    global _xlib, _display
    if _display is None:
        _xlib = ctypes.CDLL("libX11.so.6")
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        _xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        _xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        _xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        _display = _xlib.XOpenDisplay(None)
        if not _display:
            raise RuntimeError("cannot open the X display to read the screen")
    return _xlib, _display


def rgb_pixels():
    """The whole screen as (width, height, rgb bytes), three bytes a pixel, row after row."""
    xlib, display = _connection()
    root = xlib.XDefaultRootWindow(display)
    attributes = _XWindowAttributes()
    if not xlib.XGetWindowAttributes(display, root, ctypes.byref(attributes)):
        raise RuntimeError("cannot read the screen's size")
    width, height = attributes.width, attributes.height
    image = xlib.XGetImage(display, root, 0, 0, width, height, _ALL_PLANES, _ZPIXMAP)
    if not image:
        raise RuntimeError("the X server gave no image of the screen")
    try:
        header = image.contents
        if header.bits_per_pixel != 32 or header.byte_order != 0 or header.red_mask != 0xFF0000:
            raise RuntimeError("unexpected screen format: %d bits a pixel" % header.bits_per_pixel)
        stride = header.bytes_per_line
        data = ctypes.string_at(header.data, stride * height)
    finally:
        xlib.XDestroyImage(image)
    if stride != width * 4:
        data = b"".join(data[row * stride:row * stride + width * 4] for row in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    return width, height, bytes(rgb)


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_bytes(width, height, rgb):
    """A PNG of `rgb`'s pixels, three bytes each, row after row."""
    row = width * 3
    raw = b"".join(b"\x00" + rgb[y * row:(y + 1) * row] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(raw, 6)) + _chunk(b"IEND", b""))


def plain_png(width, height, colour):
    """A PNG of one colour, so that a journey's pictures need no image library."""
    return png_bytes(width, height, bytes(colour) * (width * height))


def write_png(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(png_bytes(width, height, rgb))
