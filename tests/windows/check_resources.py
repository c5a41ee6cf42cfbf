"""Fails when a Windows program lacks the project's icon (the pictures of
app/windows/pellux.ico, byte for byte) or its version information, read
from the program's resource section. Data appended after the image (a
presentation's payload) is no part of it.
Usage: check_resources.py ICON.ico LICENSE PROGRAM.exe ..."""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
PRODUCT = "Pellux Executable Viewer"
VERSION = "1.1b"


def resources(path):
    """{type: {name: bytes}} of the first language of each resource."""
    with open(path, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path}: not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    rsrc_rva, rsrc_size = struct.unpack_from("<II", image, optional + 96 + 2 * 8)  # data directory 2
    if rsrc_size == 0:
        return {}
    for i in range(sections):
        name, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", image, optional + optional_size + 40 * i)
        if rva <= rsrc_rva < rva + max(vsize, raw_size):
            base = raw + (rsrc_rva - rva)
            break
    else:
        raise ValueError(f"{path}: no section holds the resources")

    def entries(offset):
        named, ids = struct.unpack_from("<12xHH", image, base + offset)
        for n in range(named + ids):
            key, target = struct.unpack_from("<II", image, base + offset + 16 + 8 * n)
            yield key, target

    found = {}
    for kind, types in entries(0):
        for name, languages in entries(types & 0x7FFFFFFF):
            _, leaf = next(entries(languages & 0x7FFFFFFF))
            data_rva, size = struct.unpack_from("<II", image, base + leaf)
            start = raw + (data_rva - rva)
            found.setdefault(kind, {})[name] = image[start:start + size]
    return found


def version_strings(block):
    """The StringFileInfo texts of a VS_VERSIONINFO block."""
    texts = {}

    def walk(offset, end, depth):
        while offset + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, offset)
            if length == 0:
                return
            key_end = offset + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[offset + 6:key_end].decode("utf-16-le")
            value = (key_end + 2 + 3) & ~3
            if depth == 3 and kind == 1:
                texts[key] = block[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
            else:
                children = value + (value_length if kind == 0 else 2 * value_length)
                walk((children + 3) & ~3, offset + length, depth + 1)
            offset = (offset + length + 3) & ~3

    walk(0, len(block), 0)
    return texts


def icon_pictures(path):
    """(width, height, bits) and the image bytes of each picture of an .ico file."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    pictures = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        pictures.append(((w or 256, h or 256, bits), data[offset:offset + size]))
    return pictures


def problems(icon_file, copyright, program):
    found = resources(program)
    wanted = icon_pictures(icon_file)
    out = []
    groups = found.get(RT_GROUP_ICON, {})
    if len(groups) != 1:
        return [f"{program}: {len(groups)} icon groups, not 1"]
    group = next(iter(groups.values()))
    count = struct.unpack_from("<H", group, 4)[0]
    pictures = []
    for i in range(count):
        w, h, _, _, _, bits, size, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        pictures.append(((w or 256, h or 256, bits), found.get(RT_ICON, {}).get(number)))
    if pictures != wanted:
        out.append(f"{program}: the icon is not the one of {icon_file}: "
                   f"{[p[0] for p in pictures]} against {[p[0] for p in wanted]}")
    versions = found.get(RT_VERSION, {})
    if len(versions) != 1:
        return out + [f"{program}: no version information"]
    texts = version_strings(next(iter(versions.values())))
    expected = {"ProductName": PRODUCT, "ProductVersion": VERSION, "FileVersion": VERSION}
    for key, value in expected.items():
        if texts.get(key) != value:
            out.append(f"{program}: {key} is {texts.get(key)!r}, not {value!r}")
    if not texts.get("FileDescription"):
        out.append(f"{program}: no description")
    if texts.get("LegalCopyright") != copyright:
        out.append(f"{program}: the copyright is {texts.get('LegalCopyright')!r}, not the licence's {copyright!r}")
    return out


def main():
    icon_file, licence, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(licence) as f:
        copyright = next(line.strip() for line in f if line.startswith("Copyright "))
    failures = [p for program in programs for p in problems(icon_file, copyright, program)]
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
