#!/usr/bin/env python3
"""Draws the program's own bitmaps (list icons, list watermark, player placeholders, default
favicons) and writes them as PNG files under this folder. Standard library only; run it again
after changing a drawing: python3 data/make_art.py"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# One palette for every picture.
WHITE = (255, 255, 255)
SLATE_900 = (15, 23, 42)
SLATE_800 = (30, 41, 59)
SLATE_700 = (51, 65, 85)
SLATE_200 = (226, 232, 240)
SLATE_100 = (241, 245, 249)
BLUE = (37, 99, 235)
BLUE_LIGHT = (96, 165, 250)
TEAL = (13, 148, 136)
TEAL_LIGHT = (94, 234, 212)


def write_png(path, width, height, pixels, alpha):
    """pixels: rows of (r, g, b, a) tuples, a in 0..1."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            if alpha:
                raw += bytes((r, g, b, round(a * 255)))
            else:
                raw += bytes((r, g, b))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    color_type = 6 if alpha else 2
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


# Shapes are predicates over a point (x, y) in picture coordinates.
def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        d1, d2, d3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def play_triangle(cx, cy, size):
    """A play sign centred on its visual middle."""
    h = size
    w = size * 0.87
    left = cx - w * 0.42
    return triangle((left, cy - h / 2), (left, cy + h / 2), (left + w, cy))


def note(cx, cy, s):
    """A pair of beamed eighth notes, s = overall height."""
    head_r = s * 0.16
    stem_w = s * 0.07
    parts = [
        circle(cx - s * 0.28, cy + s * 0.30, head_r),
        circle(cx + s * 0.30, cy + s * 0.22, head_r),
        rounded_rect(cx - s * 0.28 + head_r - stem_w, cy - s * 0.42, cx - s * 0.28 + head_r,
                     cy + s * 0.30, 0),
        rounded_rect(cx + s * 0.30 + head_r - stem_w, cy - s * 0.50, cx + s * 0.30 + head_r,
                     cy + s * 0.22, 0),
        triangle((cx - s * 0.28 + head_r - stem_w, cy - s * 0.42),
                 (cx + s * 0.30 + head_r, cy - s * 0.50),
                 (cx + s * 0.30 + head_r, cy - s * 0.36)),
        triangle((cx - s * 0.28 + head_r - stem_w, cy - s * 0.42),
                 (cx + s * 0.30 + head_r, cy - s * 0.36),
                 (cx - s * 0.28 + head_r - stem_w, cy - s * 0.28)),
    ]
    return lambda x, y: any(p(x, y) for p in parts)


def render(width, height, background, layers, samples=4, alpha=False):
    """background: a colour or a function (x, y) -> colour; layers: (shape, colour, opacity)."""
    rows = []
    offsets = [(i + 0.5) / samples for i in range(samples)]
    for py in range(height):
        row = []
        for px in range(width):
            base = background(px + 0.5, py + 0.5) if callable(background) else background
            r, g, b = base
            a = 0.0 if alpha else 1.0
            for shape, colour, opacity in layers:
                hits = sum(1 for oy in offsets for ox in offsets if shape(px + ox, py + oy))
                cover = hits / (samples * samples) * opacity
                if cover <= 0:
                    continue
                r = r + (colour[0] - r) * cover
                g = g + (colour[1] - g) * cover
                b = b + (colour[2] - b) * cover
                a = a + (1 - a) * cover
            row.append((round(r), round(g), round(b), a))
        rows.append(row)
    return rows


def sprockets(x0, x1, y, hole, gap, r):
    holes = []
    x = x0
    while x + hole <= x1:
        holes.append(rounded_rect(x, y, x + hole, y + hole, r))
        x += hole + gap
    return lambda px, py: any(h(px, py) for h in holes)


def video_icon(size, path):
    s = size
    layers = [
        (rounded_rect(s * 0.06, s * 0.12, s * 0.94, s * 0.88, s * 0.12), SLATE_700, 1.0),
    ]
    if s >= 24:
        hole = s * 0.07
        layers.append((sprockets(s * 0.14, s * 0.88, s * 0.16, hole, hole * 0.9, hole * 0.2),
                       SLATE_200, 1.0))
        layers.append((sprockets(s * 0.14, s * 0.88, s * 0.84 - hole, hole, hole * 0.9,
                                 hole * 0.2), SLATE_200, 1.0))
    layers.append((play_triangle(s * 0.52, s * 0.5, s * (0.34 if s >= 24 else 0.42)), WHITE, 1.0))
    write_png(path, s, s, render(s, s, WHITE, layers, samples=6), alpha=False)


def favicon(path, colour, glyph):
    s = 16
    layers = [(rounded_rect(0.5, 0.5, 15.5, 15.5, 3.5), colour, 1.0), (glyph, WHITE, 1.0)]
    write_png(path, s, s, render(s, s, WHITE, layers, samples=6, alpha=True), alpha=True)


