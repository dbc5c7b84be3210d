"""Writes small pictures as PNG files, in pure Python, for the scripts that
draw the project's built-in images. The output depends on the pixels only,
so the images come out byte for byte the same on every run."""
import struct
import zlib

# PNG colour types by the number of channels of a pixel.
_COLOUR_TYPES = {3: 2, 4: 6}  # RGB, RGB with alpha


def write_png(path, rows):
    """Writes rows (top to bottom, each a list of equally long pixel tuples
    of 8-bit channels: (r, g, b) or (r, g, b, a)) to path as an 8-bit PNG
    without filtering, compressed at level 9."""
    height = len(rows)
    width = len(rows[0]) if height else 0
    channels = len(rows[0][0]) if width else 3
    if channels not in _COLOUR_TYPES:
        raise ValueError("a pixel has %d channels; only 3 (RGB) and 4 (RGBA) are written" % channels)
    if any(len(row) != width or any(len(px) != channels for px in row) for row in rows):
        raise ValueError("the rows are not all %d pixels of %d channels" % (width, channels))
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, _COLOUR_TYPES[channels], 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))
