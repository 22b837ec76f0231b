#!/usr/bin/env python3
"""Draws the 32x32 device icons of the chain picture as PNG files.

Run once after changing a picture; the PNG files are kept in the tree and
compiled into the library. Each icon is a rounded plate in the family's
colour with a simple white mark."""
import struct
import zlib

SIZE = 32

def png(pixels):
    raw = b''.join(b'\x00' + bytes(v for px in row for v in px) for row in pixels)
    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)
    head = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', head) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')

def plate(colour, mark):
    px = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            inside = 2 <= x < SIZE - 2 and 2 <= y < SIZE - 2
            corner = (x in (2, SIZE - 3)) and (y in (2, SIZE - 3))
            if not inside or corner:
                row.append((0, 0, 0, 0))
            elif mark(x, y):
                row.append((255, 255, 255, 255))
            else:
                row.append(colour + (255,))
        px.append(row)
    return px

def ring(x, y):
    d = (x - 15.5) ** 2 + (y - 15.5) ** 2
    return 64 <= d <= 100

def bars(x, y):
    return y >= 8 and y <= 24 and x in (8, 9, 14, 15, 20, 21) and y >= 24 - (x // 2)

def box(x, y):
    return (x in (8, 23) and 8 <= y <= 23) or (y in (8, 23) and 8 <= x <= 23)

def needle(x, y):
    return ring(x, y) or (abs((x - 15.5) - (15.5 - y)) < 1 and x >= 16 and y <= 16)

def plus(x, y):
    return (14 <= x <= 17 and 8 <= y <= 23) or (14 <= y <= 17 and 8 <= x <= 23)

def dot(x, y):
    return (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 30

def wave(x, y):
    import math
    return abs(y - (16 + 6 * math.sin(x / 3.0))) < 1.2 and 6 <= x <= 25

def stripes(x, y):
    return 8 <= y <= 23 and 8 <= x <= 23 and (x + y) % 6 < 2

ICONS = [
    ('meter', (200, 40, 40), ring),
    ('controller', (200, 110, 20), dot),
    ('inputbox', (40, 110, 200), box),
    ('display', (60, 60, 60), bars),
    ('gauge', (20, 140, 80), needle),
    ('obd', (90, 60, 160), stripes),
    ('thermocouple', (190, 60, 120), wave),
    ('boost', (40, 150, 170), plus),
    ('interface', (110, 110, 110), box),
    ('logger', (30, 70, 140), bars),
    ('rpmconverter', (220, 150, 0), wave),
    ('thermoamp', (170, 40, 90), dot),
    ('pressuresensor', (0, 120, 120), ring),
]

if __name__ == '__main__':
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    for name, colour, mark in ICONS:
        with open(os.path.join(here, name + '.png'), 'wb') as f:
            f.write(png(plate(colour, mark)))
