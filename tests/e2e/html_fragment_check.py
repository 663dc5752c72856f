#!/usr/bin/env python3
"""Reads an HTML fragment of quorvex-show on standard input and checks it with
Python's own HTML parser: only the style, pre and span elements, each closed in
order; every span styled with two exact colours, blinking only as its class;
and the text of the pre element (references resolved) the same as the file
named as the first argument. Prints what is wrong and ends with 1, else 0."""
import re
import sys
from html.parser import HTMLParser

SPAN_STYLE = re.compile(r"color:#[0-9A-F]{6};background-color:#[0-9A-F]{6}")
PALETTE = {"000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA", "AA5500", "AAAAAA",
           "555555", "5555FF", "55FF55", "55FFFF", "FF5555", "FF55FF", "FFFF55", "FFFFFF"}


class Fragment(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []
        self.text = ""
        self.pres = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in ("style", "pre", "span"):
            self.faults.append("element <%s>" % tag)
        if tag == "pre":
            self.pres += 1
        if tag == "span":
            style = attrs.pop("style", "")
            if not SPAN_STYLE.fullmatch(style):
                self.faults.append("span style %r" % style)
            for colour in re.findall(r"#([0-9A-F]{6})", style):
                if colour not in PALETTE:
                    self.faults.append("colour #%s not of the palette" % colour)
            if attrs.pop("class", "quorvex-blink") != "quorvex-blink":
                self.faults.append("span class")
            if attrs:
                self.faults.append("span attributes %r" % attrs)
            if any(t == "span" for t in self.open):
                self.faults.append("a span inside a span")
        self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.faults.append("</%s> closes %r" % (tag, self.open))
            return
        self.open.pop()

    def handle_data(self, data):
        if "pre" in self.open:
            self.text += data
        elif "style" not in self.open and data.strip():
            self.faults.append("text outside the pre element: %r" % data)

    def handle_comment(self, data):
        self.faults.append("a comment")

    def handle_decl(self, decl):
        self.faults.append("a declaration")

    def handle_pi(self, data):
        self.faults.append("a processing instruction")


def main():
    fragment = sys.stdin.buffer.read().decode("utf-8")
    expected = open(sys.argv[1], encoding="utf-8").read()
    parser = Fragment()
    parser.feed(fragment)
    parser.close()
    faults = parser.faults
    if parser.open:
        faults.append("left open: %r" % parser.open)
    if parser.pres != 1:
        faults.append("%d pre elements" % parser.pres)
    # HTML drops the line end right after <pre>; this parser keeps it.
    text = parser.text[1:] if parser.text.startswith("\n") else "<no line end after pre>" + parser.text
    if text != expected:
        faults.append("text %r, not %r" % (text, expected))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
