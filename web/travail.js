// The worker: runs the two programs on the files the page hands over and
// sends back what they printed and wrote. It only moves bytes; every choice is
// the programs' own. Runs inside ProgrammesSonbrel, after the two modules.
'use strict';

const modules = {};
let numeroTravail = 0;

// The console of the run in progress: each write with its stream, in order.
let journal = null;

function module(nom) {
  if (!modules[nom]) {
    const fabrique = nom === 'sonbrel' ? CreerSonbrel : CreerSonbrele;
    modules[nom] = fabrique({
      ecrireFlux: (flux, octets) => journal && journal.push({flux, octets}),
      print: () => {},
      printErr: () => {},
    }).then((m) => {
      suivreLectures(m);
      return m;
    });
  }
  return modules[nom];
}

// How far the program has read its input, for the progress bar: every read of
// a dropped file goes through WORKERFS.
let progression = null;
function suivreLectures(m) {
  const ops = m.FS.filesystems.WORKERFS.stream_ops;
  const lire = ops.read;
  ops.read = function (stream, buffer, offset, length, position) {
    const n = lire.apply(this, arguments);
    if (progression) progression(position + n, stream.node.size);
    return n;
  };
}

function argv(m, mots) {
  const pointeurs = mots.map((mot) => {
    const taille = m.lengthBytesUTF8(mot) + 1;
    const p = m._malloc(taille);
    m.stringToUTF8(mot, p, taille);
    return p;
  });
  const tableau = m._malloc(4 * (pointeurs.length + 1));
  const vue = new Uint32Array(m.HEAPU8.buffer, tableau, pointeurs.length + 1);
  pointeurs.forEach((p, i) => (vue[i] = p));
  vue[pointeurs.length] = 0;
  return {
    tableau,
    liberer() {
      pointeurs.forEach((p) => m._free(p));
      m._free(tableau);
    },
  };
}

// A folder of its own for one input: the dropped file read in place (WORKERFS)
// under its own name, beside which the program writes (MEMFS).
function preparer(m, nom, donnees) {
  const n = ++numeroTravail;
  const entree = '/entrees/' + n;
  const dossier = '/travail/' + n;
  for (const d of ['/entrees', '/travail']) {
    if (!m.FS.analyzePath(d).exists) m.FS.mkdir(d);
  }
  m.FS.mkdir(entree);
  m.FS.mount(m.FS.filesystems.WORKERFS, {blobs: [{name: nom, data: donnees}]}, entree);
  m.FS.mkdir(dossier);
  m.FS.symlink(entree + '/' + nom, dossier + '/' + nom);
  return {entree, dossier};
}

function lancer(m, fonction, mots, dossier) {
  journal = [];
  m.FS.chdir(dossier);
  const a = argv(m, mots);
  let statut;
  try {
    statut = m['_' + fonction](mots.length, a.tableau);
  } finally {
    a.liberer();
  }
  const console = journal;
  journal = null;
  return {statut: statut | 0, console};
}

// Everything the program left in its folder but the input itself, then what
// a prefix such as ../x or /x made it write elsewhere, taken from there: no
// other run sees it and the page has no other way to it.
function recolter(m, dossier, nom) {
  const fichiers = [];
  for (const f of m.FS.readdir(dossier).sort()) {
    if (f === '.' || f === '..' || f === nom) continue;
    const chemin = dossier + '/' + f;
    fichiers.push({nom: f, octets: m.FS.readFile(chemin)});
  }
  const ailleurs = (d) => {
    for (const f of m.FS.readdir(d).sort()) {
      const chemin = (d === '/' ? '' : d) + '/' + f;
      if (f === '.' || f === '..' || ['/dev', '/proc', '/entrees', dossier].includes(chemin)) continue;
      const mode = m.FS.lstat(chemin).mode;
      if (m.FS.isDir(mode)) {
        ailleurs(chemin);
      } else if (m.FS.isFile(mode)) {
        fichiers.push({nom: f, octets: m.FS.readFile(chemin)});
        m.FS.unlink(chemin);
      }
    }
  };
  ailleurs('/');
  return fichiers;
}

function vider(m, dossier) {
  m.FS.chdir('/');
  for (const f of m.FS.readdir(dossier)) {
    if (f !== '.' && f !== '..') m.FS.unlink(dossier + '/' + f);
  }
  m.FS.rmdir(dossier);
}

function transferts(resultat) {
  const liste = resultat.fichiers.map((f) => f.octets.buffer);
  for (const c of resultat.console) liste.push(c.octets.buffer);
  return liste;
}

