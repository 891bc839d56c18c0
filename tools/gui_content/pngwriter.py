"""Tiny PNG writer and drawing helpers for the GUI's generated textures (RGBA, 8 bits)."""
import math
import struct
import zlib


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples of 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for (r, g, b, a) in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(width, height, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(width)] for _ in range(height)]


def clamp(v):
    return max(0, min(255, int(round(v))))


def rounded_rect_coverage(px, py, x0, y0, x1, y1, radius):
    """Coverage (0..1) of the pixel centre (px+0.5, py+0.5) by a rounded rectangle."""
    cx, cy = px + 0.5, py + 0.5
    qx = max(x0 + radius - cx, 0.0, cx - (x1 - radius))
    qy = max(y0 + radius - cy, 0.0, cy - (y1 - radius))
    if cx < x0 - 1 or cx > x1 + 1 or cy < y0 - 1 or cy > y1 + 1:
        return 0.0
    d = math.hypot(qx, qy) - radius
    # Signed distance of a box with rounded corners, antialiased over one pixel.
    inside_x = min(cx - x0, x1 - cx)
    inside_y = min(cy - y0, y1 - cy)
    if qx == 0.0 and qy == 0.0:
        edge = min(inside_x, inside_y)
        return max(0.0, min(1.0, edge + 0.5))
    return max(0.0, min(1.0, 0.5 - d))


def fill_rounded(pixels, x0, y0, x1, y1, radius, colour):
    r, g, b, a = colour
    for py in range(max(0, int(y0) - 1), min(len(pixels), int(y1) + 2)):
        row = pixels[py]
        for px in range(max(0, int(x0) - 1), min(len(row), int(x1) + 2)):
            cov = rounded_rect_coverage(px, py, x0, y0, x1, y1, radius)
            if cov <= 0:
                continue
            sr, sg, sb, sa = row[px]
            na = a / 255.0 * cov
            out_a = na + sa / 255.0 * (1 - na)
            if out_a <= 0:
                continue

            def mix(c, s):
                return (c * na + s * (sa / 255.0) * (1 - na)) / out_a

            row[px] = (clamp(mix(r, sr)), clamp(mix(g, sg)), clamp(mix(b, sb)), clamp(out_a * 255))


def ring_rounded(pixels, x0, y0, x1, y1, radius, width, colour):
    """An outline: the outer rounded rectangle minus the inner one."""
    h = len(pixels)
    w = len(pixels[0])
    r, g, b, a = colour
    for py in range(h):
        for px in range(w):
            outer = rounded_rect_coverage(px, py, x0, y0, x1, y1, radius)
            inner = rounded_rect_coverage(px, py, x0 + width, y0 + width, x1 - width, y1 - width, max(radius - width, 0))
            cov = max(0.0, outer - inner)
            if cov > 0:
                pixels[py][px] = (r, g, b, clamp(a * cov))


def vertical_gradient(width, height, stops):
    """stops: list of (t, (r, g, b, a)) with t from 0 (top) to 1 (bottom)."""
    pixels = []
    for y in range(height):
        t = y / max(height - 1, 1)
        for i in range(len(stops) - 1):
            if stops[i][0] <= t <= stops[i + 1][0]:
                t0, c0 = stops[i]
                t1, c1 = stops[i + 1]
                f = (t - t0) / max(t1 - t0, 1e-6)
                c = tuple(clamp(c0[k] + (c1[k] - c0[k]) * f) for k in range(4))
                break
        else:
            c = stops[-1][1]
        pixels.append([c] * width)
    return pixels