def watermark(path):
    w, h = 153, 151
    cx, cy, r = w / 2, h / 2, 62
    layers = [(ring(cx, cy, r, r - 7), SLATE_200, 1.0), (circle(cx, cy, 9), SLATE_200, 1.0)]
    for k in range(5):
        ang = -math.pi / 2 + k * 2 * math.pi / 5
        layers.append((circle(cx + math.cos(ang) * 32, cy + math.sin(ang) * 32, 15), SLATE_200, 1.0))
    layers.append((ring(cx, cy, r - 12, r - 14), SLATE_100, 1.0))
    write_png(path, w, h, render(w, h, WHITE, layers, samples=3), alpha=False)


def placeholder(path, glyph_layers):
    w, h = 640, 360

    def gradient(x, y):
        t = y / h
        return tuple(SLATE_800[i] + (SLATE_900[i] - SLATE_800[i]) * t for i in range(3))

    write_png(path, w, h, render(w, h, gradient, glyph_layers, samples=2), alpha=False)


def turbo_badge(path, colour, glyph):
    """The converter's stream-copy mark: a lightning bolt beside the side's glyph, 87 x 73."""
    w, h = 87, 73
    bolt = [triangle((40, 8), (20, 40), (44, 36)), triangle((44, 36), (24, 36), (32, 66)),
            triangle((40, 8), (44, 36), (22, 38)), triangle((32, 66), (48, 32), (26, 36))]
    layers = [(rounded_rect(1.5, 1.5, w - 1.5, h - 1.5, 10), colour, 1.0),
              (lambda x, y: any(t(x, y) for t in bolt), WHITE, 1.0),
              (glyph, WHITE, 0.9)]
    write_png(path, w, h, render(w, h, WHITE, layers, samples=3), alpha=False)

def program_icons(folder, s=128):
    """The desktop icons of the two programs: Vezudidirez as its windows draw it (blue tile, white
    play sign, red record dot), Burner as a disc."""
    red = (239, 68, 68)
    write_png(os.path.join(folder, "Vezudidirez.png"), s, s, render(s, s, WHITE, [
        (rounded_rect(s * 0.03, s * 0.03, s * 0.97, s * 0.97, s * 0.22), BLUE, 1.0),
        (triangle((s * 0.36, s * 0.27), (s * 0.74, s * 0.5), (s * 0.36, s * 0.73)), WHITE, 1.0),
        (circle(s * 0.78, s * 0.2, s * 0.135), WHITE, 1.0),
        (circle(s * 0.78, s * 0.2, s * 0.115), red, 1.0),
    ], samples=4, alpha=True), alpha=True)
    c = s / 2
    write_png(os.path.join(folder, "Burner.png"), s, s, render(s, s, WHITE, [
        (ring(c, c, s * 0.47, s * 0.08), SLATE_200, 1.0),
        (ring(c, c, s * 0.40, s * 0.2), SLATE_100, 1.0),
        (ring(c, c, s * 0.47, s * 0.45), SLATE_700, 1.0),
        (ring(c, c, s * 0.16, s * 0.08), BLUE_LIGHT, 1.0),
        (triangle((c + s * 0.05, c - s * 0.38), (c + s * 0.3, c - s * 0.25), (c + s * 0.12, c - s * 0.2)),
         WHITE, 0.8),
    ], samples=4, alpha=True), alpha=True)


def main():
    res = os.path.join(HERE, "res")
    video_icon(32, os.path.join(res, "303.png"))
    video_icon(16, os.path.join(res, "302.png"))
    watermark(os.path.join(res, "251.png"))
    placeholder(os.path.join(res, "304.png"), [
        (ring(320, 180, 62, 56), SLATE_700, 1.0),
        (circle(320, 180, 56), SLATE_700, 0.55),
        (play_triangle(326, 180, 56), BLUE_LIGHT, 1.0),
    ])
    placeholder(os.path.join(res, "315.png"), [
        (ring(320, 180, 62, 56), SLATE_700, 1.0),
        (circle(320, 180, 56), SLATE_700, 0.55),
        (note(320, 180, 70), TEAL_LIGHT, 1.0),
    ])
    turbo_badge(os.path.join(res, "312.png"), BLUE, play_triangle(64, 37, 26))
    turbo_badge(os.path.join(res, "313.png"), TEAL, note(63, 38, 34))
    favicons = os.path.join(HERE, "FavIcons")
    favicon(os.path.join(favicons, "DefaultVideo"), BLUE, play_triangle(8.6, 8, 8))
    favicon(os.path.join(favicons, "DefaultAudio"), TEAL, note(8, 8.4, 11))
    program_icons(os.path.join(HERE, "icons"))


if __name__ == "__main__":
    main()
