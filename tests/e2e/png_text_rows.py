#!/usr/bin/env python3
"""Prints the size of a PNG image of text in 8 by 16 pixel cells (palette
colours, as an ANSI art renderer writes them), then for each row of cells the
colours other than black that it shows, as RRGGBB, in order of first use."""
import struct
import sys
import zlib


def rows_of(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    pos, idat, palette = 8, b"", []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = ["%02X%02X%02X" % tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert colour_type == 3 and interlace == 0 and depth in (1, 2, 4, 8), "not a palette image"
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    pixels, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 1] if i else 0
            up = previous[i]
            corner = previous[i - 1] if i else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        per_byte = 8 // depth
        row = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            row.append(palette[(byte >> shift) & ((1 << depth) - 1)])
        pixels.append(row)
    return width, height, pixels


def main():
    width, height, pixels = rows_of(sys.argv[1])
    print("%dx%d" % (width, height))
    for top in range(0, height, 16):
        seen = []
        for y in range(top, min(top + 16, height)):
            for colour in pixels[y]:
                if colour != "000000" and colour not in seen:
                    seen.append(colour)
        print(" ".join(seen))


if __name__ == "__main__":
    main()
