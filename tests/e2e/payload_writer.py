"""Payloads written byte by byte from the container format, as another
builder would write them: a program part, then a count byte and the sections
(kind byte, 32-bit little-endian length, data), then the trailer (0x3288 and
the directory's offset, both little-endian)."""
import struct

GIF, MEDIA, AUTHOR, HOMEPAGE, SOUNDFONT = 1, 2, 3, 4, 5

# The start of a Windows program as a file manager sees it; never run.
WINDOWS_PROGRAM = b"MZ" + bytes(58) + struct.pack("<I", 64) + b"PE\0\0" + bytes(60)


def presentation(program, sections):
    directory = len(program)
    body = bytes([len(sections)]) + b"".join(bytes([kind]) + struct.pack("<I", len(data)) + data
                                             for kind, data in sections)
    return program + body + struct.pack("<HI", 0x3288, directory)


def sections_of(file_bytes):
    """(kind, data) of each section, read back the way the viewer reads them."""
    magic, at = struct.unpack("<HI", file_bytes[-6:])
    assert magic == 0x3288, "no payload"
    count = file_bytes[at]
    at += 1
    out = []
    for _ in range(count):
        kind, length = struct.unpack("<BI", file_bytes[at:at + 5])
        out.append((kind, file_bytes[at + 5:at + 5 + length]))
        at += 5 + length
    return out
