#!/usr/bin/env python3
"""Copies a TrueType font under a new face name.

The window program's fonts "GUIFont" and "DOCFont" are copies of freely
licensed fonts whose licence allows changed copies under a new name. This
rewrites the font's naming table: the family, full, unique and PostScript
names become the new face name, the style name becomes "Regular", the
typographic family and style names are dropped, and every other name (the
copyright, trademark and licence notices) is kept as it is. The other
tables are copied unchanged; table checksums and the file checksum are
recomputed.

usage: rename_font.py SOURCE.ttf TARGET.ttf FACE
"""
import struct
import sys

RENAMED = (1, 3, 4, 6)  # family, unique id, full name, PostScript name
STYLE = 2
DROPPED = (16, 17)  # typographic family and style


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def encode(platform, text):
    return text.encode("utf-16-be") if platform in (0, 3) else text.encode("latin-1")


def new_name_table(old, face):
    fmt, count, string_offset = struct.unpack(">HHH", old[:6])
    records = []
    for i in range(count):
        rec = struct.unpack(">6H", old[6 + 12 * i:18 + 12 * i])
        platform, encoding, language, name_id, length, offset = rec
        raw = old[string_offset + offset:string_offset + offset + length]
        if name_id in DROPPED:
            continue
        if name_id in RENAMED:
            raw = encode(platform, face)
        elif name_id == STYLE:
            raw = encode(platform, "Regular")
        records.append((platform, encoding, language, name_id, raw))
    records.sort(key=lambda r: r[:4])
    head = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    strings = b""
    body = b""
    for platform, encoding, language, name_id, raw in records:
        body += struct.pack(">6H", platform, encoding, language, name_id, len(raw), len(strings))
        strings += raw
    return head + body + strings


def rename(source, face):
    sfnt_version, num_tables = struct.unpack(">IH", source[:6])
    tables = []
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", source[12 + 16 * i:28 + 16 * i])
        tables.append([tag, source[offset:offset + length]])
    for table in tables:
        if table[0] == b"name":
            table[1] = new_name_table(table[1], face)
        if table[0] == b"head":
            table[1] = table[1][:8] + b"\0\0\0\0" + table[1][12:]
    header = source[:12]
    offset = 12 + 16 * num_tables
    directory = b""
    data = b""
    for tag, body in tables:
        directory += struct.pack(">4sIII", tag, checksum(body), offset + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    font = bytearray(header + directory + data)
    adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    for tag, _, table_offset, _ in (struct.unpack(">4sIII", directory[16 * i:16 * i + 16])
                                    for i in range(num_tables)):
        if tag == b"head":
            font[table_offset + 8:table_offset + 12] = struct.pack(">I", adjustment)
    return bytes(font)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        source = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(rename(source, sys.argv[3]))


if __name__ == "__main__":
    main()
