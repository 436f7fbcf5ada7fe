#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets under corpus/<target>/.

The recordings follow the F1R1V1 timings with a leader of 30 units instead of
1976, so that each seed stays a few kilobytes and still decodes whole."""
import os
import random
import struct

ICI = os.path.dirname(os.path.abspath(__file__))


def checksum(octets):
    k = 0x56
    for b in octets:
        k ^= b
        k = ((k << 1) | (k >> 7)) & 0xFF
    return k


def bloc(octets):
    longueur = bytes([len(octets) >> 8, len(octets) & 0xFF])
    return longueur + bytes([checksum(longueur)]) + bytes(octets) + bytes([checksum(octets)])


def record(type_, nom, bloc1, bloc2):
    return bytes([type_]) + bloc(nom) + bloc(bloc1) + bloc(bloc2)


BIT1 = [21, 21, 13, 13]
BIT0 = [13, 13, 21, 21]


def paliers(octets, unites_leader=30, trailer=True):
    """Runs of samples, alternating from high: silence, leader, end bit, 55h, bytes, trailer."""
    p = [0, 89]
    p += [13, 13, 13, 13] * unites_leader
    p += BIT1
    for b in bytes([0x55]) + octets:
        for rang in range(8):
            p += BIT1 if (b >> (7 - rang)) & 1 else BIT0
    if trailer:
        p += [9, 9, 12, 13] * 10 + BIT1
    return p


def wav(p):
    donnees = bytearray()
    haut = True
    for n in p:
        donnees += (b"\xff\x7f" if haut else b"\x00\x80") * n
        haut = not haut
    fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(donnees)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt
            + b"data" + struct.pack("<I", len(donnees)) + bytes(donnees))


def echantillons(p):
    """The runs as 16-bit samples, alternating from high."""
    e = []
    haut = True
    for n in p:
        e += [32767 if haut else -32768] * n
        haut = not haut
    return e


def stocker(e, format_):
    if format_ == "u8":
        return bytes([(e >> 8) + 128])
    if format_ == "s16":
        return struct.pack("<h", e)
    if format_ == "s24":
        return struct.pack("<i", e << 8)[:3]
    if format_ == "s32":
        return struct.pack("<i", e << 16)
    if format_ == "f32":
        return struct.pack("<f", e / 32768)
    return struct.pack("<d", e / 32768)


FORMATS = {"u8": (1, 8), "s16": (1, 16), "s24": (1, 24), "s32": (1, 32), "f32": (3, 32), "f64": (3, 64)}
GUID = bytes.fromhex("000000001000800000aa00389b71")


def wav_format(p, format_="s16", canaux=1, canal=0, frequence=44100, extensible=False,
               avant_fmt=b"", avant_data=b"", apres_data=b""):
    """A recording in any layout: the signal on one channel, the others silent."""
    tag, bits = FORMATS[format_]
    octets = bits // 8
    silence = stocker(0, format_)
    donnees = bytearray()
    for x in echantillons(p):
        for c in range(canaux):
            donnees += stocker(x, format_) if c == canal else silence
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, canaux, frequence,
                      frequence * canaux * octets, canaux * octets, bits)
    if extensible:
        fmt += struct.pack("<HHIH", 22, bits, 3, tag) + GUID
    corps = (b"WAVE" + avant_fmt + b"fmt " + struct.pack("<I", len(fmt)) + fmt + avant_data
             + b"data" + struct.pack("<I", len(donnees)) + bytes(donnees) + apres_data)
    return b"RIFF" + struct.pack("<I", len(corps)) + corps


def ecrire(cible, nom, contenu):
    dossier = os.path.join(ICI, "corpus", cible)
    os.makedirs(dossier, exist_ok=True)
    with open(os.path.join(dossier, nom), "wb") as f:
        f.write(contenu)


abc = record(0x31, b"abc", b"", b"")
programme = record(0x31, b"HELLO", bytes(range(0x20, 0x40)), b"\x00\x01\x02")
vide = record(0x30, b"", b"", b"")
faux = bytearray(programme)
faux[12] ^= 0x10  # the checksum of the first data length: it no longer agrees

enregistrements = {
    "abc": paliers(abc),
    "programme": paliers(programme),
    "vide": paliers(vide, trailer=False),
    "checksum_faux": paliers(bytes(faux)),
    "coupe": paliers(programme)[:700],
}
for nom, p in enregistrements.items():
    ecrire("fuzz_wav", nom + ".wav", wav(p))
    # Flags (verbose, prefix mode), the layout (0: 16-bit mono at 44100 Hz),
    # then the runs, each at most 255 samples.
    ecrire("fuzz_paliers", nom, bytes([3 if nom == "abc" else 1, 0]) + bytes(p))
# The same record in other layouts: 24-bit stereo on the second channel,
# 32-bit float at 22050 Hz (runs scaled), 8-bit with four channels.
ecrire("fuzz_paliers", "s24_stereo", bytes([1, 2 | 1 << 3 | 1 << 5]) + bytes(paliers(abc)))
ecrire("fuzz_paliers", "f32_22050", bytes([1, 4 | 1 << 6])
       + bytes(max(1, (n + 1) // 2) for n in paliers(abc)))
ecrire("fuzz_paliers", "u8_4canaux", bytes([1, 1 | 3 << 3]) + bytes(paliers(programme)))
# Bit 2 of the first byte: the robust reader (-r), here verbose, on the record
# and on a recording cut short.
ecrire("fuzz_paliers", "robuste", bytes([1 | 4, 0]) + bytes(paliers(programme)))
ecrire("fuzz_paliers", "robuste_coupe", bytes([1 | 4 | 8, 0]) + bytes(paliers(programme)[:700]))
entier = wav(enregistrements["abc"])
ecrire("fuzz_wav", "entete_seule.wav", entier[:44])
ecrire("fuzz_wav", "fmt_court.wav", entier[:16] + struct.pack("<I", 8) + entier[20:])
ecrire("fuzz_wav", "chunk_en_plus.wav",
       entier[:36] + b"LIST" + struct.pack("<I", 5) + b"abcde" + entier[36:])
# A side of two records, the first damaged, with a long level between them as
# a gap on tape; the odd byte at the end makes fuzz_wav decode it as a
# whole side (-a).
abc_faux = bytearray(abc)
abc_faux[7] ^= 0xFF  # the checksum of the name
ecrire("fuzz_wav", "face.wav",
       wav(paliers(bytes(abc_faux)) + [300, 10] + enregistrements["abc"]) + b"\0")

# The same record in the layouts people have: other widths, floats, channels,
# extensible headers, chunks around the data, other rates (runs scaled).
court = paliers(abc, unites_leader=20, trailer=False)
for nom, args in {
    "u8": dict(format_="u8"),
    "s24_stereo_canal2": dict(format_="s24", canaux=2, canal=1),
    "s32": dict(format_="s32"),
    "f32": dict(format_="f32"),
    "f64_extensible_3canaux": dict(format_="f64", canaux=3, canal=2, extensible=True),
    "s16_extensible_stereo": dict(canaux=2, extensible=True),
    "junk_list_impair": dict(avant_fmt=b"JUNK" + struct.pack("<I", 3) + b"abc\0",
                             avant_data=b"LIST" + struct.pack("<I", 4) + b"INFO",
                             apres_data=b"id3 " + struct.pack("<I", 1) + b"x\0"),
}.items():
    ecrire("fuzz_wav", nom + ".wav", wav_format(court, **args))
for frequence in (11025, 22050, 48000):
    a_l_echelle = [max(1, (n * frequence + 22050) // 44100) for n in court]
    ecrire("fuzz_wav", "s16_%d.wav" % frequence, wav_format(a_l_echelle, frequence=frequence))
mulaw = bytearray(wav_format(court[:40], format_="u8"))
mulaw[20:22] = struct.pack("<H", 0x101)
ecrire("fuzz_wav", "mu_law.wav", bytes(mulaw))

# Other formats told by their first bytes: two MPEG frames behind an ID3 tag,
# an Ogg page, and the large form of WAV with its ds64 chunk.
trame = b"\xff\xfb\x90\x64" + bytes(413)
ecrire("fuzz_wav", "mp3_id3.mp3", b"ID3\x03\0\0\0\0\0\x0a" + bytes(10) + trame + trame)
ecrire("fuzz_wav", "ogg_vorbis.ogg", b"OggS\0\x02" + bytes(20) + b"\x01\x1e\x01vorbis" + bytes(23))
petit = wav_format(court, apres_data=b"LIST" + struct.pack("<I", 4) + b"INFO")
donnees = len(petit) - 44 - 12
ds64 = b"ds64" + struct.pack("<IQQQI", 28, len(petit) + 36 - 8, donnees, donnees // 2, 0)
ecrire("fuzz_wav", "rf64.wav", b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + petit[12:40]
       + struct.pack("<I", 0xFFFFFFFF) + petit[44:])

# Profile by the first byte modulo 12, verbose from 128 up.
ecrire("fuzz_dai", "f3r2v3_abc", bytes([11]) + abc)
ecrire("fuzz_dai", "f1r1v1_verbeux", bytes([128]) + programme)
ecrire("fuzz_dai", "f2r2v1_pas_dai", bytes([6]) + b"1")
ecrire("fuzz_dai", "f1r1v2_vide", bytes([129]))

# Program by the first byte (even: sonbrel, odd: sonbrele), then argv split on NUL.
def ligne(programme_, *mots):
    return bytes([programme_]) + b"\0".join(m.encode() for m in mots)

ecrire("fuzz_ligne", "encodeur", ligne(0, "sonbrel", "-o", "F3R2V3", "a.dai"))
ecrire("fuzz_ligne", "encodeur_verbeux", ligne(0, "sonbrel", "-v", "-o", "f3r2v3", "d/b.dai", "f", "d", "absent"))
ecrire("fuzz_ligne", "encodeur_aide", ligne(0, "sonbrel", "-x", "-h"))
ecrire("fuzz_ligne", "decodeur", ligne(1, "sonbrele", "-v", "-o", "P", "a.wav"))
ecrire("fuzz_ligne", "decodeur_fautes", ligne(1, "sonbrele", "f", "d", "a.dai", "a.wav", "-o"))
ecrire("fuzz_ligne", "decodeur_labels", ligne(1, "sonbrele", "-l", "-o", "P", "a.wav", "-v", "a.wav", "f"))
ecrire("fuzz_ligne", "decodeur_face", ligne(1, "sonbrele", "-a", "-l", "-o", "P", "a.wav", "-v", "a.wav"))
ecrire("fuzz_ligne", "noms_longs", ligne(1, "s" * 300, "-o", "p" * 300, "a.wav", "n" * 300))
ecrire("fuzz_ligne", "decodeur_robuste", ligne(1, "sonbrele", "-r", "-v", "-l", "-o", "P", "a.wav", "-a", "a.wav"))


# Seeds of fuzz_robuste (besides those of fuzz_wav): worn recordings for -r.
# The DAI's own timings come to 12.5, 13.1, 20.4 and 9.4 samples for its
# 283.5, 296, 463.5 and 212.5 us at 44100 Hz: rounded here.
DAI_LEADER, DAI_BIT0, DAI_BIT1 = [13, 13, 12, 9], [12, 13, 20, 17], [20, 21, 13, 9]


def paliers_dai(octets, unites_leader=40):
    p = [0, 89] + DAI_LEADER * unites_leader + DAI_BIT1
    for b in bytes([0x55]) + octets:
        for rang in range(8):
            p += DAI_BIT1 if (b >> (7 - rang)) & 1 else DAI_BIT0
    return p + DAI_LEADER * 10 + DAI_BIT1


def wav_echantillons(e, frequence=44100):
    donnees = b"".join(struct.pack("<h", max(-32768, min(32767, round(x)))) for x in e)
    fmt = struct.pack("<HHIIHH", 1, 1, frequence, 2 * frequence, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(donnees)) + b"WAVEfmt " + struct.pack("<I", 16)
            + fmt + b"data" + struct.pack("<I", len(donnees)) + donnees)


def abime(p, gain=1.0, bruit=0.0, inverse=False, graine=1):
    """The runs as samples, scaled, inverted, with seeded white noise."""
    alea = random.Random(graine)
    signe = -1 if inverse else 1
    return [signe * gain * x + alea.gauss(0, bruit) for x in echantillons(p)]


for nom, e in {
    "dai": abime(paliers_dai(programme)),
    "dai_inverse": abime(paliers_dai(programme), inverse=True),
    "bruit": abime(paliers(programme), gain=0.3, bruit=2500),
    "faible": abime(paliers(abc), gain=0.01),
    "dai_faible_bruit_inverse": abime(paliers_dai(abc), gain=0.05, bruit=300, inverse=True),
}.items():
    ecrire("fuzz_robuste", nom + ".wav", wav_echantillons(e))
huit = [max(1, (n * 8000 + 22050) // 44100) for n in paliers(abc, unites_leader=40)]
ecrire("fuzz_robuste", "s16_8000.wav", wav_echantillons(abime(huit, gain=0.5), frequence=8000))
# The type byte has no checksum: its last bit, a 1 whose second high level
# grew longer than its first (21, 21, 24, 13), is a 0 to the strict rule and
# nearer a 1 to the robust reader's shapes; -r must give the strict bytes.
ambigu = paliers(abc)
debut_bit = 2 + 4 * 30 + 4 + 8 * 4 + 7 * 4
ambigu[debut_bit:debut_bit + 4] = [21, 21, 24, 13]
ecrire("fuzz_robuste", "type_ambigu.wav", wav_echantillons(echantillons(ambigu)))
