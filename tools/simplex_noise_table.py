#!/usr/bin/env python3
"""Reference values of the engine's simplex noise (bv.noise), computed independently of the C++
code: the published algorithm over the improved-noise permutation table, every operation rounded
to 32-bit floats (products and sums of two floats are exact in Python's doubles, so rounding each
result once gives exactly the float result).

Prints the table the noise test checks: tools/simplex_noise_table.py
"""
import math
import struct

PERM = [
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142,
    8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117,
    35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71,
    134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41,
    55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89,
    18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226,
    250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182,
    189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43,
    172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97,
    228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239,
    107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254,
    138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
]
assert sorted(PERM) == list(range(256))


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def hash_(i):
    return PERM[i & 255]


def floor_(v):
    t = int(v)  # truncation toward zero
    return t - 1 if t > v else t


def grad1(h, x):
    g = f32(float((h & 7) + 1))
    if h & 8:
        g = -g
    return f32(g * x)


def noise1(x):
    x = f32(x)
    i0 = floor_(x)
    i1 = i0 + 1
    x0 = f32(x - f32(float(i0)))
    x1 = f32(x0 - 1.0)
    total = 0.0
    for i, xk in ((i0, x0), (i1, x1)):
        t = f32(1.0 - f32(xk * xk))
        t2 = f32(t * t)
        t4 = f32(t2 * t2)
        total = f32(total + f32(t4 * grad1(hash_(i), xk)))
    return f32(f32(0.395) * total)


def grad2(h, a, b):
    u, w = (a, b) if (h & 63) < 4 else (b, a)
    first = -u if h & 1 else u
    second = f32(2.0 * w)
    if h & 2:
        second = -second
    return f32(first + second)


F2 = f32(0.3660254)
G2 = f32(0.21132487)
K2 = f32(0.57735026)


def noise2(x, y):
    x, y = f32(x), f32(y)
    s = f32(f32(x + y) * F2)
    i = floor_(f32(x + s))
    j = floor_(f32(y + s))
    t = f32(f32(float(i + j)) * G2)
    x0 = f32(x - f32(f32(float(i)) - t))
    y0 = f32(y - f32(f32(float(j)) - t))
    i1, j1 = (1, 0) if x0 > y0 else (0, 1)
    x1 = f32(f32(x0 - float(i1)) + G2)
    y1 = f32(f32(y0 - float(j1)) + G2)
    x2 = f32(x0 - K2)
    y2 = f32(y0 - K2)
    g0 = hash_(i + hash_(j))
    g1 = hash_(i + i1 + hash_(j + j1))
    g2 = hash_(i + 1 + hash_(j + 1))
    total = 0.0
    for g, xk, yk in ((g0, x0, y0), (g1, x1, y1), (g2, x2, y2)):
        tk = f32(f32(f32(0.5) - f32(xk * xk)) - f32(yk * yk))
        if tk < 0.0:
            continue
        t2 = f32(tk * tk)
        t4 = f32(t2 * t2)
        total = f32(total + f32(t4 * grad2(g, xk, yk)))
    return f32(f32(45.23065) * total)


def hexf(v):
    return "0x%08X" % struct.unpack("<I", struct.pack("<f", v))[0]


if __name__ == "__main__":
    xs = [0.0, 0.5, 1.0, -0.25, 3.7, -12.3, 100.125, 255.5, 511.5, -1000.75, 0.001, 42.42]
    print("// 1d: x, result bits")
    for x in xs:
        print("{%sf, %s}, // %.9g" % (repr(f32(x)), hexf(noise1(x)), noise1(x)))
    pts = [(0.0, 0.0), (0.5, 0.5), (1.25, -0.75), (-3.5, 2.25), (10.1, 20.2), (-100.5, 33.3),
           (0.3, 0.7), (7.77, 7.77), (255.9, -255.9), (-0.01, 0.02), (1000.5, 2000.25), (2.0, 3.0)]
    print("// 2d: x, y, result bits")
    for x, y in pts:
        print("{%sf, %sf, %s}, // %.9g" % (repr(f32(x)), repr(f32(y)), hexf(noise2(x, y)), noise2(x, y)))
