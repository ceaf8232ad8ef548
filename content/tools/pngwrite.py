"""Writes RGBA pictures as PNG files with the standard library only (for the content tools)."""
import struct
import zlib


def write_png(path, width, height, rgba):
    """rgba: bytes-like of width * height * 4, rows top first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """A float RGBA picture drawn with filled convex polygons, supersampled for smooth edges."""

    def __init__(self, width, height, samples=4):
        self.w, self.h, self.s = width, height, samples
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def polygon(self, points, colour, ox=0, oy=0):
        """Fills a convex polygon (pixel coordinates, y down) with an RGBA colour (0..1), over what is there.
        Coverage is exact across each of `samples` sub-rows per pixel row."""
        pts = [(p[0] + ox, p[1] + oy) for p in points]
        n = len(pts)
        y0 = max(0, int(min(p[1] for p in pts)))
        y1 = min(self.h - 1, int(max(p[1] for p in pts)))
        cover = {}
        for y in range(y0, y1 + 1):
            for sy in range(self.s):
                py = y + (sy + 0.5) / self.s
                xs = []
                for i in range(n):
                    (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                    if (ay <= py < by) or (by <= py < ay):
                        xs.append(ax + (py - ay) * (bx - ax) / (by - ay))
                if len(xs) < 2:
                    continue
                xl, xr = max(0.0, min(xs)), min(float(self.w), max(xs))
                for x in range(int(xl), min(self.w - 1, int(xr)) + 1):
                    part = min(xr, x + 1) - max(xl, x)
                    if part > 0:
                        cover[(x, y)] = cover.get((x, y), 0.0) + part / self.s
        for (x, y), v in cover.items():
            self.blend(x, y, colour, min(1.0, v))

    def rect(self, x0, y0, x1, y1, colour, ox=0, oy=0):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour, ox, oy)

    def circle(self, cx, cy, r, colour, ox=0, oy=0, segments=24):
        import math
        self.polygon([(cx + r * math.cos(2 * math.pi * i / segments), cy + r * math.sin(2 * math.pi * i / segments))
                      for i in range(segments)], colour, ox, oy)

    def blend(self, x, y, c, cover):
        p = self.px[y * self.w + x]
        a = c[3] * cover
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for k in range(3):
            p[k] = (c[k] * a + p[k] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def bytes(self):
        out = bytearray()
        for p in self.px:
            out += bytes(max(0, min(255, int(round(v * 255)))) for v in p)
        return out
