#!/usr/bin/env python3
"""Draws the page's three pictures as original pixel art and writes them as PNG.

ui/assets/logo.png           the brand mark (8-bit RGB)
ui/assets/grass-block.png    the Vanilla mode button (8-bit RGBA)
ui/assets/crafting-table.png the Modded mode button (8-bit RGBA)

Every picture is drawn on a small grid and each grid cell is scaled up to a
square of pixels, so the page can show it pixelated at any size. The noise is
a fixed linear congruential sequence: the same script always writes the same
bytes. Run from anywhere: python3 scripts/draw-artwork.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "ui", "assets")


class Noise:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows, channels):
    colour_type = 6 if channels == 4 else 2
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += png_chunk(b"IDAT", zlib.compress(raw, 9))
    data += png_chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def scale(grid, factor, channels):
    rows = []
    for line in grid:
        row = []
        for cell in line:
            row.extend(list(cell[:channels]) * factor)
        for _ in range(factor):
            rows.append(row)
    return rows


def shade(colour, amount):
    return tuple(max(0, min(255, int(c * amount))) for c in colour[:3]) + (255,)


def jitter(colour, noise, spread=0.14):
    return shade(colour, 1.0 - spread / 2 + noise.next() * spread)


# An isometric cube on a 32 x 34 grid: the top face is a rhombus, the two side
# faces are parallelograms below it. `paint(face, u, v)` gives the colour of a
# face at texture coordinates u, v in [0, 1).
def cube(paint):
    width, height = 32, 34
    grid = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            cx, cy = x + 0.5, y + 0.5
            if abs(cx - 16) / 16 + abs(cy - 8) / 8 <= 1:
                # Rhombus to square: the two diagonal axes of the top face.
                u = ((cx - 16) / 16 + (cy - 8) / 8 + 1) / 2
                v = ((cy - 8) / 8 - (cx - 16) / 16 + 1) / 2
                grid[y][x] = paint("top", min(u, 0.999), min(v, 0.999))
            elif cx < 16:
                top = 8 + cx / 2
                if top <= cy <= top + 18:
                    grid[y][x] = shade(paint("side", cx / 16, (cy - top) / 18), 0.78)
            else:
                top = 16 - (cx - 16) / 2
                if top <= cy <= top + 18:
                    grid[y][x] = shade(paint("side", (cx - 16) / 16, (cy - top) / 18), 0.92)
    return grid


def grass_block():
    noise = Noise(7)
    grass, grass_dark, dirt, dirt_dark = (96, 190, 82), (70, 150, 60), (134, 96, 62), (104, 72, 46)

    def paint(face, u, v):
        if face == "top":
            return jitter(grass if noise.next() > 0.25 else grass_dark, noise)
        cell = int(u * 8)
        fringe = 0.22 + 0.08 * ((cell * 5) % 3)
        if v < fringe:
            return jitter(grass, noise)
        return jitter(dirt if noise.next() > 0.3 else dirt_dark, noise)

    return cube(paint)


def crafting_table():
    noise = Noise(11)
    plank, plank_dark, frame, tool = (176, 126, 72), (140, 96, 52), (96, 62, 34), (70, 70, 78)

    def paint(face, u, v):
        if face == "top":
            gu, gv = u * 12, v * 12
            if gu < 1 or gu > 11 or gv < 1 or gv > 11:
                return jitter(frame, noise)
            if int(gu) in (4, 8) or int(gv) in (4, 8):
                return jitter(plank_dark, noise, 0.08)
            return jitter(plank, noise)
        if v < 0.12:
            return jitter(frame, noise)
        # A saw on one column and a hammer head on another, drawn as blocks.
        if 0.18 < u < 0.32 and 0.25 < v < 0.85:
            return jitter(tool, noise, 0.1)
        if 0.6 < u < 0.86 and 0.28 < v < 0.42:
            return jitter(tool, noise, 0.1)
        if 0.7 < u < 0.76 and 0.42 < v < 0.9:
            return jitter(frame, noise, 0.1)
        return jitter(plank if int(v * 6) % 2 else plank_dark, noise, 0.1)

    return cube(paint)


LOGO = [
    "................",
    "................",
    ".##..........##.",
    ".#=#........#=#.",
    "..#=#......#=#..",
    "..#==#....#==#..",
    "...#=#....#=#...",
    "...#==#..#==#...",
    "....#=#..#=#....",
    "....#==##==#....",
    ".....#====#.....",
    ".....#====#.....",
    "......#==#......",
    "......####......",
    "................",
    "................",
]


def logo():
    top, bottom = (58, 34, 120), (22, 18, 40)
    ink = {"#": (245, 242, 255), "=": (139, 92, 246)}
    grid = []
    size = len(LOGO)
    for y, line in enumerate(LOGO):
        row = []
        for x, mark in enumerate(line):
            if mark in ink:
                row.append(ink[mark] + (255,))
            else:
                t = (x + y) / (2 * size - 2)
                row.append(tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
        grid.append(row)
    return grid


def main():
    os.makedirs(ASSETS, exist_ok=True)
    pictures = [
        ("logo.png", logo(), 16, 3),
        ("grass-block.png", grass_block(), 8, 4),
        ("crafting-table.png", crafting_table(), 8, 4),
    ]
    for name, grid, factor, channels in pictures:
        rows = scale(grid, factor, channels)
        write_png(os.path.join(ASSETS, name), len(grid[0]) * factor, len(grid) * factor, rows, channels)


if __name__ == "__main__":
    main()
