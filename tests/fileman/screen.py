"""Screenshots of the X display: xwd's dump of the root window, read and written as PNG."""

import struct
import subprocess
import zlib


class Screen:
    """A screenshot: width, height and rows of (red, green, blue) bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def find(self, colour):
        """(x, y) of the first pixel of this colour, row by row."""
        target, at = bytes(colour), 0
        while True:
            at = self.rgb.find(target, at)
            if at < 0:
                raise ValueError("no pixel of colour %r" % (colour,))
            if at % 3 == 0:
                return (at // 3) % self.width, (at // 3) // self.width
            at += 1

    def count(self, colour):
        """How many pixels have exactly this colour."""
        target = bytes(colour)
        return sum(1 for at in range(0, len(self.rgb), 3) if self.rgb[at:at + 3] == target)

    def save_png(self, path):
        rows = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                        for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def grab():
    """The root window of $DISPLAY (a 24- or 32-bit true-colour screen)."""
    dump = subprocess.run(["xwd", "-root", "-silent"], check=True,
                          stdout=subprocess.PIPE).stdout
    fields = struct.unpack(">25I", dump[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError("xwd: %d bits per pixel" % bits_per_pixel)
    size = bits_per_pixel // 8
    pixels = dump[header_size + 12 * colours:]
    order = "little" if byte_order == 0 else "big"
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    rgb = bytearray(width * height * 3)
    for y in range(height):
        start = y * bytes_per_line
        for x in range(width):
            value = int.from_bytes(pixels[start + x * size:start + (x + 1) * size], order)
            at = (y * width + x) * 3
            rgb[at] = (value >> shifts[0]) & 0xFF
            rgb[at + 1] = (value >> shifts[1]) & 0xFF
            rgb[at + 2] = (value >> shifts[2]) & 0xFF
    return Screen(width, height, bytes(rgb))
