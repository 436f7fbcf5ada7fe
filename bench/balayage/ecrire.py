#!/usr/bin/env python3
# DAI records and their recordings with the DAI machine's own timings, each
# sample the mean of the square wave over its span, or rounded as an output
# stage of RC poles and a coupling capacitor rounds it; either polarity.
import struct, random, math

def cks(bs):
    k = 0x56
    for b in bs:
        k ^= b; k = ((k << 1) | (k >> 7)) & 255
    return k

def record(seed, n1=None, n2=None, name=None):
    r = random.Random(seed)
    if n1 is None: n1 = r.choice([0, 1, 13, 60, 200, 700, 1500])
    if n2 is None: n2 = r.choice([0, 1, 5, 40])
    if name is None: name = bytes(r.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(r.randint(1, 8)))
    b1 = bytes(r.randrange(256) for _ in range(n1)); b2 = bytes(r.randrange(256) for _ in range(n2))
    out = bytearray([r.choice(b"0123")])
    for blk in (struct.pack(">H", len(name)), name, struct.pack(">H", n1), b1, struct.pack(">H", n2), b2):
        out += blk + bytes([cks(blk)])
    return bytes(out)

DAI = dict(u=1e-6, L=[283.5, 296, 283.5, 212.5], Z=[283.5, 296, 463.5, 392.5], O=[463.5, 476, 283.5, 212.5])

def runs(rec, m=DAI, units=1800, trailer=74, pre=0.002):
    U, Z, O, u = m["L"], m["Z"], m["O"], m["u"]
    rs = [(-1, pre)]
    for _ in range(units): rs += [(l, d * u) for l, d in zip([1, -1, 1, -1], U)]
    def bit(v): return [(l, d * u) for l, d in zip([1, -1, 1, -1], O if v else Z)]
    rs += bit(1)
    for byte in b"\x55" + rec:
        for i in range(7, -1, -1): rs += bit((byte >> i) & 1)
    for _ in range(trailer): rs += [(l, d * u) for l, d in zip([1, -1, 1, -1], U)]
    rs += bit(1)
    return rs

def render(rs, rate=44100, amp=0.5, inv=False):
    # each sample the mean of the square wave over its span
    t = 0.0; n = int(sum(d for _, d in rs) * rate) + 2
    s = [0.0] * n
    for lev, d in rs:
        t0 = t * rate; t += d; t1 = t * rate
        k0 = int(t0); k1 = int(t1)
        if k0 == k1:
            s[k0] += lev * (t1 - t0)
        else:
            s[k0] += lev * (k0 + 1 - t0)
            for k in range(k0 + 1, k1): s[k] = lev
            if k1 < n: s[k1] += lev * (t1 - k1)
    g = -amp if inv else amp
    return [g * v for v in s]

def rounded(s, rate, fc, order=2, hp=20.0):
    # an output stage: RC low-pass poles and a coupling capacitor
    a = 1 - math.exp(-2 * math.pi * fc / rate)
    for _ in range(order):
        y = 0.0; o = []
        for x in s:
            y += a * (x - y); o.append(y)
        s = o
    b = math.exp(-2 * math.pi * hp / rate); y = 0.0; xp = 0.0; o = []
    for x in s:
        y = b * (y + x - xp); xp = x; o.append(y)
    return o

def wavf(path, s, rate, chans=1):
    data = struct.pack("<%df" % len(s), *s)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 3, chans, rate, rate * 4 * chans, 4 * chans, 32) +
                b"data" + struct.pack("<I", len(data)) + data)

def readf(path):
    b = open(path, "rb").read(); i = 12; rate = 44100; fmt = None
    while i < len(b):
        cid = b[i:i + 4]; n = struct.unpack("<I", b[i + 4:i + 8])[0]
        if cid == b"fmt ":
            fmt, ch, rate = struct.unpack("<HHI", b[i + 8:i + 16]); bits = struct.unpack("<H", b[i + 22:i + 24])[0]
        if cid == b"data":
            d = b[i + 8:i + 8 + n]
            if fmt == 3 or (fmt == 0xFFFE and bits == 32):
                return rate, list(struct.unpack("<%df" % (len(d) // 4), d))
            return rate, [v / 32768 for v in struct.unpack("<%dh" % (len(d) // 2), d)]
        i += 8 + n + (n & 1)
