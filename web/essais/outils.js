// What the browser tests share: the system's Chromium driven by puppeteer-core,
// the built page opened from file://, the command-line programs of the same
// build run on the same inputs, and byte-for-byte comparisons.
'use strict';

const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const puppeteer = require('puppeteer-core');

const env = (nom) => {
  const v = process.env[nom];
  if (!v) throw new Error(`${nom} is not set (the tests run from CTest)`);
  return v;
};

const PAGE = env('SONBREL_PAGE');
const SONBREL = env('SONBREL');
const SONBRELE = env('SONBRELE');
const ESSAIS = env('SONBREL_ESSAIS');
const CHROMIUM = process.env.SONBREL_CHROMIUM || '/usr/bin/chromium';

fs.mkdirSync(ESSAIS, {recursive: true});

function dossierTemporaire(nom) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `sonbrel-${nom}-`));
}

// A program of this build, as a shell would run it: its own name as argv[0].
function programme(executable, args, cwd) {
  const nom = path.basename(executable);
  const r = spawnSync(executable, args, {cwd, argv0: nom, maxBuffer: 1 << 28});
  if (r.error) throw r.error;
  return {statut: r.status, sortie: r.stdout, erreur: r.stderr};
}

// Every file of a folder but those named, with its bytes.
function fichiers(dossier, sauf = []) {
  const resultat = {};
  for (const nom of fs.readdirSync(dossier).sort()) {
    if (!sauf.includes(nom)) resultat[nom] = fs.readFileSync(path.join(dossier, nom));
  }
  return resultat;
}

// Runs the command line on copies of the inputs in a folder of its own and
// returns what it printed and every file it wrote.
function ligneDeCommande(executable, options, entrees) {
  const dossier = dossierTemporaire('cli');
  const noms = entrees.map((e) => {
    fs.copyFileSync(e, path.join(dossier, path.basename(e)));
    return path.basename(e);
  });
  const resultats = noms.map((nom) => {
    const r = programme(executable, [...options, '--', nom], dossier);
    return {...r, nom};
  });
  const ecrits = fichiers(dossier, noms);
  fs.rmSync(dossier, {recursive: true, force: true});
  return {resultats, fichiers: ecrits};
}

async function navigateur() {
  const profil = dossierTemporaire('chromium');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profil}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const b = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args, userDataDir: profil});
  const fermer = b.close.bind(b);
  b.close = async () => {
    await fermer();
    fs.rmSync(profil, {recursive: true, force: true});
  };
  return b;
}

