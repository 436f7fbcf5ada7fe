#!/usr/bin/env python3
# One recording of the sweep: a record written with the DAI's own timings,
# square or rounded by an output stage, either polarity, through two or three
# kinds of damage drawn from the seed; sox, lame, oggenc, ffmpeg and flac for
# the filters, speed, codecs and rates. Writes OUTDIR/x.wav, OUTDIR/rec.dai
# (the record) and OUTDIR/desc (the damage).
# usage: abimer.py OUTDIR SEED
import sys, os, random, math, subprocess, struct
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ecrire as dai

def sh(*a):
    subprocess.run(a, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def rms_span(s):
    pk = max(abs(v) for v in s) or 1
    idx = [i for i, v in enumerate(s) if abs(v) > pk / 4]
    a, b = idx[0], idx[-1]
    return math.sqrt(sum(v * v for v in s[a:b]) / max(1, b - a)), a, b

def white(n, r): return [r.gauss(0, 1) for _ in range(n)]
def pink(n, r):
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0; o = []
    for _ in range(n):
        w = r.gauss(0, 1)
        b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759
        b2 = 0.96900 * b2 + w * 0.1538520; b3 = 0.86650 * b3 + w * 0.3104856
        b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980
        o.append(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362); b6 = w * 0.115926
    m = math.sqrt(sum(v * v for v in o) / n); return [v / m for v in o]

def warp(s, rate, fn):
    # played at a speed fn(t): read position advances by it, cubic interpolation
    o = []; p = 0.0; n = len(s)
    while p < n - 3:
        i = int(p); f = p - i
        y0 = s[i - 1] if i > 0 else s[0]; y1, y2, y3 = s[i], s[i + 1], s[i + 2]
        o.append(y1 + 0.5 * f * (y2 - y0 + f * (2 * y0 - 5 * y1 + 4 * y2 - y3 + f * (3 * (y1 - y2) + y3 - y0))))
        p += fn(len(o) / rate)
    return o

def main():
    out, seed = sys.argv[1], int(sys.argv[2])
    r = random.Random(seed)
    rec = dai.record(seed)
    os.makedirs(out, exist_ok=True)
    open(os.path.join(out, "rec.dai"), "wb").write(rec)
    desc = []
    inv = r.random() < 0.5
    desc.append("inv" if inv else "pos")
    s = dai.render(dai.runs(rec, units=r.randint(1500, 2200)), amp=0.5, inv=inv)
    s += [0.0] * 22050
    rate = 44100
    if r.random() < 0.5:
        fc = r.choice([3000, 4000, 6000]); o = r.choice([1, 2])
        s = dai.rounded(s, rate, fc, o); desc.append("rond%d/%d" % (fc, o))
    else: desc.append("carre")
    kinds = ["niveau", "use", "tel", "bruit", "ronfl", "vitesse", "pleurage", "derive",
             "coupures", "craq", "continu", "codec", "freq", "format"]
    pick = r.sample(kinds, r.choice([2, 2, 3]))
    s, rate = degrade(s, rate, r, desc, out, pick)
    open(os.path.join(out, "desc"), "w").write(" ".join(desc) + "\n")

def degrade(s, rate, r, desc, out, pick):
    order = {k: i for i, k in enumerate(["vitesse", "pleurage", "derive", "coupures", "use", "tel",
                                          "ronfl", "bruit", "craq", "continu", "niveau", "codec", "freq", "format"])}
    pick.sort(key=lambda k: order[k])
    tmp = os.path.join(out, "t")
    level = None
    def sox(*eff):
        # sox clips its floating-point output at full scale: kept well below
        nonlocal s, rate
        pk = max(abs(v) for v in s) or 1
        g = 0.5 / pk if pk > 0.5 else 1
        dai.wavf(tmp + "a.wav", [v * g for v in s], rate)
        sh("sox", "-R", tmp + "a.wav", "-e", "floating-point", "-b", "32", tmp + "b.wav", *eff)
        rate, s = dai.readf(tmp + "b.wav")
        s = [v / g for v in s]
    fmt = None
    for k in pick:
        if k == "vitesse":
            v = r.uniform(-0.14, 0.14); desc.append("vitesse%+.3f" % v); sox("speed", "%.4f" % (1 + v), "rate", str(rate))
        elif k == "pleurage":
            f = r.uniform(0.5, 4); d = r.uniform(0.005, 0.02); ff = r.uniform(10, 40); fd = r.uniform(0, 0.004)
            desc.append("pleurage%.1fHz/%.3f+%.0fHz/%.4f" % (f, d, ff, fd))
            s = warp(s, rate, lambda t: 1 + d * math.sin(2 * math.pi * f * t) + fd * math.sin(2 * math.pi * ff * t))
        elif k == "derive":
            dv = r.uniform(-0.08, 0.08); T = len(s) / rate; desc.append("derive%+.3f" % dv)
            s = warp(s, rate, lambda t: 1 + dv * t / T)
        elif k == "coupures":
            ms = r.uniform(1, 8); db = r.uniform(-30, -15); ramp = r.choice([0, 0, r.uniform(0.2, 1)])
            desc.append("coupures%.1fms/%.0fdB/r%.1f" % (ms, db, ramp))
            _, a, b = rms_span(s); g = 10 ** (db / 20); L = int(ms * 1e-3 * rate); R = max(1, int(ramp * 1e-3 * rate))
            a += int(2.5 * rate)  # in the record, after the leader
            for _ in range(r.randint(2, 5)):
                if b - L - 2 * R <= a: break
                k0 = r.randint(a, b - L - 2 * R)
                for j in range(-R, L + R):
                    w = g if 0 <= j < L else (1 + (g - 1) * (j + R) / R if j < 0 else g + (1 - g) * (j - L + 1) / R)
                    if R == 1 and (j < 0 or j >= L): w = 1
                    s[k0 + j] *= w
        elif k == "use":
            hp = r.uniform(150, 300); lp = r.uniform(3000, 5000); o1 = r.randint(1, 4); o2 = r.randint(1, 4)
            desc.append("use%.0f/%d-%.0f/%d" % (hp, o1, lp, o2))
            eff = []
            for _ in range(o1 // 2): eff += ["highpass", "%.0f" % hp]
            if o1 % 2: eff += ["highpass", "-1", "%.0f" % hp]
            for _ in range(o2 // 2): eff += ["lowpass", "%.0f" % lp]
            if o2 % 2: eff += ["lowpass", "-1", "%.0f" % lp]
            sox(*eff)
        elif k == "tel":
            o = r.choice([2, 4]); desc.append("tel/%d" % o)
            sox(*(["highpass", "300", "lowpass", "3400"] * (o // 2)))
        elif k == "ronfl":
            f = r.choice([50, 60]); db = r.uniform(-6, 0); desc.append("ronfl%d/%.0fdB" % (f, db))
            pk = max(abs(v) for v in s); A = pk * 10 ** (db / 20); ph = r.uniform(0, 6.28)
            s = [v + A * (math.sin(2 * math.pi * f * i / rate + ph) + math.sin(2 * math.pi * 3 * f * i / rate) / 3 + math.sin(2 * math.pi * 5 * f * i / rate) / 5) for i, v in enumerate(s)]
        elif k == "bruit":
            snr = r.uniform(10, 20); p = r.random() < 0.5; desc.append("bruit%s%.0fdB" % ("rose" if p else "blanc", snr))
            m, _, _ = rms_span(s); sd = m * 10 ** (-snr / 20); nz = (pink if p else white)(len(s), r)
            s = [v + sd * z for v, z in zip(s, nz)]
        elif k == "craq":
            dens = r.uniform(20, 40); rep = r.random() < 0.3; wmax = r.randint(1, 3); h = r.uniform(0.3, 0.9)
            desc.append("craq%.0f/s/w%d/%.1f%s" % (dens, wmax, h, "/rempl" if rep else ""))
            kk = 500
            while kk < len(s) - 8:
                v = r.choice([-1, 1]) * h * r.uniform(0.6, 1.0)
                for j in range(r.randint(1, wmax)):
                    s[kk + j] = v if rep else s[kk + j] + v
                kk += max(2, int(r.expovariate(dens) * rate))
        elif k == "continu":
            desc.append("continu")
            pk = max(abs(v) for v in s); _, a, b = rms_span(s)
            for _ in range(r.randint(1, 3)):
                k0 = r.randint(a, b); hgt = r.uniform(-1.2, 1.2) * pk; tau = r.uniform(0.02, 0.2) * rate
                for j in range(k0, len(s)):
                    e = math.exp(-(j - k0) / tau)
                    if e < 1e-3: break
                    s[j] += hgt * e
        elif k == "niveau":
            level = r.uniform(-46, -20); desc.append("niveau%.0fdBFS" % level)
            pk = max(abs(v) for v in s); g = 10 ** (level / 20) / pk; s = [v * g for v in s]
        elif k == "codec":
            c = r.choice(["lame", "lame", "ffmp3", "ogg", "ogg", "flac"])
            pk = max(abs(v) for v in s)
            if pk > 0.9: s = [v * 0.9 / pk for v in s]
            dai.wavf(tmp + "a.wav", s, rate)
            sh("sox", "-R", tmp + "a.wav", "-b", "16", tmp + "c.wav")
            if c == "lame":
                b = r.choice([32, 48, 64, 96, 128, 192]); rs = r.choice([None, None, 22.05, 32, 44.1])
                desc.append("lame%d%s" % (b, "/rs%s" % rs if rs else ""))
                sh("lame", "--quiet", "-b", str(b), *(["--resample", str(rs)] if rs else []), tmp + "c.wav", tmp + "c.mp3")
                sh("lame", "--quiet", "--decode", tmp + "c.mp3", tmp + "d.wav")
            elif c == "ffmp3":
                b = r.choice([32, 48, 64, 128]); desc.append("ffmp3_%d" % b)
                sh("ffmpeg", "-y", "-i", tmp + "c.wav", "-b:a", "%dk" % b, tmp + "c.mp3")
                sh("ffmpeg", "-y", "-i", tmp + "c.mp3", tmp + "d.wav")
            elif c == "ogg":
                q = r.randint(0, 6); desc.append("ogg_q%d" % q)
                sh("oggenc", "-Q", "-q", str(q), "-o", tmp + "c.ogg", tmp + "c.wav")
                sh("oggdec", "-Q", "-o", tmp + "d.wav", tmp + "c.ogg")
            else:
                desc.append("flac"); sh("flac", "-s", "-f", "-o", tmp + "c.flac", tmp + "c.wav")
                sh("flac", "-s", "-d", "-f", "-o", tmp + "d.wav", tmp + "c.flac")
            sh("sox", "-R", tmp + "d.wav", "-e", "floating-point", "-b", "32", tmp + "b.wav")
            rate, s = dai.readf(tmp + "b.wav")
        elif k == "freq":
            f = r.choice([8000, 11025, 16000, 22050, 32000, 48000]); desc.append("freq%d" % f); sox("rate", str(f))
        elif k == "format":
            fmt = r.choice(["u8", "u8inv", "stereo", "s24", "f32"]); desc.append(fmt)
    pk = max(abs(v) for v in s)
    if pk > 0.99: s = [v * 0.99 / pk for v in s]
    dai.wavf(tmp + "a.wav", s, rate)
    final = os.path.join(out, "x.wav")
    if fmt == "u8": sh("sox", "-R", tmp + "a.wav", "-b", "8", "-e", "unsigned", final)
    elif fmt == "u8inv": sh("sox", "-R", tmp + "a.wav", "-b", "8", "-e", "unsigned", final, "vol", "-1")
    elif fmt == "s24": sh("sox", "-R", tmp + "a.wav", "-b", "24", final)
    elif fmt == "f32": sh("cp", tmp + "a.wav", final)
    elif fmt == "stereo":
        side = r.choice(["hum", "noise"]); ch = r.randint(0, 1); desc[-1] = "stereo/%s/c%d" % (side, ch)
        A = 0.5
        other = [A * math.sin(2 * math.pi * 50 * i / rate) for i in range(len(s))] if side == "hum" else [A * 0.3 * z for z in white(len(s), r)]
        il = []
        for a, b in zip(s, other): il += ([a, b] if ch == 0 else [b, a])
        dai.wavf(tmp + "s.wav", il, rate, 2)
        sh("sox", "-R", tmp + "s.wav", "-b", "16", final)
    else: sh("sox", "-R", tmp + "a.wav", "-b", "16", final)
    for f in os.listdir(out):
        if f.startswith("t"): os.remove(os.path.join(out, f))
    return s, rate

if __name__ == "__main__":
    main()
