// Inputs of the browser tests, made here: DAI records composed byte by byte,
// recordings made of them by the command-line encoder, and the damage a worn
// tape does, laid on a copy.
'use strict';

const {fs, path, SONBREL, programme} = require('./outils');

// One block: its bytes, then the checksum, from 56h: xor, then rotate left.
function bloc(octets) {
  let k = 0x56;
  for (const o of octets) {
    k ^= o;
    k = ((k << 1) | (k >> 7)) & 0xff;
  }
  return [...octets, k];
}

function longueur(n) {
  return bloc([n >> 8, n & 0xff]);
}

function record(type, nom, donnees1, donnees2) {
  const n = Buffer.from(nom, 'latin1');
  return Buffer.from([type.charCodeAt(0), ...longueur(n.length), ...bloc(n), ...longueur(donnees1.length),
                      ...bloc(donnees1), ...longueur(donnees2.length), ...bloc(donnees2)]);
}

// Bytes that are not all alike, the same at every run.
function octets(n, graine) {
  const o = [];
  let x = graine;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    o.push(x >>> 24);
  }
  return o;
}

// The WAV that sonbrel makes of a DAI file in the profile given.
function enregistrer(dossier, nom, contenu, profil = 'F1R1V1') {
  const dai = path.join(dossier, nom + '.dai');
  fs.writeFileSync(dai, contenu);
  const r = programme(SONBREL, ['-o', profil, nom + '.dai'], dossier);
  if (r.statut !== 0) throw new Error('sonbrel failed: ' + r.sortie);
  return {dai, wav: path.join(dossier, nom + '.wav')};
}

// The data of a 44-byte WAV header file.
const donnees = (wav) => fs.readFileSync(wav).subarray(44);

// The same format with other data: the two sizes of the header follow it.
function avecDonnees(modele, corps, sortie) {
  const t = Buffer.from(fs.readFileSync(modele).subarray(0, 44));
  t.writeUInt32LE(36 + corps.length, 4);
  t.writeUInt32LE(corps.length, 40);
  fs.writeFileSync(sortie, Buffer.concat([t, corps]));
  return sortie;
}

// A dropout: over duree seconds from debut the signal is lost under the
// tape's hiss, as on a worn or creased tape; 16-bit mono.
function abimer(wav, sortie, debut, duree, frequence = 44100) {
  const d = Buffer.from(donnees(wav));
  const a = Math.round(debut * frequence), b = Math.round((debut + duree) * frequence);
  const souffle = octets(b - a, 7);
  for (let i = a; i < b; i++) d.writeInt16LE((souffle[i - a] - 128) * 2, 2 * i);
  return avecDonnees(wav, d, sortie);
}

// The recording on the second channel of a stereo file, the first one silent,
// as a mono head wired to one input gives it.
function surLaDroite(wav, sortie) {
  const d = donnees(wav);
  const stereo = Buffer.alloc(2 * d.length);
  for (let i = 0; i < d.length / 2; i++) d.copy(stereo, 4 * i + 2, 2 * i, 2 * i + 2);
  const t = Buffer.from(fs.readFileSync(wav).subarray(0, 44));
  t.writeUInt16LE(2, 22);
  t.writeUInt32LE(t.readUInt32LE(24) * 4, 28);
  t.writeUInt16LE(4, 32);
  fs.writeFileSync(sortie, t);
  return avecDonnees(sortie, stereo, sortie);
}

// The recording at half its swing on the second channel of a stereo file,
// under a 50 Hz hum of full swing on the first, as a bad cable gives it.
function sousUnRonflement(wav, sortie, frequence = 44100) {
  const d = donnees(wav);
  const stereo = Buffer.alloc(2 * d.length);
  for (let i = 0; i < d.length / 2; i++) {
    stereo.writeInt16LE(Math.round(32767 * Math.sin((2 * Math.PI * 50 * i) / frequence)), 4 * i);
    stereo.writeInt16LE(d.readInt16LE(2 * i) >> 1, 4 * i + 2);
  }
  surLaDroite(wav, sortie);
  return avecDonnees(sortie, stereo, sortie);
}

module.exports = {record, octets, enregistrer, donnees, avecDonnees, abimer, surLaDroite, sousUnRonflement};
