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


def archive(entries, title=b"another builder"):
    """An archive of stored blocks (method "EC2"): a title, the total size,
    then per entry its name, a file date and the data in blocks of at most
    16384 bytes, and an end record. An empty record and the file list come
    first, as some builders write them; the restore passes over both."""
    records = struct.pack("<i", -1)
    records += struct.pack("<i", 9) + b"FILE:LIST" + struct.pack("<I", 0) + b"EC2\0" + \
        struct.pack("<i", -5) + b"a.snd" + struct.pack("<i", 0)
    total = 0
    for name, data in entries:
        blocks = b"".join(struct.pack("<i", -len(data[at:at + 16384])) + data[at:at + 16384]
                          for at in range(0, len(data), 16384))
        records += struct.pack("<i", len(name)) + name + struct.pack("<I", 0x5A210000) + b"EC2\0" + blocks + \
            struct.pack("<i", 0)
        total += len(data)
    return struct.pack("<i", len(title)) + title + struct.pack("<ii", total, 0) + records + struct.pack("<i", 0)


MIDI, WAV, MP3 = 100, 101, 102


def package_layout2(items):
    """(kind, data, frames) items one after another."""
    return struct.pack("<H", len(items)) + b"".join(
        bytes([kind]) + struct.pack("<i", len(data)) + data + struct.pack("<H", len(frames)) +
        b"".join(struct.pack("<H", f) for f in frames) for kind, data, frames in items)


def package_layout1(midi, wav, wav_frames, extension=b".MID"):
    out = bytes([len(extension)]) + extension + struct.pack("<i", len(midi)) + midi + struct.pack("<i", len(wav))
    if wav:
        out += wav + struct.pack("<H", len(wav_frames)) + b"".join(struct.pack("<H", f) for f in wav_frames)
    return out


def gif_with_hidden(data, package_kind, flags, width=96):
    """A one-frame GIF of 256 colours whose pixel indices carry `data` in
    their least significant bits (1 bit per sample): the 2-byte length, the
    292-byte header, then the data; the other bits of the indices vary."""
    header = bytearray(292)
    struct.pack_into("<HxxH", header, 0, 0xFCCF, package_kind)
    header[6:6 + 6] = b"\x05hello"
    struct.pack_into("<iH", header, 268, len(data), 0xA88A)
    header[274] = 0x10  # 1 bit per sample
    header[288] = flags
    hidden = struct.pack(">H", 292) + bytes(header) + data
    bits = [(byte >> (7 - i)) & 1 for byte in hidden for i in range(8)]
    height = (len(bits) + width - 1) // width + 1
    pixels = [((n * 37) & 0xFE) | (bits[n] if n < len(bits) else 0) for n in range(width * height)]
    # Uncompressed LZW at 9 bits: a clear code often enough that the code
    # size never grows.
    codes = []
    for n, index in enumerate(pixels):
        if n % 200 == 0:
            codes.append(256)
        codes.append(index)
    codes.append(257)
    acc, nbits, lzw = 0, 0, bytearray()
    for code in codes:
        acc |= code << nbits
        nbits += 9
        while nbits >= 8:
            lzw.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        lzw.append(acc)
    palette = b"".join(bytes([i, i, 255 - i]) for i in range(256))
    out = bytearray(b"GIF89a" + struct.pack("<HH", width, height) + b"\xF7\x00\x00" + palette)
    out += b"\x2C" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00\x08"
    for at in range(0, len(lzw), 255):
        out += bytes([len(lzw[at:at + 255])]) + lzw[at:at + 255]
    return bytes(out + b"\x00\x3B")
