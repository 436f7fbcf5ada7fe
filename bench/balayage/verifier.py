#!/usr/bin/env python3
# Reads one side of the sweep with -r -a, with -r -a -e -l -o P and with the
# strict -a, and prints OK when -r gives every record that face.py did not
# hurt alone or cut, in order, the account names the others as found and
# failed or leaves them out, the second run agrees with the first (names,
# bytes, status, labels) and every record the strict rule reads whole is
# among those -r gives. Else KO with what differs; a record lost that reads
# alone once the side is cut at the middles of its gaps is named so.
# usage: verifier.py SIDEDIR BUILD
import os, re, subprocess, sys, tempfile, shutil

d, build = sys.argv[1], sys.argv[2]
sonbrele = os.path.join(build, "decoder", "sonbrele")
n = int(open(os.path.join(d, "desc")).read().split()[0])
recs = [open(os.path.join(d, "rec%02d.dai" % k), "rb").read() for k in range(1, n + 1)]
chemin = os.path.join(d, "abimes")
abimes = {int(k) for k in open(chemin).read().split()} if os.path.exists(chemin) else set()


def lancer(dossier, options):
    os.makedirs(dossier)
    shutil.copy(os.path.join(d, "x.wav"), dossier)
    try:
        p = subprocess.run([sonbrele] + options + ["x.wav"], cwd=dossier, capture_output=True,
                           timeout=300)
        statut, sortie = p.returncode, p.stdout.decode("latin-1")
    except subprocess.TimeoutExpired:
        statut, sortie = None, ""
    fichiers = {f: open(os.path.join(dossier, f), "rb").read() for f in os.listdir(dossier)
                if f != "x.wav"}
    return statut, sortie, fichiers


def compte(sortie):
    # "N records trouvés, M décodés (1, 2), K en échec (3)."
    ligne = next((l for l in sortie.replace("\r", "").split("\n") if l.startswith("Fichier x.wav")), "")
    m = re.match(r"Fichier x\.wav : (\d+) records? trouvés?, \d+ décodés?(?: \(([\d, ]+)\))?, "
                 r"\d+ en échec(?: \(([\d, ]+)\))?\.$", ligne)
    if not m:
        return ligne, 0, [], []
    liste = lambda t: [int(x) for x in t.split(", ")] if t else []
    return ligne, int(m.group(1)), liste(m.group(2)), liste(m.group(3))


def seul(k, w):
    # Record k read alone, the side cut at the middles of the gaps around it.
    bornes = [float(x) for x in open(os.path.join(d, "bornes")).read().split()]
    total = int(subprocess.run(["soxi", "-s", os.path.join(d, "x.wav")], capture_output=True,
                               text=True).stdout)
    a = 0 if k == 1 else int(bornes[k - 2] * total)
    b = total if k == n else int(bornes[k - 1] * total)
    p = os.path.join(w, "seul%d" % k)
    os.makedirs(p)
    subprocess.run(["sox", os.path.join(d, "x.wav"), os.path.join(p, "p.wav"), "trim",
                    "=%ds" % a, "=%ds" % b], capture_output=True)
    subprocess.run([sonbrele, "-r", "p.wav"], cwd=p, capture_output=True, timeout=300)
    f = os.path.join(p, "p.dai")
    return os.path.exists(f) and open(f, "rb").read() == recs[k - 1]


w = tempfile.mkdtemp()
try:
    fautes = []
    sa, oa, fa = lancer(os.path.join(w, "a"), ["-r", "-a"])
    sb, ob, fb = lancer(os.path.join(w, "b"), ["-r", "-a", "-e", "-l", "-o", "P"])
    sc, oc, fc = lancer(os.path.join(w, "c"), ["-a"])
    ligne, trouves, decodes, echecs = compte(oa)
    if sa is None:
        fautes.append("-r -a took over 300 s")
    if sorted(decodes + echecs) != list(range(1, trouves + 1)):
        fautes.append("account")
    # The outputs in order against the records: a record hurt alone or cut
    # may be left out or fail; any other must be there, whole, in its place.
    sorties = []
    for j in range(1, trouves + 1):
        sorties.append((j, fa.get("x-%02d.dai" % j), j in echecs))
    i = j = 0
    perdus = []
    while i < n:
        if j < len(sorties) and not sorties[j][2] and sorties[j][1] == recs[i]:
            i += 1; j += 1
        elif (j + 1 < len(sorties) and sorties[j][2] and not sorties[j + 1][2] and
              sorties[j + 1][1] == recs[i]):
            fautes.append("failure %d is no record" % (j + 1)); j += 1
        elif j < len(sorties) and sorties[j][2]:
            # A failure stands for this record.
            if i + 1 not in abimes: perdus.append(i + 1)
            i += 1; j += 1
        elif j < len(sorties) and sorties[j][1] not in recs[i:]:
            fautes.append("output %d is no record" % (j + 1)); j += 1
        else:
            # Not found: the next output is a later record, or there is none.
            if i + 1 not in abimes: perdus.append(i + 1)
            i += 1
    if j < len(sorties):
        fautes.append("outputs after the last record")
    if perdus:
        fautes.append("lost " + ", ".join(
            "%d%s" % (k, " (reads alone)" if seul(k, w) else "") for k in perdus))
    # The same side with -e -l -o P.
    if ob != oa:
        fautes.append("-e -l -o P: another account")
    attendus = {}
    for k in decodes:
        r = fa.get("x-%02d.dai" % k, b"")
        nom = r[4:4 + (r[1] << 8 | r[2])].split(b"\0")[0].decode("latin-1") if len(r) > 3 else ""
        attendus["P-x-%02d_%X_%s.dai" % (k, r[0] if r else 0, nom)] = r
    for k in echecs:
        attendus["x-%02d.dai" % k] = fa.get("x-%02d.dai" % k)
    if trouves == 0:
        attendus["x.dai"] = fa.get("x.dai")  # as without -a
    if {f: v for f, v in fb.items() if f.endswith(".dai")} != attendus:
        fautes.append("-e -l -o P: other files")
    if sb != (0 if trouves > 0 and not echecs else 1):
        fautes.append("-e: status %s" % sb)
    etiquettes = fb.get("x.labels.txt", b"").decode("latin-1").splitlines()
    numeros = [int(m.group(1)) for l in etiquettes for m in [re.search(r"\tRecord (\d+), ", l)] if m]
    if sorted(set(numeros)) != list(range(1, trouves + 1)) or numeros != sorted(numeros):
        fautes.append("labels: records %s" % sorted(set(numeros)))
    for k in decodes:
        if not any(re.search(r"\tRecord %d, BLOC 6 : .*checksum OK$" % k, l) for l in etiquettes):
            fautes.append("labels: record %d not read whole" % k)
    # Where the strict rule reads a record whole, -r gives it.
    _, _, sd, _ = compte(oc)
    donnes = {fa.get("x-%02d.dai" % k) for k in decodes}
    for k in sd:
        if fc.get("x-%02d.dai" % k) not in donnes:
            fautes.append("strict record %d not given by -r" % k)
    desc = open(os.path.join(d, "desc")).read().strip()
    etat = "OK" if not fautes else "KO"
    # One write, so that the lines of sides read at once do not mix.
    os.write(1, ("%s %s %s | %s%s\n" % (etat, os.path.basename(d), desc, ligne.split(" : ", 1)[-1],
                                        "" if not fautes else " | " + "; ".join(fautes))).encode())
finally:
    shutil.rmtree(w)
