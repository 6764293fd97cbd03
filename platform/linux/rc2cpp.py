#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiles the program's resource script into the tables of the Linux system layer.

    rc2cpp.py Ostrel.rc OstrelResources.cpp

The build writes OstrelResources.cpp into its own folder and compiles it into the layer.

It reads the part of the resource-script language that the script uses: ICON, DIALOGEX
with CONTROL statements, STRINGTABLE, VERSIONINFO and raw data of type 240 (dialog-init
data). Numbers and style names are handed to the C++ compiler as they stand, so they
take their values from Win32.h and resource.h. Whatever else the script holds is for
Windows alone (a manifest, the language) and is left out.
"""
import os
import re
import sys

TOKEN = re.compile(r'\s*(?:("(?:[^"\\]|\\.|"")*")|([A-Za-z_][A-Za-z0-9_]*)|(0[xX][0-9A-Fa-f]+L?|[0-9]+L?)|(.))', re.S)


def strip_comments(text):
    out, i = [], 0
    for m in re.finditer(r'"(?:[^"\\]|\\.|"")*"|//[^\n]*|/\*.*?\*/', text, re.S):
        out.append(text[i:m.start()])
        out.append(m.group(0) if m.group(0).startswith('"') else " ")
        i = m.end()
    out.append(text[i:])
    # Preprocessor lines are the compiler's business on Windows, and resource.h's here.
    return re.sub(r"^\s*#.*$", "", "".join(out), flags=re.M)


def tokens(text):
    for line_no, line in enumerate(text.split("\n"), 1):
        pos = 0
        while pos < len(line):
            m = TOKEN.match(line, pos)
            if not m or m.end() == pos:
                break
            pos = m.end()
            string, name, number, other = m.groups()
            if string is not None:
                yield ("str", unescape(string[1:-1]), line_no)
            elif name is not None:
                yield ("name", name, line_no)
            elif number is not None:
                yield ("num", number, line_no)
            elif other.strip():
                yield ("op", other, line_no)


def unescape(s):
    """The bytes of a resource-script string: C escapes, octal ones included, and "" for "."""
    out, i = bytearray(), 0
    simple = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "\\": 92, '"': 34, "'": 39}
    while i < len(s):
        c = s[i]
        if c == '"':  # "" stands for one quote
            out.append(34)
            i += 2
        elif c != "\\":
            out += c.encode("cp1252")
            i += 1
        elif s[i + 1] in simple:
            out.append(simple[s[i + 1]])
            i += 2
        elif s[i + 1] in "xX":
            m = re.match(r"[0-9A-Fa-f]{1,2}", s[i + 2:])
            out.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
        else:
            m = re.match(r"[0-7]{1,3}", s[i + 1:])
            out.append(int(m.group(0), 8))
            i += 1 + len(m.group(0))
    return bytes(out)


def c_string(b):
    """A C++ literal for bytes b; octal escapes cannot swallow the digits that follow."""
    return '"' + "".join(chr(x) if 32 <= x < 127 and x not in (34, 92, 63) else "\\%03o" % x for x in b) + '"'


class Parser:
    def __init__(self, text):
        self.toks = list(tokens(text))
        self.i = 0

    def peek(self, k=0):
        return self.toks[self.i + k] if self.i + k < len(self.toks) else ("eof", None, 0)

    def next(self):
        tok = self.peek()
        self.i += 1
        return tok

    def fail(self, what):
        kind, value, line = self.peek()
        raise SystemExit("rc2cpp: line %d: %s, found %r" % (line, what, value))

    def expect(self, kind, value=None):
        tok = self.next()
        if tok[0] != kind or (value is not None and tok[1] != value):
            self.i -= 1
            self.fail("expected %s" % (value or kind))
        return tok[1]

    def at(self, *names):
        kind, value, _ = self.peek()
        return kind == "name" and value in names or kind == "op" and value in names

    def begin(self):
        if self.at("BEGIN", "{"):
            self.next()
        else:
            self.fail("expected BEGIN")

    def end(self):
        if self.at("END", "}"):
            self.next()
            return True
        return False

    def comma(self):
        if self.at(","):
            self.next()

    def expr(self):
        """A number or style expression, as C++ text: names, numbers, | and unary -."""
        parts = []
        while True:
            sign = ""
            if self.at("-", "NOT"):
                sign = "-" if self.next()[1] == "-" else "~"
            kind, value, _ = self.next()
            if kind not in ("name", "num"):
                self.i -= 1
                self.fail("expected a number or a name")
            parts.append(sign + (value.rstrip("L") if kind == "num" else value))
            if not self.at("|"):
                return " ".join(parts)
            parts.append(self.next()[1])


