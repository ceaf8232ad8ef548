"""Procedural textures for the level surfaces and the models, written as PNG.

Everything is computed from integer hashes, so the same run writes the same bytes on every machine.
"""
import math
import struct
import zlib


def write_png(path, width, height, rgba_rows):
    """rgba_rows: list of bytes objects, one per row from the top, 4 bytes per pixel."""
    raw = b"".join(b"\x00" + row for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def hash2(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def value_noise(x, y, period, seed):
    """Smooth noise that tiles every `period` cells."""
    xi, yi = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - xi, y - yi
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def at(i, j):
        return hash2(i % period, j % period, seed)

    top = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * sx
    bottom = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * sx
    return top + (bottom - top) * sy


def fbm(u, v, size, seed, octaves=4, base=4):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        cells = base << o
        total += amp * value_noise(u / size * cells, v / size * cells, cells, seed + o * 31)
        norm += amp
        amp *= 0.5
    return total / norm


def clamp8(c):
    return max(0, min(255, int(round(c * 255))))


def image(size, shade):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r, g, b = shade(x, y)
            row += bytes((clamp8(r), clamp8(g), clamp8(b), 255))
        rows.append(bytes(row))
    return rows


def wood(size=128):
    plank = size // 4

    def shade(x, y):
        board = y // plank
        grain = fbm(x * 0.25 + board * 17, (y % plank) * 3.0, size, 11, 3, 2)
        rings = 0.5 + 0.5 * math.sin((y % plank) * 0.9 + grain * 9 + board * 2.1)
        seam = 0.55 if y % plank == 0 or (x + board * 37) % size == 0 else 1.0
        tone = (0.78 + 0.14 * hash2(board, 0, 5)) * (0.82 + 0.18 * rings) * seam
        return 0.62 * tone, 0.43 * tone, 0.25 * tone

    return image(size, shade)


def concrete(size=128):
    def shade(x, y):
        blotch = fbm(x, y, size, 21, 4, 4)
        speck = hash2(x, y, 22)
        joint = 0.8 if x % 64 == 0 or y % 64 == 0 else 1.0
        t = (0.62 + 0.22 * blotch + (0.08 if speck > 0.93 else 0) - (0.08 if speck < 0.05 else 0)) * joint
        return t, t * 0.99, t * 0.96

    return image(size, shade)


def metal(size=128):
    def shade(x, y):
        brushed = fbm(x * 0.2, y * 4.0, size, 31, 3, 4)
        panel = 0.7 if x % 64 in (0, 63) or y % 64 in (0, 63) else 1.0
        rivet = 1.25 if (x % 64 in (5, 58) and y % 16 == 8) else 1.0
        t = (0.55 + 0.2 * brushed) * panel * rivet
        return t * 0.86, t * 0.92, t

    return image(size, shade)


def dirt(size=128):
    def shade(x, y):
        n = fbm(x, y, size, 41, 5, 4)
        pebble = hash2(x // 3, y // 3, 42)
        t = 0.55 + 0.35 * n + (0.12 if pebble > 0.92 else 0)
        moss = max(0.0, fbm(x, y, size, 43, 3, 2) - 0.55) * 0.8
        return 0.50 * t - moss * 0.2, 0.40 * t + moss * 0.25, 0.27 * t - moss * 0.1

    return image(size, shade)


def water(size=128):
    def shade(x, y):
        ripple = 0.5 + 0.5 * math.sin((x + fbm(x, y, size, 51, 3, 4) * 40) * 2 * math.pi / 32)
        n = fbm(x, y, size, 52, 4, 4)
        t = 0.7 + 0.2 * n + 0.1 * ripple
        return 0.16 * t, 0.38 * t, 0.55 * t

    return image(size, shade)


def atlas(size=64):
    """The characters' and guns' shared palette: 4x4 swatches with a little grain each.

    Row 0: cloth (white, takes the team colour), skin, hair, boots. Row 1: gun metal, wood, polymer,
    brass. Row 2: kit white, kit red, olive, glass. Row 3: vest, belt, grenade green, flame.
    """
    swatches = [
        [(0.92, 0.92, 0.92), (0.86, 0.66, 0.52), (0.22, 0.16, 0.11), (0.18, 0.16, 0.14)],
        [(0.26, 0.27, 0.29), (0.48, 0.30, 0.17), (0.14, 0.14, 0.15), (0.80, 0.62, 0.25)],
        [(0.93, 0.93, 0.90), (0.80, 0.12, 0.10), (0.36, 0.40, 0.22), (0.55, 0.75, 0.70)],
        [(0.30, 0.32, 0.26), (0.24, 0.19, 0.13), (0.28, 0.36, 0.20), (0.98, 0.55, 0.12)],
    ]
    cell = size // 4

    def shade(x, y):
        r, g, b = swatches[y // cell][x // cell]
        t = 0.9 + 0.1 * fbm(x, y, size, 61, 2, 4)
        return r * t, g * t, b * t

    return image(size, shade)


def swatch_uv(col, row):
    """Centre of an atlas swatch in glTF texture coordinates (origin top-left)."""
    return ((col + 0.5) / 4.0, (row + 0.5) / 4.0)


SURFACES = {
    "Wood": wood,
    "Concrete": concrete,
    "Metal": metal,
    "Dirt": dirt,
    "Water": water,
}
