#!/usr/bin/env python3
"""Writes the trouble-code description table of the OBD-II pages.

usage: make_trouble_texts.py CODES_DAT OUTPUT_CPP

CODES_DAT is scantool's OBD-II code list (Debian package "scantool",
/usr/share/scantool/codes.dat; see README beside this script for where the
texts come from and their licence). It is an unpacked Allegro data file:
"slh.ALL.", a big-endian object count, then per object its properties
("prop", a four-letter type, a big-endian length, the bytes), its type, its
stored and its unpacked length, and its bytes. The code objects (PCODES,
UCODES, ...) hold rows "code TAB maker TAB description" separated by
newlines; an object's first row starts right after its header, and its last
row may lack the newline, so the file is read by its headers and never by
lines.

The table holds the generic codes P0001-P0A29, P2000-P2A05, P3400-P3497 and
U0001-U0431, sorted by their two-byte form, each text shortened to at most
63 characters.
"""

import os
import re
import struct
import sys

MAX_TEXT = 63
GENERIC_RANGES = [("P0001", "P0A29"), ("P2000", "P2A05"), ("P3400", "P3497"), ("U0001", "U0431")]
CODE = re.compile(rb"[PCBU][0-9A-F]{4}")
# The list holds 2064 generic rows and the joined pair; far fewer means a
# different or damaged file.
FEWEST_ROWS = 2000

# Always applied, in order: the manner of the page's own examples.
ABBREVIATIONS = [
    (r"\s+-\s+See Trouble Code.*$", ""),
    ('"', "'"),
    (r"\(Bank (\d)\)", r"(B\1)"),
    (r"\(Bank (\d)([ ,])", r"(B\1\2"),
    (r"Communication [Ww]ith ", "Comm. "),
    (r"Regulator", "Reg."),
    (r"Control Circuit ?/ ?Open", "Circuit Open"),
]

# Applied one after another only while a text is still too long: the usual
# workshop abbreviations, the most readable first.
WHEN_TOO_LONG = [
    (r"Range/Performance", "Range/Perf."),
    (r"Range Performance", "Range/Perf."),
    (r"Performance", "Perf."),
    (r"Temperature", "Temp."),
    (r"Evaporative Emissions? \(EVAP\)", "EVAP"),
    (r"Evaporative Emissions?( Control)? System", "EVAP System"),
    (r"Exhaust Gas Recirculation", "EGR"),
    (r"Secondary Air Injection", "SAI"),
    (r"Intake Manifold Tuning \(IMT\)", "IMT"),
    (r"Timing Reference", "Timing Ref."),
    (r"Thermostat Regulating", "Regulating"),
    (r"Manifold Absolute Pressure", "MAP"),
    (r"Barometric", "Baro."),
    (r"Torque Converter Clutch", "TCC"),
    (r"Transmission", "Trans."),
    (r"Turbo/Super Charger", "Turbo/Supercharger"),
    (r"Intermittent", "Intermit."),
    (r"Malfunction", "Malf."),
    (r"Position", "Pos."),
    (r"Pressure", "Press."),
    (r"Correlation", "Corr."),
    (r"Direct Ozone Reduction", "DOR"),
    (r"Multi-Function", "Multi-Func."),
    (r"Electronics", "Elec."),
    (r"Invalid Data Received From", "Invalid Data From"),
    (r"Software Incompatibility [Ww]ith", "Software Incompat."),
    (r"Injection", "Inj."),
    (r"\(Cam/Rotor/Injector\)", "(Cam/Rotor/Inj.)"),
    (r"Control Module", "CM"),
    (r"Control", "Ctrl."),
    (r"Voltage", "Volt."),
    (r"Problem", "Prob."),
    (r"Circuit", "Circ."),
    (r"Sensor", "Sens."),
]


def fail(message):
    sys.stderr.write("make_trouble_texts: %s\n" % message)
    sys.exit(1)


def read_objects(data):
    """The datafile's objects as {NAME: bytes}; stops at the first fault."""
    if len(data) < 12 or data[:8] != b"slh.ALL.":
        if data[:4] == b"slh!":
            fail("the code list is a packed Allegro data file; only unpacked ones are read")
        fail("the code list is not an unpacked Allegro data file")
    count = struct.unpack(">I", data[8:12])[0]
    at = 12
    objects = {}

    def take(length):
        nonlocal at
        if length > len(data) - at:
            fail("the code list ends inside an object (offset %d)" % at)
        piece = data[at:at + length]
        at += length
        return piece

    for _ in range(count):
        props = {}
        while data[at:at + 4] == b"prop":
            take(4)
            kind = take(4)
            length = struct.unpack(">I", take(4))[0]
            props[kind] = take(length)
        take(4)  # the object's type
        stored, unpacked = struct.unpack(">II", take(8))
        if stored != unpacked:
            fail("object %r is packed; only unpacked objects are read" % props.get(b"NAME"))
        objects[props.get(b"NAME", b"")] = take(stored)
    return objects