def parse(path):
    with open(path, encoding="ascii") as f:
        p = Parser(strip_comments(f.read()))
    res = {"icons": [], "dialogs": [], "strings": [], "dlginit": [], "version": None}
    while p.peek()[0] != "eof":
        if p.at("LANGUAGE"):
            p.next()
            p.expr(), p.comma(), p.expr()
            continue
        if p.at("STRINGTABLE"):
            p.next()
            p.begin()
            while not p.end():
                ident = p.expr()
                p.comma()
                res["strings"].append((ident, p.expect("str")))
            continue
        ident = p.expr()
        kind, value, _ = p.next()
        if value == "ICON":
            with open(os.path.join(os.path.dirname(path), p.expect("str").decode()), "rb") as f:
                res["icons"].append((ident, f.read()))
        elif value == "DIALOGEX":
            res["dialogs"].append(parse_dialog(p, ident))
        elif value == "VERSIONINFO":
            res["version"] = parse_version(p)
        elif value == "240":
            res["dlginit"].append((ident, parse_dlginit(p)))
        elif value == "RT_MANIFEST":
            p.expect("str")  # what Windows reads of the program; nothing here
        else:
            p.i -= 1
            p.fail("unknown resource type")
    return res


def parse_dialog(p, ident):
    d = {"id": ident, "rect": [], "style": "0", "exstyle": "0", "caption": b"", "font": None, "items": []}
    for k in range(4):
        d["rect"].append(p.expr())
        if k < 3:
            p.comma()
    while not p.at("BEGIN", "{"):
        key = p.expect("name")
        if key == "STYLE":
            d["style"] = p.expr()
        elif key == "EXSTYLE":
            d["exstyle"] = p.expr()
        elif key == "CAPTION":
            d["caption"] = p.expect("str")
        elif key == "FONT":
            size = p.expr()
            p.comma()
            face = p.expect("str")
            p.comma()
            weight = p.expr()
            p.comma()
            p.expr()  # italic
            p.comma()
            d["font"] = (size, face, weight, p.expr())
        else:
            p.i -= 1
            p.fail("unknown dialog option")
    p.begin()
    while not p.end():
        p.expect("name", "CONTROL")
        text = p.expect("str") if p.peek()[0] == "str" else p.expr()
        p.comma()
        cid = p.expr()
        p.comma()
        cls = p.expect("str").decode()
        p.comma()
        style = p.expr()
        rect = []
        for _ in range(4):
            p.comma()
            rect.append(p.expr())
        d["items"].append((text, cid, cls, style, rect))
    return d


def parse_dlginit(p):
    """Raw data: numbers are WORDs, or DWORDs with an L; strings are taken byte for byte.
    Each record is a control id, a message, the length of its text, and the text."""
    p.begin()
    data = []
    while not p.end():
        kind, value, _ = p.peek()
        if kind == "str":
            p.next()
            data.append(("bytes", value))
        else:
            data.append(("dword" if kind == "num" and value.endswith("L") else "word", p.expr()))
        p.comma()
    for k, (kind, value) in enumerate(data):
        if kind == "dword" and k + 1 < len(data) and data[k + 1][0] == "bytes" and int(value, 0) != len(data[k + 1][1]):
            raise SystemExit("rc2cpp: dialog-init text %r is %d bytes, not %s" % (data[k + 1][1], len(data[k + 1][1]), value))
    return data


def parse_version(p):
    v = {"fixed": {}, "strings": []}
    while not p.at("BEGIN", "{"):
        key = p.expect("name")
        values = [p.expr()]
        while p.at(","):
            p.next()
            values.append(p.expr())
        v["fixed"][key] = values
    p.begin()
    while not p.end():
        p.expect("name", "BLOCK")
        block = p.expect("str")
        p.begin()
        while not p.end():
            if p.at("BLOCK"):
                p.next()
                p.expect("str")
                p.begin()
                while not p.end():
                    p.expect("name", "VALUE")
                    key = p.expect("str")
                    p.comma()
                    v["strings"].append((key, p.expect("str")))
            else:
                p.expect("name", "VALUE")
                p.expect("str")
                while p.at(","):
                    p.next()
                    p.expr()
        del block
    return v


