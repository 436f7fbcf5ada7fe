#!/usr/bin/env python3
# One side of the sweep: two to five records one after another (sonbrel's
# profiles and the DAI's own timings), gaps of silence, hiss, hum or a motor's
# noise between them, then worn as abimer.py wears a recording. Now and then
# one record is hurt where the others are not (a dropout, a burst of noise, a
# crease of low level) or the side ends inside its last record. Writes
# OUTDIR/x.wav, OUTDIR/recNN.dai, OUTDIR/desc, OUTDIR/bornes (the middles of
# the gaps, as fractions of the side) and OUTDIR/abimes (the numbers of the
# records hurt alone or cut, which may fail, or nothing).
# usage: face.py OUTDIR SEED SONBREL [RECORDS]   (RECORDS in place of 2 to 5)
import sys, os, random, math, subprocess
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ecrire as dai, abimer as sweep

PROFILS = ["F1R1V1", "F1R1V2", "F1R1V3", "F2R1V1", "F2R1V2", "F2R1V3", "F2R2V1", "F2R2V2",
           "F2R2V3", "F3R2V1", "F3R2V2", "F3R2V3"]

def main():
    out, seed, sonbrel = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    r = random.Random(seed * 7919 + 1)
    os.makedirs(out, exist_ok=True)
    n = r.randint(2, 5)
    if len(sys.argv) > 4 and sys.argv[4]: n = int(sys.argv[4])
    rate = 44100
    s = [0.0] * int(r.uniform(0.1, 1) * rate)
    desc = []
    cuts = []
    spans = []
    inv = r.random() < 0.3
    for k in range(n):
        rec = dai.record(seed * 100 + k, n1=r.choice([0, 1, 13, 60, 200, 400]))
        open(os.path.join(out, "rec%02d.dai" % (k + 1)), "wb").write(rec)
        kind = r.choice(["DAI", "DAI"] + PROFILS)
        if kind == "DAI":
            part = dai.render(dai.runs(rec, units=r.randint(1500, 2200)), amp=0.5, inv=inv)
            if r.random() < 0.5: part = dai.rounded(part, rate, r.choice([3000, 4000, 6000]), r.choice([1, 2]))
        else:
            tmp = os.path.join(out, "tp.dai"); open(tmp, "wb").write(rec)
            subprocess.run([sonbrel, "-o", kind, tmp], check=True, stdout=subprocess.DEVNULL)
            sweep.sh("sox", "-R", os.path.join(out, "tp.wav"), "-e", "floating-point", "-b", "32", "-r", str(rate), os.path.join(out, "tq.wav"))
            _, part = dai.readf(os.path.join(out, "tq.wav"))
            part = [v * (-0.5 if inv else 0.5) for v in part]  # sonbrel writes full scale
        spans.append((len(s), len(s) + len(part)))
        s += part
        gap = r.choice(["silence", "souffle", "ronfl", "moteur"]); L = int(r.uniform(0.3, 3) * rate)
        desc.append("%s+%s%.1f" % (kind, gap, L / rate))
        if gap == "silence": g = [0.0] * L
        elif gap == "souffle": a = 10 ** (r.uniform(-46, -30) / 20); g = [a * r.gauss(0, 1) for _ in range(L)]
        elif gap == "ronfl":
            a = 10 ** (r.uniform(-40, -20) / 20); f = r.choice([50, 60])
            g = [a * (math.sin(2 * math.pi * f * i / rate) + math.sin(6 * math.pi * f * i / rate) / 3) for i in range(L)]
        else:  # a motor's rumble and the brush clicks of its commutator
            a = 10 ** (r.uniform(-40, -26) / 20); fm = r.uniform(20, 60); y = 0.0; g = []
            for i in range(L):
                y += 0.05 * (r.gauss(0, 1) - y)
                v = a * (0.5 * math.sin(2 * math.pi * fm * i / rate) + 3 * y)
                if i % int(rate / (fm * 6)) == 0: v += a * 4 * r.choice([-1, 1])
                g.append(v)
        cuts.append(len(s) + L // 2)
        s += g
    # Drawn apart, so that the sides of the draws above stay as they were.
    r2 = random.Random(seed * 7919 + 2)
    abimes = []
    if r2.random() < 0.3:
        k = r2.randrange(n); a, b = spans[k]
        kind = r2.choice(["trou", "rafale", "pli"]); ms = r2.uniform(5, 300); L = int(ms * 1e-3 * rate)
        p = r2.randint(a + (b - a) // 3, max(a + (b - a) // 3, b - L))
        for i in range(p, min(p + L, len(s))):
            if kind == "trou": s[i] = 0.0
            elif kind == "rafale": s[i] = 0.4 * r2.gauss(0, 1)
            else: s[i] *= 0.1
        abimes.append(k + 1); desc.append("%s%d/%.0fms@%.2f" % (kind, k + 1, ms, (p - a) / (b - a)))
    if r2.random() < 0.25:
        a, b = spans[-1]; f = r2.uniform(0.3, 0.97)
        s = s[:a + int(f * (b - a))]; cuts[-1] = len(s)
        if n not in abimes: abimes.append(n)
        desc.append("coupe%d@%.2f" % (n, f))
    total = len(s)
    for f in os.listdir(out):
        if f.startswith("t"): os.remove(os.path.join(out, f))
    kinds = ["niveau", "use", "tel", "bruit", "ronfl", "vitesse", "pleurage", "derive",
             "coupures", "craq", "continu", "codec", "freq", "format"]
    pick = r.sample(kinds, r.choice([0, 1, 2, 2]))
    desc.append("|")
    s, rate = sweep.degrade(s, rate, r, desc, out, pick)
    open(os.path.join(out, "bornes"), "w").write(" ".join("%.6f" % (c / total) for c in cuts) + "\n")
    open(os.path.join(out, "abimes"), "w").write(" ".join(str(k) for k in sorted(abimes)) + "\n")
    open(os.path.join(out, "desc"), "w").write("%d " % n + " ".join(desc) + "\n")

main()