def rows_of(body):
    """(code, maker, description) rows of one object, the joined pair split."""
    rows = []
    for line in body.split(b"\n"):
        if not line.strip():
            continue
        fields = line.split(b"\t")
        # Two rows run together without their newline: the first row's text
        # ends in the second row's code, which lost its maker on the way.
        while len(fields) > 3 and CODE.fullmatch(fields[2][-5:]) and fields[2][:-5].strip():
            rows.append((fields[0], fields[1], fields[2][:-5]))
            fields = [fields[2][-5:], fields[1]] + fields[3:]
        if len(fields) != 3:
            fail("a row of the code list has no code, maker and text: %r" % line[:80])
        # Makers' rows carry odd codes ("P03O2"); only well-formed ones can be generic.
        if CODE.fullmatch(fields[0]):
            rows.append(tuple(fields))
    return rows


def windows_text(code, text):
    try:
        return text.decode("cp1252")
    except UnicodeDecodeError as e:
        fail("the text of %s is not Windows-1252 (byte 0x%02X): %r" % (code, text[e.start], text[:80]))


def two_byte_form(code):
    letter = "PCBU".index(code[0])
    return (letter << 14) | int(code[1:], 16)


def generic(code):
    value = two_byte_form(code)
    return any(two_byte_form(lo) <= value <= two_byte_form(hi) for lo, hi in GENERIC_RANGES)


def cut_at_word(text, limit):
    if len(text) <= limit:
        return text
    cut = text[:limit + 1].rsplit(" ", 1)[0] if " " in text[:limit + 1] else text[:limit]
    return cut.rstrip(" -/,(")


def shorten(text):
    text = " ".join(text.split())
    for pattern, replacement in ABBREVIATIONS:
        text = re.sub(pattern, replacement, text)
    for pattern, replacement in WHEN_TOO_LONG:
        if len(text) <= MAX_TEXT:
            break
        text = re.sub(pattern, replacement, text)
    return cut_at_word(text, MAX_TEXT)


def c_string(text):
    out = []
    for byte in text.encode("cp1252"):
        ch = chr(byte)
        if ch in '\\"':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append('""\\x%02X""' % byte)
    return '"' + "".join(out) + '"'


def main(argv):
    if len(argv) != 3:
        fail("usage: make_trouble_texts.py CODES_DAT OUTPUT_CPP")
    source, output = argv[1], argv[2]
    if not os.path.isfile(source):
        fail("%s is missing: install the Debian package scantool (scripts/setup does), "
             "or point VQ_OBD_CODE_LIST at its codes.dat" % source)
    with open(source, "rb") as f:
        objects = read_objects(f.read())

    table = {}
    for name in (b"PCODES", b"UCODES"):
        if name not in objects:
            fail("the code list has no %s object" % name.decode())
        for code, maker, text in rows_of(objects[name]):
            code = code.decode("ascii")
            # The first entry with a code is the one used.
            if maker == b"Generic" and generic(code) and two_byte_form(code) not in table:
                table[two_byte_form(code)] = shorten(windows_text(code, text))
    if len(table) < FEWEST_ROWS:
        fail("only %d generic codes in %s" % (len(table), source))

    lines = [
        "// Made by make_trouble_texts.py from %s at build time: do not edit." % os.path.basename(source),
        "// The texts are scantool's (GPL-2+), shortened.",
        '#include "vqpages/ObdConfig.h"',
        "",
        "namespace vq {",
        "",
        "const TroubleText kTroubleTexts[] = {",
    ]
    for code in sorted(table):
        lines.append("    {0x%04X, %s}," % (code, c_string(table[code])))
    lines += [
        "};",
        "const size_t kTroubleTextCount = sizeof kTroubleTexts / sizeof kTroubleTexts[0];",
        "",
        "} // namespace vq",
        "",
    ]
    # Written beside the target and renamed, so a failed run leaves no half table.
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))
    os.replace(temporary, output)


if __name__ == "__main__":
    main(sys.argv)