def emit(res, out, includes):
    w = out.append
    w("// Generated by platform/linux/rc2cpp.py from resources/Ostrel.rc: do not edit.")
    w('#include "OstrelExt.h"')
    for header in includes:  # the script's own headers, for the symbols it uses
        w('#include "%s"' % header)
    w("")
    w("#include <iterator>")
    w("")
    w("namespace {")
    w("")
    w("constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;")
    w("")
    w("// Raw data is little-endian, as on Windows.")
    w("#define WORD_BYTES(x) BYTE((x) & 0xFF), BYTE((x) >> 8 & 0xFF)")
    w("#define DWORD_BYTES(x) WORD_BYTES((x) & 0xFFFF), WORD_BYTES((x) >> 16 & 0xFFFF)")
    table = []
    for ident, data in res["icons"]:
        w("")
        w("const BYTE kIcon_%s[] = {" % ident)
        for k in range(0, len(data), 24):
            w("    " + ", ".join("0x%02x" % b for b in data[k:k + 24]) + ",")
        w("};")
        table.append("{RT_GROUP_ICON, %s, kIcon_%s, sizeof kIcon_%s}" % (ident, ident, ident))
    for d in res["dialogs"]:
        w("")
        w("const OSTREL_DLGITEMTEMPLATE kItems_%s[] = {" % d["id"])
        for text, cid, cls, style, rect in d["items"]:
            text = c_string(text) if isinstance(text, bytes) else "MAKEINTRESOURCE(%s)" % text
            w('    {"%s", %s, %s, %s, kChild | %s},' % (cls, cid, text, ", ".join(rect), style))
        w("};")
        size, face, weight, charset = d["font"]
        w("")
        w("const OSTREL_DLGTEMPLATE kDialog_%s = {" % d["id"])
        w("    %s," % d["style"])
        w("    %s," % d["exstyle"])
        w("    %s," % ", ".join(d["rect"]))
        w("    %s," % c_string(d["caption"]))
        w("    %s, %s, %s, %s," % (c_string(face), size, weight, charset))
        w("    kItems_%s, static_cast<int>(std::size(kItems_%s))," % (d["id"], d["id"]))
        w("};")
        table.append("{RT_DIALOG, %s, &kDialog_%s, sizeof kDialog_%s}" % (d["id"], d["id"], d["id"]))
    for ident, data in res["dlginit"]:
        w("")
        w("const BYTE kDlgInit_%s[] = {" % ident)
        for kind, value in data:
            if kind == "bytes":
                w("    " + ", ".join("0x%02x" % b for b in value) + ",")
            else:
                w("    %s_BYTES(%s)," % (kind.upper(), value))
        w("};")
        table.append("{MAKEINTRESOURCE(240), %s, kDlgInit_%s, sizeof kDlgInit_%s}" % (ident, ident, ident))
    for ident, text in res["strings"]:
        w("")
        w("constexpr char kString_%s[] = %s;" % (ident, c_string(text)))
        table.append("{RT_STRING, %s, kString_%s, sizeof kString_%s - 1}" % (ident, ident, ident))
    v = res["version"]
    if v:
        strings = [(k.decode(), val.decode("cp1252")) for k, val in v["strings"]]
        w("")
        w("const char* const kVersionStrings[][2] = {")
        for k, val in v["strings"]:
            w("    {%s, %s}," % (c_string(k), c_string(val)))
        w("};")
        fv, pv = v["fixed"]["FILEVERSION"], v["fixed"]["PRODUCTVERSION"]
        w("")
        w("const VERSIONRECORD kVersion = {")
        w("    {%s}, {%s}, %s, %s, kVersionStrings, static_cast<int>(std::size(kVersionStrings))," %
          (", ".join(fv), ", ".join(pv), v["fixed"]["FILEOS"][0], v["fixed"]["FILETYPE"][0]))
        w("};")
        table.append("{RT_VERSION, VS_VERSION_INFO, &kVersion, sizeof kVersion}")
    w("")
    w("}  // namespace")
    if v:
        fields = [(k, val) for k, val in strings if k in ("FileVersion", "ProductVersion")]
        fields += [("FileType", v["fixed"]["FILETYPE"][0]), ("FileOS", v["fixed"]["FILEOS"][0])]
        fields += [(k, val) for k, val in strings if k not in ("FileVersion", "ProductVersion")]
        # ASCII, as readelf shows it.
        text = "\0".join("%s=%s" % kv for kv in fields).replace("\u00a9", "(C)").encode("ascii", "replace")
        w("")
        w("// The version record as text in a section of its own, for readelf -p .ostrel.version.")
        w('[[gnu::used, gnu::section(".ostrel.version")]] const char g_VersionText[] = %s;' % c_string(text))
    w("")
    w("const RESOURCE g_Resources[] = {")
    for entry in table:
        w("    %s," % entry)
    w("};")
    w("const int g_nResources = static_cast<int>(std::size(g_Resources));")


def main(src, dst):
    res = parse(src)
    with open(src) as f:
        includes = re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M)
    out = []
    emit(res, out, includes)
    text = "\n".join(out) + "\n"
    if not os.path.exists(dst) or open(dst).read() != text:
        with open(dst, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
