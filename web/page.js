// The page: hands files to the worker, where the programs run, and shows what
// they printed and wrote. It moves files, draws and plays; every decision on
// the bytes is the programs' own.
'use strict';

const $ = (id) => document.getElementById(id);

function element(nom, attributs = {}, ...enfants) {
  const e = document.createElement(nom);
  for (const [cle, valeur] of Object.entries(attributs)) {
    if (cle === 'classe') e.className = valeur;
    else if (cle === 'texte') e.textContent = valeur;
    else if (cle.startsWith('on')) e.addEventListener(cle.slice(2), valeur);
    else e.setAttribute(cle, valeur);
  }
  for (const enfant of enfants) if (enfant != null) e.append(enfant);
  return e;
}

// The programs print single-byte Latin-1: each byte is the character of its
// code (TextDecoder's "latin1" is windows-1252, which differs at 80h-9Fh).
function depuisLatin1(octets) {
  let texte = '';
  for (let i = 0; i < octets.length; i += 8192) {
    texte += String.fromCharCode.apply(null, octets.subarray(i, i + 8192));
  }
  return texte;
}

function taille(n) {
  if (n < 1024) return n + ' bytes';
  if (n < 1048576) return (n / 1024).toFixed(1) + ' KiB';
  return (n / 1048576).toFixed(1) + ' MiB';
}