// The samples of the channel the decoder reads (with -r, the robust
// reader's), as min/max pairs of pas frames; the recording stays open for
// closer looks.
const ondes = new Map();
function apercu(m, nom, entree, robuste) {
  const a = argv(m, [nom]);
  const onde = m._OuvrirOnde(new Uint32Array(m.HEAPU8.buffer, a.tableau, 1)[0], robuste ? 1 : 0);
  a.liberer();
  if (!onde) return null;
  const tramesMax = m._TramesMaxOnde(onde);
  const pas = Math.max(1, Math.ceil(tramesMax / 262144));
  const capacite = Math.ceil(tramesMax / pas) + 1;
  const tampon = m._malloc(4 * capacite);
  const n = m._ApercuOnde(onde, pas, tampon, capacite);
  const paires = new Int16Array(m.HEAPU8.buffer, tampon, 2 * n).slice();
  m._free(tampon);
  ondes.set(onde, {m, entree});
  return {id: onde, frequence: m._FrequenceOnde(onde), trames: m._TramesOnde(onde), pas, paires};
}

function oublier(id) {
  const o = ondes.get(id);
  if (!o) return;
  ondes.delete(id);
  o.m._FermerOnde(id);
  o.m.FS.unmount(o.entree);
  o.m.FS.rmdir(o.entree);
}

async function executer(message) {
  const m = await module(message.programme);
  const fonction = message.programme === 'sonbrel' ? 'LancerSonbrel' : 'LancerSonbrele';
  message.entrees.forEach((e, k) => {
    let dernier = 0;
    let phase = 'programme';
    progression = (position, taille) => {
      const maintenant = Date.now();
      if (maintenant - dernier < 100) return;
      dernier = maintenant;
      postMessage({genre: 'progression', id: message.id, k, phase, position, taille});
    };
    const {entree, dossier} = preparer(m, e.nom, e.donnees);
    const mots = [message.programme, ...message.options, '--', e.nom];
    const dessin = message.programme === 'sonbrele';
    let onde = null;
    try {
      const resultat = lancer(m, fonction, mots, dossier);
      resultat.fichiers = recolter(m, dossier, e.nom);
      resultat.argv = mots;
      resultat.ondeAVenir = dessin;
      // What the program printed and wrote is shown at once; its waveform follows.
      postMessage({genre: 'resultat', id: message.id, k, resultat}, transferts(resultat));
      phase = 'onde';
      if (dessin) onde = apercu(m, e.nom, entree, message.options.includes('-r'));
    } finally {
      progression = null;
      vider(m, dossier);
      if (!onde) {
        m.FS.unmount(entree);
        m.FS.rmdir(entree);
      }
    }
    if (dessin) postMessage({genre: 'onde', id: message.id, k, onde}, onde ? [onde.paires.buffer] : []);
  });
  postMessage({genre: 'fini', id: message.id});
}

onmessage = async (evenement) => {
  const message = evenement.data;
  try {
    if (message.genre === 'executer') {
      try {
        await executer(message);
      } catch (erreur) {
        // A program that stopped half way (out of memory, say) leaves its
        // instance as it was: the next run starts a fresh one.
        delete modules[message.programme];
        throw erreur;
      }
    } else if (message.genre === 'profils') {
      const m = await module('sonbrel');
      const p = m._ProfilsSonbrel();
      const texte = m.UTF8ToString(p);
      m._free(p);
      postMessage({genre: 'profils', id: message.id, texte});
    } else if (message.genre === 'echantillons') {
      const o = ondes.get(message.onde);
      let echantillons = new Int16Array(0);
      if (o) {
        const tampon = o.m._malloc(2 * message.nombre);
        const n = o.m._LireOnde(message.onde, message.debut, message.nombre, tampon);
        echantillons = new Int16Array(o.m.HEAPU8.buffer, tampon, n).slice();
        o.m._free(tampon);
      }
      postMessage({genre: 'echantillons', id: message.id, debut: message.debut, echantillons},
                  [echantillons.buffer]);
    } else if (message.genre === 'bits') {
      const o = ondes.get(message.onde);
      let bits = new Float64Array(0);
      if (o) {
        const capacite = message.capacite;
        const tampon = o.m._malloc(16 * capacite);
        const n = o.m._BitsOnde(message.onde, message.debut, message.fin, tampon, capacite);
        bits = new Float64Array(o.m.HEAPU8.buffer, tampon, 2 * n).slice();
        o.m._free(tampon);
      }
      postMessage({genre: 'bits', id: message.id, bits}, [bits.buffer]);
    } else if (message.genre === 'oublier') {
      for (const id of message.ondes) oublier(id);
    }
  } catch (erreur) {
    const errno = erreur && erreur.errno !== undefined ? ` (errno ${erreur.errno})` : '';
    postMessage({genre: 'erreur', id: message.id, texte: String(erreur && erreur.message || erreur) + errno + '\n' + (erreur && erreur.stack || '')});
  }
};