// The page, with every console error and uncaught exception collected.
async function ouvrir(b, vue = {width: 1280, height: 900}) {
  const page = await b.newPage();
  await page.setViewport(vue);
  const erreurs = [];
  page.on('console', (m) => {
    if (m.type() === 'error') erreurs.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => erreurs.push('page: ' + e.message));
  page.on('requestfailed', (r) => erreurs.push('request: ' + r.url().slice(0, 120) + ' ' + r.failure()?.errorText));
  page.on('request', (r) => {
    if (!/^(file|blob|data):/.test(r.url())) erreurs.push('network: ' + r.url());
  });
  await page.goto(pathToFileURL(PAGE).href);
  await page.waitForSelector('body[data-pret]', {timeout: 60000});
  assert.equal(await page.$eval('body', (c) => c.dataset.pret), 'oui', 'the programs start in the page');
  return {page, erreurs};
}

// Drops files through the page's own file input and waits for the run to
// end; the names of the results shown.
async function deposer(page, quoi, chemins) {
  const bouton = quoi === 'decodeur' ? '#redecoder' : '#reencoder';
  await page.$eval(bouton, (b) => (b.disabled = true));
  const entree = await page.$(`#fichiers-${quoi}`);
  await entree.uploadFile(...chemins);
  await page.waitForFunction((b) => !document.querySelector(b).disabled, {timeout: 120000}, bouton);
  return page.$$eval(`#resultats-${quoi} article`, (articles) => articles.map((a) => a.dataset.entree));
}

// What the page shows of one result: the messages, the standard output, the
// command line, and the bytes behind every download link.
async function resultat(page, quoi, k) {
  return page.evaluate(async (quoi, k) => {
    const a = document.querySelectorAll(`#resultats-${quoi} article`)[k];
    const messages = a.querySelector('pre.messages');
    const sortie = a.querySelector('details.sortie pre');
    const fichiers = {};
    for (const lien of a.querySelectorAll('.fichiers a[download], a.converti')) {
      const octets = new Uint8Array(await (await fetch(lien.href)).arrayBuffer());
      let binaire = '';
      for (let i = 0; i < octets.length; i += 8192) binaire += String.fromCharCode(...octets.subarray(i, i + 8192));
      fichiers[lien.getAttribute('download')] = btoa(binaire);
    }
    return {
      messages: messages.classList.contains('vide') && quoi === 'decodeur' ? '' : messages.textContent,
      sortie: sortie ? sortie.textContent : '',
      commande: a.querySelector('.commande code').textContent,
      statut: Number(a.querySelector('.commande .statut').textContent),
      note: a.querySelector('.note')?.textContent ?? null,
      fichiers,
      converti: a.querySelector('a.converti')?.getAttribute('download') ?? null,
      etiquettes: [...a.querySelectorAll('.etiquettes tbody tr')].map((tr) => tr.children[3].textContent),
      fautes: [...a.querySelectorAll('.fautes button')].map((b) => b.textContent),
    };
  }, quoi, k).then((r) => {
    for (const nom of Object.keys(r.fichiers)) r.fichiers[nom] = Buffer.from(r.fichiers[nom], 'base64');
    return r;
  });
}

const latin1 = (octets) => Buffer.from(octets).toString('latin1');

// The first difference of two byte strings, for a readable failure.
function memesOctets(obtenu, attendu, quoi) {
  if (Buffer.compare(obtenu, attendu) === 0) return;
  let i = 0;
  while (i < obtenu.length && i < attendu.length && obtenu[i] === attendu[i]) i++;
  assert.fail(`${quoi}: ${obtenu.length} bytes against ${attendu.length}, first difference at byte ${i}`);
}

// How many pixels of a canvas (a selector or the element) were drawn; of
// one colour only when couleur ([r, g, b]) is given.
async function pixelsDessines(page, canevas, couleur = null) {
  const c = typeof canevas === 'string' ? await page.$(canevas) : canevas;
  return c.evaluate((c, couleur) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (couleur ? d[i] === couleur[0] && d[i + 1] === couleur[1] && d[i + 2] === couleur[2] && d[i + 3] === 255
                  : d[i + 3] !== 0) n++;
    }
    return n;
  }, couleur);
}

async function capture(page, nom, element = null) {
  const chemin = path.join(ESSAIS, nom + '.png');
  if (element) await element.screenshot({path: chemin});
  else await page.screenshot({path: chemin, fullPage: true});
  return chemin;
}

// Runs the named cases one after another; any failure fails the test.
async function essais(cas) {
  let echecs = 0;
  for (const [nom, f] of cas) {
    try {
      await f();
      console.log(`ok - ${nom}`);
    } catch (e) {
      echecs++;
      console.log(`not ok - ${nom}\n${e.stack || e}`);
    }
  }
  if (echecs) process.exitCode = 1;
}

// A whole test program: the cases that cases(page) gives, on the page opened
// once, then a check that nothing went to the console as an error; the
// inputs' folder removed at the end.
function programmeDEssai(dossier, cas) {
  (async () => {
    const b = await navigateur();
    try {
      const {page, erreurs} = await ouvrir(b);
      await essais([...cas(page), ['no console error', async () => assert.deepEqual(erreurs, [])]]);
    } finally {
      await b.close();
      fs.rmSync(dossier, {recursive: true, force: true});
    }
  })().catch((err) => {
    console.error(err);
    process.exit(1);
  });
}

module.exports = {
  assert, fs, path, PAGE, SONBREL, SONBRELE, ESSAIS, dossierTemporaire, programme, fichiers,
  ligneDeCommande, navigateur, ouvrir, deposer, resultat, latin1, memesOctets, pixelsDessines,
  capture, essais, programmeDEssai,
};
