#!/usr/bin/env python3
"""Turns a terminal screen captured with its colours (tmux capture-pane -e:
UTF-8 text and SGR sequences) into an ANSI art file that a renderer of ANSI
art draws: code page 437 bytes, CR LF line ends, each colour as one
"ESC [ 0 ; ... m" with bold for the bright foregrounds.

    screen_to_ansi.py CAPTURE ANSI_FILE

Colours come in any of the forms a terminal multiplexer writes them: the
eight ANSI colours and their bright forms (30-37, 90-97, 40-47, 100-107),
bold, the 256-colour and the RGB forms; each is taken as the nearest of the
PC's sixteen. Empty rows at the end are left out."""

import re
import sys

# The PC's sixteen colours, in its order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
# ANSI colour n (red 1, green 2, ...) is PC colour ANSI_TO_PC[n] (blue 1, green 2, ...).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# ANSI art's SGR colour for PC colour n, the other way.
PC_TO_ANSI = [ANSI_TO_PC.index(n) for n in range(8)]

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[ -/]*[@-~]|[^\[])")


def nearest(rgb):
    return min(range(16), key=lambda n: sum((a - b) ** 2 for a, b in zip(PALETTE[n], rgb)))


def colour_256(n):
    if n < 8:
        return ANSI_TO_PC[n]
    if n < 16:
        return ANSI_TO_PC[n - 8] + 8
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return nearest((steps[n // 36], steps[n // 6 % 6], steps[n % 6]))
    grey = 8 + 10 * (n - 232)
    return nearest((grey, grey, grey))


class Rendition:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.blink = 7, 0, False, False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 5:
                self.blink = True
            elif c == 25:
                self.blink = False
            elif 30 <= c <= 37:
                self.fg = ANSI_TO_PC[c - 30]
            elif 90 <= c <= 97:
                self.fg = ANSI_TO_PC[c - 90] + 8
            elif c == 39:
                self.fg = 7
            elif 40 <= c <= 47:
                self.bg = ANSI_TO_PC[c - 40]
            elif 100 <= c <= 107:
                self.bg = ANSI_TO_PC[c - 100] + 8
            elif c == 49:
                self.bg = 0
            elif c in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    colour = colour_256(codes[i + 2])
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    colour = nearest(tuple(codes[i + 2:i + 5]))
                    i += 4
                else:
                    colour = 7 if c == 38 else 0
                if c == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def sgr(self):
        fg = self.fg + (8 if self.bold and self.fg < 8 else 0)
        parts = ["0"]
        if fg >= 8:
            parts.append("1")
        if self.blink:
            parts.append("5")
        parts.append(str(30 + PC_TO_ANSI[fg % 8]))
        parts.append(str(40 + PC_TO_ANSI[self.bg % 8]))
        return "\x1b[" + ";".join(parts) + "m"


def convert(capture):
    lines = capture.split("\n")
    while lines and not SGR.sub("", lines[-1]).strip():
        lines.pop()
    out = bytearray()
    rendition = Rendition()
    for line in lines:
        position = 0
        for match in SGR.finditer(line):
            out += text(line[position:match.start()], rendition)
            rendition.apply(match.group(1))
            position = match.end()
        out += text(line[position:], rendition)
        out += b"\r\n"
    return bytes(out) + b"\x1b[0m"


def text(piece, rendition):
    """A run of text in the rendition in force, other escapes dropped."""
    piece = OTHER_ESCAPE.sub("", piece)
    if not piece:
        return b""
    return rendition.sgr().encode("ascii") + piece.encode("cp437", errors="replace")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: screen_to_ansi.py CAPTURE ANSI_FILE")
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        capture = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(convert(capture))


if __name__ == "__main__":
    main()