function duree(secondes) {
  const s = Math.max(0, Math.round(secondes));
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

// ---- The worker

const travail = new Worker(URL.createObjectURL(
    new Blob(['(' + ProgrammesSonbrel.toString() + ')();'], {type: 'text/javascript'})));
const enAttente = new Map();
let prochainId = 1;

travail.onmessage = (evenement) => {
  const m = evenement.data;
  const attente = enAttente.get(m.id);
  if (!attente) return;
  if (m.genre === 'progression' || m.genre === 'resultat' || m.genre === 'onde') {
    try {
      attente.suivre(m);
    } catch (erreur) {
      // A result the page cannot show ends the run with the reason, not silently.
      enAttente.delete(m.id);
      attente.echec(erreur);
    }
  } else {
    enAttente.delete(m.id);
    if (m.genre === 'erreur') attente.echec(new Error(m.texte));
    else attente.fin(m);
  }
};
travail.onerror = (evenement) => {
  evenement.preventDefault();
  const erreur = new Error(evenement.message || 'the worker stopped');
  for (const attente of enAttente.values()) attente.echec(erreur);
  enAttente.clear();
};

function demander(message, suivre = () => {}) {
  const id = prochainId++;
  return new Promise((fin, echec) => {
    enAttente.set(id, {fin, echec, suivre});
    travail.postMessage({...message, id});
  });
}

// ---- Files the browser converts

function estWav(octets, nom) {
  const riff = String.fromCharCode(...octets.subarray(0, 4));
  const wave = String.fromCharCode(...octets.subarray(8, 12));
  return /\.wave?$/i.test(nom) || ((riff === 'RIFF' || riff === 'RF64') && wave === 'WAVE');
}

// The sample rate written in the header of a FLAC, MP3, Ogg or MP4 file, with
// the format's name; null rate when the header does not say.
function enTeteAudio(o) {
  const texte = (debut, n) => String.fromCharCode(...o.subarray(debut, debut + n));
  const lu32 = (p) => ((o[p] << 24) | (o[p + 1] << 16) | (o[p + 2] << 8) | o[p + 3]) >>> 0;
  if (texte(0, 4) === 'fLaC' && o.length >= 26) {
    // STREAMINFO: the rate is the first 20 bits after 10 bytes of sizes.
    return {format: 'FLAC', frequence: (o[18] << 12) | (o[19] << 4) | (o[20] >> 4)};
  }
  if (texte(0, 4) === 'OggS') {
    const v = texte(28, 7);
    if (v === '\x01vorbis') {
      return {format: 'Ogg Vorbis', frequence: (o[40] | (o[41] << 8) | (o[42] << 16) | (o[43] << 24)) >>> 0};
    }
    if (texte(28, 8) === 'OpusHead') return {format: 'Ogg Opus', frequence: 48000};
    if (texte(28, 5) === '\x7fFLAC') {
      const p = 28 + 9 + 4 + 4 + 10;
      return {format: 'Ogg FLAC', frequence: (o[p] << 12) | (o[p + 1] << 4) | (o[p + 2] >> 4)};
    }
    return {format: 'Ogg', frequence: null};
  }
  if (texte(4, 4) === 'ftyp') return enTeteMp4(o);
  // MP3: an ID3v2 tag first, whose size is four 7-bit bytes, then a frame.
  let p = 0;
  if (texte(0, 3) === 'ID3' && o.length > 10) {
    p = 10 + ((o[6] << 21) | (o[7] << 14) | (o[8] << 7) | o[9]);
  }
  for (const fin = Math.min(o.length - 4, p + 65536); p < fin; p++) {
    if (o[p] === 0xff && (o[p + 1] & 0xe0) === 0xe0) {
      const version = (o[p + 1] >> 3) & 3;
      const couche = (o[p + 1] >> 1) & 3;
      const indice = (o[p + 2] >> 2) & 3;
      if (version === 1 || couche === 0 || indice === 3) continue;
      const base = [44100, 48000, 32000][indice];
      const frequence = version === 3 ? base : version === 2 ? base / 2 : base / 4;
      return {format: couche === 1 ? 'MP3' : 'MPEG audio', frequence};
    }
  }
  return {format: null, frequence: null};
}

// The first audio sample entry (mp4a, alac...) of MP4 boxes gives its rate, 16.16.
function enTeteMp4(o) {
  const texte = (debut, n) => String.fromCharCode(...o.subarray(debut, debut + n));
  for (let p = 8; p + 36 < o.length; p++) {
    if (o[p] === 0x73 && texte(p, 4) === 'stsd') {
      const entree = p + 12;
      return {format: 'MP4 (' + texte(entree + 4, 4) + ')', frequence: (o[entree + 32] << 8) | o[entree + 33]};
    }
  }
  return {format: 'MP4', frequence: null};
}

// The rate where the start of the file does not hold it: after an ID3v2 tag
// longer than that start (a cover picture), or in the moov box of an MP4,
// which most recorders write after the samples.
async function enTeteLoin(fichier, debut, enTete) {
  const lire = async (a, n) => new Uint8Array(await fichier.slice(a, a + n).arrayBuffer());
  const texte = (o, p, n) => String.fromCharCode(...o.subarray(p, p + n));
  if (texte(debut, 0, 3) === 'ID3' && debut.length > 10) {
    const fin = 10 + ((debut[6] << 21) | (debut[7] << 14) | (debut[8] << 7) | debut[9]);
    if (fin + 4 > debut.length) return enTeteAudio(await lire(fin, 65536 + 4));
  }
  if (texte(debut, 4, 4) === 'ftyp') {
    // The boxes of the top level: a 32-bit size (1: a 64-bit one follows,
    // 0: up to the end), then the type.
    for (let p = 0; p + 8 <= fichier.size;) {
      const b = await lire(p, 16);
      const v = new DataView(b.buffer);
      let n = v.getUint32(0);
      if (n === 1 && b.length === 16) n = Number(v.getBigUint64(8));
      else if (n === 0) n = fichier.size - p;
      if (n < 8) break;
      // A moov box of more than 16 MiB holds its sample entries in the first 16.
      if (texte(b, 4, 4) === 'moov') return enTeteMp4(await lire(p, Math.min(n, 1 << 24)));
      p += n;
    }
  }
  return enTete;
}

// 32-bit float WAV of every channel of an AudioBuffer, interleaved; one
// channel as it is, several with a pause now and then, so that a long
// recording does not hold the page still.
async function wavFlottant(tampon) {
  const canaux = tampon.numberOfChannels;
  const trames = tampon.length;
  const donnees = trames * canaux * 4;
  const enTete = new ArrayBuffer(44);
  const v = new DataView(enTete);
  const ecrire = (p, t) => [...t].forEach((c, i) => v.setUint8(p + i, c.charCodeAt(0)));
  ecrire(0, 'RIFF');
  v.setUint32(4, 36 + donnees, true);
  ecrire(8, 'WAVE');
  ecrire(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 3, true);  // IEEE float
  v.setUint16(22, canaux, true);
  v.setUint32(24, tampon.sampleRate, true);
  v.setUint32(28, tampon.sampleRate * canaux * 4, true);
  v.setUint16(32, canaux * 4, true);
  v.setUint16(34, 32, true);
  ecrire(36, 'data');
  v.setUint32(40, donnees, true);
  const morceaux = [enTete];
  const pas = 65536;
  const voies = [...Array(canaux).keys()].map((c) => tampon.getChannelData(c));
  if (canaux === 1) morceaux.push(voies[0]);
  for (let debut = 0; canaux > 1 && debut < trames; debut += pas) {
    const n = Math.min(pas, trames - debut);
    const bloc = new Float32Array(n * canaux);
    for (let c = 0; c < canaux; c++) {
      const voie = voies[c];
      for (let i = 0; i < n; i++) bloc[i * canaux + c] = voie[debut + i];
    }
    morceaux.push(bloc);
    if (debut % (16 * pas) === 0) await new Promise((fin) => setTimeout(fin));
  }
  return new Blob(morceaux, {type: 'audio/wav'});
}

// What goes to the decoder for one dropped file: the file itself when it is a
// WAV, else the browser's decoding of it as a float WAV, with a note.
async function entreeDecodeur(fichier) {
  const debut = new Uint8Array(await fichier.slice(0, 65536 + 10).arrayBuffer());
  const origine = fichier.name;
  if (estWav(debut, fichier.name)) return {origine, nom: fichier.name, donnees: fichier, note: null, converti: false};
  let enTete = enTeteAudio(debut);
  if (enTete.frequence === null) enTete = await enTeteLoin(fichier, debut, enTete);
  const frequence = enTete.frequence >= 3000 && enTete.frequence <= 768000 ? enTete.frequence : null;
  const taux = frequence || 48000;
  const nom = fichier.name.replace(/\.[^./]*$/, '') + '.wav';
  try {
    const contexte = new OfflineAudioContext(1, 1, taux);
    const tampon = await contexte.decodeAudioData(await fichier.arrayBuffer());
    const source = enTete.format ? enTete.format + ' file' : 'This file';
    const quel = frequence ? taux + ' Hz, its own rate' :
                             taux + ' Hz (its header does not give its rate)';
    return {
      origine,
      nom,
      converti: true,
      donnees: await wavFlottant(tampon),
      note: `${source} decoded by the browser at ${quel}, ${tampon.numberOfChannels} channel` +
            `${tampon.numberOfChannels > 1 ? 's' : ''}, stored as the 32-bit float WAV ${nom} ` +
            'and decoded from that.',
    };
  } catch (erreur) {
    return {
      origine,
      nom: fichier.name,
      donnees: fichier,
      converti: false,
      note: `The browser could not decode this file as audio (${erreur.message || erreur}); ` +
            'it goes to the decoder as it is.',
    };
  }
}

// ---- Results

// The files of the results shown, released with them.
const adresses = new WeakMap();
function adresse(zone, donnees) {
  const url = URL.createObjectURL(donnees);
  if (!adresses.has(zone)) adresses.set(zone, []);
  adresses.get(zone).push(url);
  return url;
}
function vider(zone) {
  for (const url of adresses.get(zone) || []) URL.revokeObjectURL(url);
  adresses.delete(zone);
  zone.replaceChildren();
}

function telechargement(zone, nom, octets, type = 'application/octet-stream') {
  const url = adresse(zone, new Blob([octets], {type}));
  return element('a', {href: url, download: nom, classe: 'bouton', 'data-fichier': nom},
                 `Download ${nom} (${taille(octets.length)})`);
}

// What the program printed: standard error on its own (the decoder's
// messages), standard output behind a details control; both kept in order.
function consoleDe(resultat, ouvrirSortie) {
  const sortie = [], erreur = [];
  let total = 0;
  for (const c of resultat.console) (c.flux === 2 ? erreur : sortie).push(c.octets);
  const texte = (liste) => liste.map(depuisLatin1).join('');
  for (const c of resultat.console) total += c.octets.length;
  return {sortie: texte(sortie), erreur: texte(erreur), journal: texte(resultat.console.map((c) => c.octets)), total};
}

function commande(argv) {
  const citer = (m) => (/^[\w.,+\/=:@-]+$/.test(m) ? m : "'" + m.replace(/'/g, "'\\''") + "'");
  return argv.map(citer).join(' ');
}

// The command line a run stands for, and its exit status as a shell sees it.
function ligneCommande(resultat) {
  return element('p', {classe: 'commande'}, 'Run as ', element('code', {texte: commande(resultat.argv)}),
                 ', exit status ', element('span', {classe: 'statut', texte: String(resultat.statut & 255)}));
}

function echecTravail(zone, erreur) {
  const [premiere, ...suite] = String(erreur.message).split('\n');
  zone.append(element('div', {classe: 'resultat echec'},
      element('p', {classe: 'echec-texte', texte: 'The page could not run the program: ' + premiere}),
      suite.length ? element('details', {}, element('summary', {texte: 'Details'}), element('pre', {texte: suite.join('\n')})) : null));
}

// ---- Cassette to file

const decodeur = {fichiers: [], ondes: []};

function optionsDecodeur() {
  const options = [];
  if ($('verbeux-decodeur').checked) options.push('-v');
  options.push('-l');
  if ($('face').checked) options.push('-a');
  if ($('robuste').checked) options.push('-r');
  if ($('echecs-decodeur').checked) options.push('-e');
  const prefixe = $('prefixe').value;
  if (prefixe !== '') options.push('-o', prefixe);
  return options;
}

function avancement(quoi, visible, valeur = 0, texte = '') {
  $('avancement-' + quoi).hidden = !visible;
  // An empty file has read all of its nothing.
  $('progression-' + quoi).value = Number.isFinite(valeur) ? valeur : 1;
  $('texte-progression-' + quoi).textContent = texte;
}

async function decoder(fichiers) {
  decodeur.fichiers = fichiers;
  $('redecoder').disabled = true;
  const zone = $('resultats-decodeur');
  if (decodeur.ondes.length) travail.postMessage({genre: 'oublier', ondes: decodeur.ondes});
  decodeur.ondes = [];
  vider(zone);
  $('etat-decodeur').textContent = '';
  avancement('decodeur', true, 0, 'Preparing the recordings');
  const entrees = [];
  const articles = [];
  const options = optionsDecodeur();
  try {
    for (const f of fichiers) entrees.push(await entreeDecodeur(f));
    await demander({genre: 'executer', programme: 'sonbrele', options,
                    entrees: entrees.map(({nom, donnees}) => ({nom, donnees}))}, (m) => {
      if (m.genre === 'progression') {
        const quoi = m.phase === 'onde' ? 'drawing the waveform, ' : '';
        avancement('decodeur', true, m.position / m.taille,
                   `${entrees[m.k].nom}: ${quoi}${taille(m.position)} of ${taille(m.taille)} read`);
      } else if (m.genre === 'resultat') {
        articles[m.k] = resultatDecodeur(entrees[m.k], m.resultat);
        zone.append(articles[m.k]);
      } else {
        articles[m.k].montrerOnde(m.onde);
        if (m.onde) decodeur.ondes.push(m.onde.id);
      }
    });
    $('etat-decodeur').textContent = `${entrees.length} recording${entrees.length > 1 ? 's' : ''} done.`;
  } catch (erreur) {
    echecTravail(zone, erreur);
  }
  avancement('decodeur', false);
  $('redecoder').disabled = false;
}

function resultatDecodeur(entree, resultat) {
  const c = consoleDe(resultat);
  const article = element('article', {classe: 'resultat', 'data-entree': entree.nom});
  article.append(element('h3', {texte: entree.origine}));
  if (entree.note) article.append(element('p', {classe: 'note', texte: entree.note}));
  // The recording the decoder read, for the audio editor that shows the labels.
  if (entree.converti) {
    const url = adresse($('resultats-decodeur'), entree.donnees);
    article.append(element('p', {}, element('a', {href: url, download: entree.nom, classe: 'bouton converti'},
                                                  `Download the converted recording ${entree.nom} (${taille(entree.donnees.size)})`)));
  }
  article.append(ligneCommande(resultat));
  article.append(element('h4', {texte: 'Messages'}));
  article.append(element('pre', {classe: 'messages' + (c.erreur ? '' : ' vide'),
                                 texte: c.erreur || 'No message on the error stream.'}));
  if (c.sortie) {
    const details = element('details', {classe: 'sortie'},
        element('summary', {texte: resultat.argv.includes('-v') ? 'Verbose trace (standard output)' : 'Standard output'}),
        element('pre', {texte: c.sortie}));
    if (!resultat.argv.includes('-v')) details.open = true;
    article.append(details);
  }
  const dai = resultat.fichiers.filter((f) => !/\.labels\.txt$/.test(f.nom));
  const pistes = resultat.fichiers.filter((f) => /\.labels\.txt$/.test(f.nom));
  article.append(element('h4', {texte: 'Files written'}));
  const liste = element('ul', {classe: 'fichiers'});
  const zone = $('resultats-decodeur');
  for (const f of dai) liste.append(element('li', {}, telechargement(zone, f.nom, f.octets)));
  for (const f of pistes) liste.append(element('li', {}, telechargement(zone, f.nom, f.octets, 'text/plain')));
  if (!resultat.fichiers.length) liste.append(element('li', {texte: 'None.'}));
  article.append(liste);
  const etiquettes = pistes.length ? lireEtiquettes(new TextDecoder().decode(pistes[0].octets)) : [];
  const place = element('p', {classe: 'attente-onde', texte: 'Drawing the waveform…'});
  article.append(place);
  article.montrerOnde = (onde) => place.replaceWith(onde ?
      new Onde(onde, etiquettes, resultat.argv.includes('-r')).racine :
      element('p', {texte: 'No waveform: the decoder could not read this file as a recording.'}));
  return article;
}

// ---- The label track and the waveform

const Genres = {
  leader: {couleur: '#8ab6e8', nom: 'Leader'},
  header: {couleur: '#b59ce0', nom: 'Header (55H and type)'},
  bloc: {couleur: '#8fd19e', nom: 'Block, checksum OK'},
  blocFaux: {couleur: '#f2a65a', nom: 'Block not read whole'},
  trailer: {couleur: '#c9c9c2', nom: 'Trailer'},
  faute: {couleur: '#f28b82', nom: 'Where the decoding failed'},
  anomalie: {couleur: '#b3261e', nom: 'ANOMALIE: the fault'},
  incertain: {couleur: '#7c3aed', nom: 'Uncertain bit (-r)'},
  inversion: {couleur: '#0e7490', nom: 'A bit whose flip would mend the checksum (-r)'},
  autre: {couleur: '#e6d36a', nom: 'Other label'},
};

// Colours by the label's own words; the texts come as the decoder wrote them.
function genreEtiquette(texte) {
  const t = texte.replace(/^Record \d+, /, '');
  if (/^ANOMALIE\b/.test(t)) return 'anomalie';
  if (/^Leader\b/.test(t)) return 'leader';
  if (/^Header\b/.test(t)) return 'header';
  if (/^BLOC \d/.test(t)) return /checksum OK/.test(t) ? 'bloc' : 'blocFaux';
  if (/^Trailer\b/.test(t)) return 'trailer';
  if (/^Bit incertain\b/.test(t)) return 'incertain';
  if (/^Inverser ce bit\b/.test(t)) return 'inversion';
  if (/^Fonction |ANOMALIE|erreur|pb /i.test(t)) return 'faute';
  return 'autre';
}

function lireEtiquettes(texte) {
  return texte.split('\n').filter((l) => l !== '').map((ligne) => {
    const [debut, fin, ...reste] = ligne.split('\t');
    const t = reste.join('\t');
    return {debut: Number(debut), fin: Number(fin), texte: t, genre: genreEtiquette(t)};
  });
}

class Onde {
  // With -r the bits are the robust reader's, which the page does not redraw.
  constructor(onde, etiquettes, robuste) {
    this.onde = onde;
    this.robuste = robuste;
    this.etiquettes = etiquettes;
    this.frequence = onde.frequence || 44100;
    this.trames = Math.max(1, onde.trames);
    this.debut = 0;
    this.spp = null;  // frames per pixel, set at the first drawing
    this.proche = null;  // samples read at close range: {debut, echantillons}
    this.demande = null;
    this.construire();
  }

  construire() {
    this.canvas = element('canvas', {classe: 'trace', tabindex: '0', role: 'img',
      'aria-label': 'Waveform of the channel the decoder read, with its labels. Arrow keys pan, + and - zoom, Home shows it all.'});
    this.vue = element('span', {classe: 'vue'});
    const bouton = (texte, action, titre) => element('button', {type: 'button', texte, title: titre, onclick: action});
    const outils = element('div', {classe: 'outils'},
        bouton('Whole', () => this.tout(), 'Show the whole recording (Home)'),
        bouton('Zoom in', () => this.zoomer(0.5), 'Zoom in (+)'),
        bouton('Zoom out', () => this.zoomer(2), 'Zoom out (-)'),
        bouton('◀', () => this.deplacer(-0.5), 'Pan left (left arrow)'),
        bouton('▶', () => this.deplacer(0.5), 'Pan right (right arrow)'),
        bouton('Samples', () => this.zoomerSur(this.debut + this.spp * this.largeur() / 2, 1 / 16),
               'Down to single samples'),
        this.vue);
    const legende = element('ul', {classe: 'legende'});
    const presents = new Set(this.etiquettes.map((e) => e.genre));
    for (const [genre, g] of Object.entries(Genres)) {
      if (presents.has(genre)) legende.append(element('li', {}, element('span', {style: 'background:' + g.couleur}), g.nom));
    }
    const fautes = this.etiquettes.filter((e) => ['faute', 'anomalie', 'blocFaux', 'inversion'].includes(e.genre));
    const listeFautes = element('ul', {classe: 'fautes'});
    for (const e of fautes) {
      listeFautes.append(element('li', {}, element('button', {type: 'button', texte: `${e.debut.toFixed(6)} s: ${e.texte}`,
                                                             onclick: () => this.aller(e)})));
    }
    const lignes = element('tbody');
    for (const e of this.etiquettes) {
      lignes.append(element('tr', {'data-genre': e.genre},
          element('td', {}, element('span', {classe: 'pastille', style: 'display:inline-block;width:.8rem;height:.8rem;background:' + Genres[e.genre].couleur})),
          element('td', {texte: e.debut.toFixed(6)}), element('td', {texte: e.fin.toFixed(6)}),
          element('td', {texte: e.texte}),
          element('td', {}, element('button', {type: 'button', texte: 'Show', onclick: () => this.aller(e)}))));
    }
    const tableau = element('details', {classe: 'etiquettes'},
        element('summary', {texte: `Labels (${this.etiquettes.length})`}),
        element('div', {classe: 'defile'}, element('table', {},
            element('thead', {}, element('tr', {}, ...['', 'Start (s)', 'End (s)', 'Label', ''].map((t) => element('th', {scope: 'col', texte: t})))),
            lignes)));
    this.bitsVus = element('p', {classe: 'bits-vus'});
    this.racine = element('div', {classe: 'onde'},
        element('h4', {texte: 'Waveform'}), outils, this.canvas, this.bitsVus, legende,
        fautes.length ? element('div', {}, element('h4', {texte: 'Faults'}), listeFautes) : null,
        tableau);
    this.evenements();
    this.observateur = new ResizeObserver(() => this.dessiner());
    this.observateur.observe(this.canvas);
  }

  largeur() {
    return Math.max(1, this.canvas.clientWidth);
  }

  limiter() {
    const l = this.largeur();
    const maxSpp = this.trames / l;
    this.spp = Math.min(Math.max(this.spp, 1 / 32), Math.max(maxSpp, 1 / 32));
    this.debut = Math.min(Math.max(this.debut, 0), Math.max(0, this.trames - this.spp * l));
  }

  tout() {
    this.spp = this.trames / this.largeur();
    this.debut = 0;
    this.dessiner();
  }

  zoomerSur(trame, spp) {
    this.spp = spp;
    this.debut = trame - (spp * this.largeur()) / 2;
    this.dessiner();
  }

  zoomer(facteur, x = this.largeur() / 2) {
    const trame = this.debut + x * this.spp;
    this.spp *= facteur;
    this.limiter();
    this.debut = trame - x * this.spp;
    this.dessiner();
  }

  deplacer(fraction) {
    this.debut += fraction * this.spp * this.largeur();
    this.dessiner();
  }

  aller(e) {
    const a = e.debut * this.frequence, b = e.fin * this.frequence;
    const etendue = Math.max(b - a, 400) * 1.6;
    this.zoomerSur((a + b) / 2, etendue / this.largeur());
    this.canvas.focus();
  }

  evenements() {
    const c = this.canvas;
    c.addEventListener('keydown', (ev) => {
      const actions = {
        ArrowLeft: () => this.deplacer(-0.2), ArrowRight: () => this.deplacer(0.2),
        '+': () => this.zoomer(0.5), '=': () => this.zoomer(0.5), '-': () => this.zoomer(2),
        Home: () => this.tout(),
      };
      if (actions[ev.key]) {
        actions[ev.key]();
        ev.preventDefault();
      }
    });
    c.addEventListener('wheel', (ev) => {
      ev.preventDefault();
      const r = c.getBoundingClientRect();
      if (Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) this.deplacer(ev.deltaX / r.width);
      else this.zoomer(ev.deltaY > 0 ? 1.25 : 0.8, ev.clientX - r.left);
    }, {passive: false});
    let prise = null;
    c.addEventListener('pointerdown', (ev) => {
      prise = {x: ev.clientX, debut: this.debut};
      c.setPointerCapture(ev.pointerId);
    });
    c.addEventListener('pointermove', (ev) => {
      if (!prise) return;
      this.debut = prise.debut - (ev.clientX - prise.x) * this.spp;
      this.dessiner();
    });
    c.addEventListener('pointerup', () => (prise = null));
  }

  // Samples at close range come from the worker, read by the decoder's input.
  echantillonsProches(debut, fin) {
    const p = this.proche;
    if (p && debut >= p.debut && fin <= p.debut + p.echantillons.length) return p;
    if (!this.demande) {
      const marge = fin - debut;
      const a = Math.max(0, Math.floor(debut - marge));
      const n = Math.min(this.trames - a, Math.ceil(3 * marge) + 2);
      this.demande = demander({genre: 'echantillons', onde: this.onde.id, debut: a, nombre: n}).then((m) => {
        this.proche = {debut: m.debut, echantillons: m.echantillons};
        this.demande = null;
        this.dessiner();
      }, () => (this.demande = null));
    }
    return null;
  }

  // At close range, the bits that the decoder's own bit reader reads in the
  // blocks in view, from where the decoder began each block (its label's start).
  bitsProches(debut, fin) {
    this.bits = this.bits || new Map();
    const f = this.frequence;
    const listes = [];
    this.etiquettes.forEach((e, i) => {
      if (e.genre !== 'bloc' && e.genre !== 'blocFaux') return;
      const a = Math.round(e.debut * f), b = Math.round(e.fin * f);
      if (b < debut || a > fin) return;
      const connus = this.bits.get(i);
      const jusque = Math.min(b, Math.ceil(fin) + 20000);
      if (connus && (connus.fin >= Math.min(b, Math.ceil(fin)) || connus.complet)) {
        listes.push(connus.bits);
      } else if (!this.demandeBits) {
        this.demandeBits = demander({genre: 'bits', onde: this.onde.id, debut: a, fin: jusque,
                                     capacite: Math.ceil((jusque - a) / 4) + 16}).then((m) => {
          const n = m.bits.length;
          this.bits.set(i, {bits: m.bits, fin: jusque, complet: n > 0 && m.bits[n - 1] < 0});
          this.demandeBits = null;
          this.dessiner();
        }, () => (this.demandeBits = null));
      }
    });
    return listes;
  }

  dessiner() {
    if (!this.canvas.isConnected) {
      this.observateur.disconnect();
      return;
    }
    const l = this.largeur();
    const h = this.canvas.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    if (this.canvas.width !== Math.round(l * ratio) || this.canvas.height !== Math.round(h * ratio)) {
      this.canvas.width = Math.round(l * ratio);
      this.canvas.height = Math.round(h * ratio);
    }
    if (this.spp === null) this.spp = this.trames / l;
    this.limiter();
    const g = this.canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, l, h);
    const bande = 18;
    const haut = bande + 4, bas = h - 4;
    const y = (v) => haut + ((32767 - v) / 65535) * (bas - haut);
    const x = (trame) => (trame - this.debut) / this.spp;
    const fin = this.debut + this.spp * l;

    // The labels under the wave, and in the band at the top.
    g.font = '11px system-ui, sans-serif';
    for (const e of this.etiquettes) {
      const x0 = x(e.debut * this.frequence), x1 = x(e.fin * this.frequence);
      if (x1 < -2 || x0 > l + 2) continue;
      const couleur = Genres[e.genre].couleur;
      if (x1 - x0 < 1.5) {
        g.fillStyle = couleur;
        g.fillRect(x0 - 1, 0, 2, h);
        continue;
      }
      g.globalAlpha = 0.22;
      g.fillStyle = couleur;
      g.fillRect(x0, haut, x1 - x0, bas - haut);
      g.globalAlpha = 1;
      g.fillRect(x0, 0, x1 - x0, bande);
      // Labels side by side stay apart.
      g.fillStyle = '#fff';
      g.fillRect(x0, 0, 1, bande);
      if (x1 - x0 > 30) {
        g.save();
        g.beginPath();
        g.rect(Math.max(0, x0), 0, Math.min(l, x1) - Math.max(0, x0), bande);
        g.clip();
        g.fillStyle = '#1d1d1b';
        g.fillText(e.texte, Math.max(0, x0) + 3, 13);
        g.restore();
      }
    }
    g.strokeStyle = '#0002';
    g.beginPath();
    g.moveTo(0, y(0));
    g.lineTo(l, y(0));
    g.stroke();

    // The wave: min/max columns, or the samples themselves up close.
    g.fillStyle = g.strokeStyle = '#1d3f6e';
    const pas = this.onde.pas;
    let proche = null;
    if (this.spp < pas || this.spp < 2) {
      proche = pas === 1 ? {debut: 0, echantillons: null} : this.echantillonsProches(Math.floor(this.debut), Math.ceil(fin) + 1);
    }
    const echantillon = (i) => (proche.echantillons ? proche.echantillons[i - proche.debut] : this.onde.paires[2 * i]);
    if (proche && this.spp < 2) {
      const a = Math.max(0, Math.floor(this.debut)), b = Math.min(this.trames - 1, Math.ceil(fin));
      g.beginPath();
      for (let i = a; i <= b; i++) {
        const v = echantillon(i);
        if (i === a) g.moveTo(x(i + 0.5), y(v));
        else g.lineTo(x(i + 0.5), y(v));
      }
      g.stroke();
      if (this.spp < 0.25) {
        for (let i = a; i <= b; i++) g.fillRect(x(i + 0.5) - 2, y(echantillon(i)) - 2, 4, 4);
      }
    } else {
      const paires = this.onde.paires;
      for (let px = 0; px < l; px++) {
        const f0 = this.debut + px * this.spp, f1 = f0 + this.spp;
        let mn = 32767, mx = -32768;
        if (proche) {
          for (let i = Math.floor(f0); i < Math.ceil(f1) && i < this.trames; i++) {
            const v = echantillon(i);
            if (v < mn) mn = v;
            if (v > mx) mx = v;
          }
        } else {
          const i0 = Math.floor(f0 / pas), i1 = Math.max(i0 + 1, Math.ceil(f1 / pas));
          for (let i = i0; i < i1 && 2 * i < paires.length; i++) {
            if (paires[2 * i] < mn) mn = paires[2 * i];
            if (paires[2 * i + 1] > mx) mx = paires[2 * i + 1];
          }
        }
        if (mx < mn) continue;
        g.fillRect(px, y(mx), 1, Math.max(1, y(mn) - y(mx)));
      }
    }
    // The bit boundaries and the values read, along the bottom.
    const lus = [];
    if (this.spp <= 4 && !this.robuste) {
      g.font = '12px ui-monospace, monospace';
      g.textAlign = 'center';
      for (const bits of this.bitsProches(this.debut, fin)) {
        let texte = '';
        for (let k = 0; k < bits.length; k += 2) {
          const x0 = x(bits[k]), x1 = k + 2 < bits.length ? x(bits[k + 2]) : x0 + 40;
          if (x1 < 0 || x0 > l) continue;
          // In bytes, counted from the block's first bit.
          if (texte && (k / 2) % 8 === 0) texte += ' ';
          texte += bits[k + 1] < 0 ? '?' : String(bits[k + 1]);
          g.strokeStyle = '#c2410c';
          g.setLineDash([3, 3]);
          g.beginPath();
          g.moveTo(Math.round(x0) + 0.5, haut);
          g.lineTo(Math.round(x0) + 0.5, bas);
          g.stroke();
          g.setLineDash([]);
          const v = bits[k + 1];
          g.fillStyle = v < 0 ? '#b3261e' : '#1d1d1b';
          // Too narrow a bit keeps its value for the list below.
          if (x1 - x0 >= 10) g.fillText(v < 0 ? '?' : String(v), (x0 + x1) / 2, bas - 4);
        }
        if (texte) lus.push(texte);
      }
      g.textAlign = 'start';
    }
    this.bitsVus.textContent = lus.length ? 'Bits read in view, by bytes from the start of each block: ' +
                                            lus.join(' | ') : '';
    const s = (t) => (t / this.frequence).toFixed(this.spp < 1 ? 6 : 3);
    this.vue.textContent = `${s(this.debut)} s to ${s(fin)} s, ` +
        (this.spp >= 1 ? `${Math.round(this.spp)} samples a pixel` : `${Math.round(1 / this.spp)} pixels a sample`);
  }
}

// ---- File to cassette

let profils = [];

async function chargerProfils() {
  const m = await demander({genre: 'profils'});
  profils = m.texte.trim().split('\n').map((ligne) => {
    const [nom, frequence, bits, vide, bit0, bit1, systemes] = ligne.split('\t');
    return {nom, frequence: +frequence, bits: +bits, vide: +vide, octet0: +bit0, octet1: +bit1, systemes};
  });
  const corps = $('profils').tBodies[0];
  for (const p of profils) {
    const ms = (s) => (s * 1000).toFixed(2);
    const parOctet = Math.abs(p.octet0 - p.octet1) < 1e-9 ? ms(p.octet0) + ' ms' : `${ms(p.octet0)} / ${ms(p.octet1)} ms`;
    const radio = element('input', {type: 'radio', name: 'profil', value: p.nom, id: 'profil-' + p.nom});
    if (p.nom === 'F1R1V1') radio.checked = true;
    corps.append(element('tr', {},
        element('th', {scope: 'row'}, radio, ' ', element('label', {for: radio.id, texte: p.nom})),
        element('td', {texte: p.frequence + ' Hz'}), element('td', {texte: p.bits + '-bit'}),
        element('td', {texte: p.vide.toFixed(2) + ' s'}), element('td', {texte: parOctet}),
        element('td', {texte: p.systemes.replace(/ & /g, ', ')})));
  }
}

const encodeur = {fichiers: []};
let lecture = null;

async function encoder(fichiers) {
  encodeur.fichiers = fichiers;
  arreterLecture();
  $('reencoder').disabled = true;
  const zone = $('resultats-encodeur');
  vider(zone);
  $('etat-encodeur').textContent = '';
  const profil = document.querySelector('input[name=profil]:checked').value;
  const options = [];
  if ($('verbeux-encodeur').checked) options.push('-v');
  if ($('echecs-encodeur').checked) options.push('-e');
  options.push('-o', profil);
  avancement('encodeur', true, 0, 'Encoding');
  try {
    await demander({genre: 'executer', programme: 'sonbrel', options,
                    entrees: fichiers.map((f) => ({nom: f.name, donnees: f}))}, (m) => {
      if (m.genre === 'progression') {
        avancement('encodeur', true, m.position / m.taille, `${fichiers[m.k].name}: ${taille(m.position)} read`);
      } else {
        zone.append(resultatEncodeur(fichiers[m.k].name, m.resultat));
      }
    });
    $('etat-encodeur').textContent = `${fichiers.length} file${fichiers.length > 1 ? 's' : ''} done.`;
  } catch (erreur) {
    echecTravail(zone, erreur);
  }
  avancement('encodeur', false);
  $('reencoder').disabled = false;
}

function resultatEncodeur(nom, resultat) {
  const c = consoleDe(resultat);
  const article = element('article', {classe: 'resultat', 'data-entree': nom});
  article.append(element('h3', {texte: nom}));
  article.append(ligneCommande(resultat));
  article.append(element('h4', {texte: 'Messages'}));
  // sonbrel writes its account and its errors alike on standard output.
  article.append(element('pre', {classe: 'messages vide', texte: c.journal || 'No message.'}));
  article.append(element('h4', {texte: 'Files written'}));
  const liste = element('ul', {classe: 'fichiers'});
  for (const f of resultat.fichiers) {
    liste.append(element('li', {}, telechargement($('resultats-encodeur'), f.nom, f.octets, 'audio/wav')));
  }
  if (!resultat.fichiers.length) liste.append(element('li', {texte: 'None.'}));
  article.append(liste);
  for (const f of resultat.fichiers) if (/\.wav$/i.test(f.nom)) article.append(lecteur(f));
  return article;
}

// Plays a recording at its own rate through the computer's output.
function lecteur(fichier) {
  const barre = element('progress', {max: '1', value: '0', 'aria-label': 'Played'});
  const reste = element('span', {classe: 'reste'});
  const arret = element('button', {type: 'button', texte: 'Stop', disabled: ''});
  const jouer = element('button', {type: 'button', texte: `Play ${fichier.nom}`});
  const conseil = element('span', {classe: 'aide'},
      'Volume: about three quarters, sound effects off; see "Playing into the DAI" below.');
  const boite = element('div', {classe: 'lecteur'}, jouer, arret, barre, reste, conseil);
  jouer.addEventListener('click', async () => {
    arreterLecture();
    const v = new DataView(fichier.octets.buffer, fichier.octets.byteOffset, fichier.octets.byteLength);
    const frequence = fichier.octets.length >= 28 ? v.getUint32(24, true) : 44100;
    let contexte;
    try {
      contexte = new AudioContext({sampleRate: frequence});
      const tampon = await contexte.decodeAudioData(fichier.octets.slice().buffer);
      const source = contexte.createBufferSource();
      source.buffer = tampon;
      source.connect(contexte.destination);
      const depart = contexte.currentTime;
      const moi = {contexte, source, arret, jouer, barre, reste, fin: false};
      lecture = moi;
      // Played to its end, as against stopped by the button or another run.
      source.onended = () => arreterLecture(moi, true);
      source.start();
      jouer.disabled = true;
      arret.disabled = false;
      const suivre = () => {
        if (moi.fin) return;
        const t = contexte.currentTime - depart;
        barre.value = Math.min(1, t / tampon.duration);
        reste.textContent = duree(tampon.duration - t) + ' left';
        requestAnimationFrame(suivre);
      };
      suivre();
    } catch (erreur) {
      if (contexte) contexte.close();
      reste.textContent = 'The browser cannot play it: ' + (erreur.message || erreur);
    }
  });
  arret.addEventListener('click', () => arreterLecture());
  return boite;
}

function arreterLecture(qui = lecture, auBout = false) {
  if (!qui || qui.fin) return;
  qui.fin = true;
  // The last frame drawn stands a little short of the end.
  if (auBout) qui.barre.value = 1;
  try {
    qui.source.stop();
  } catch (e) {
    // already ended
  }
  qui.contexte.close();
  qui.jouer.disabled = false;
  qui.arret.disabled = true;
  qui.reste.textContent = auBout ? 'Played.' : 'Stopped.';
  if (lecture === qui) lecture = null;
}

// ---- Choosing and dropping files

// One run at a time on each side: files that come during a run wait for
// the next choice.
function depot(zone, entree, action, etat) {
  let occupe = false;
  const lancer = async (fichiers) => {
    if (!fichiers.length) return;
    if (occupe) {
      $(etat).textContent = 'Wait for the run in progress to end, then choose the files again.';
      return;
    }
    occupe = true;
    try {
      await action(fichiers);
    } finally {
      occupe = false;
    }
  };
  entree.addEventListener('change', () => {
    const fichiers = [...entree.files];
    // Choosing the same files again runs them again.
    entree.value = '';
    lancer(fichiers);
  });
  zone.addEventListener('dragover', (ev) => {
    ev.preventDefault();
    zone.classList.add('survol');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('survol'));
  zone.addEventListener('drop', (ev) => {
    ev.preventDefault();
    zone.classList.remove('survol');
    lancer([...ev.dataTransfer.files]);
  });
  return lancer;
}

const decoderDepot = depot($('depot-decodeur'), $('fichiers-decodeur'), decoder, 'etat-decodeur');
const encoderDepot = depot($('depot-encodeur'), $('fichiers-encodeur'), encoder, 'etat-encodeur');
$('redecoder').addEventListener('click', () => decoderDepot(decodeur.fichiers));
$('reencoder').addEventListener('click', () => encoderDepot(encodeur.fichiers));
// A drop beside the zones must not open the file in place of the page.
window.addEventListener('dragover', (ev) => ev.preventDefault());
window.addEventListener('drop', (ev) => ev.preventDefault());

chargerProfils().then(() => document.body.setAttribute('data-pret', 'oui'), (erreur) => {
  $('etat-encodeur').textContent = 'The programs could not be started: ' + erreur.message;
  $('etat-encodeur').classList.add('echec');
  document.body.setAttribute('data-pret', 'echec');
});
