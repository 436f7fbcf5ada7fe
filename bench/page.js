// The web page against the command line on a large tape side: three records
// of 65000 and 1000 bytes in F1R1V1 one after the other, about 216 MB, decoded
// with -a -l by the page in headless Chromium (from the file chosen to the
// results shown, waveform included) and by sonbrele of the same build.
//   cmake --workflow --preset web && node bench/page.js [runs]
// Needs web/node_modules (npm ci --prefix web).
'use strict';

const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');

const racine = path.join(__dirname, '..');
const construction = process.env.BUILD || path.join(racine, 'build-web');
process.env.SONBREL = path.join(construction, 'hote/encoder/sonbrel');
process.env.SONBRELE = path.join(construction, 'hote/decoder/sonbrele');
process.env.SONBREL_PAGE = path.join(construction, 'page/index.html');
const travail = fs.mkdtempSync(path.join(os.tmpdir(), 'sonbrel-bench-page-'));
process.env.SONBREL_ESSAIS = travail;
const o = require(path.join(racine, 'web/essais/outils'));
const e = require(path.join(racine, 'web/essais/enregistrements'));

const fois = Number(process.argv[2] || 3);
const mediane = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

(async () => {
  const morceaux = [];
  let modele;
  for (let k = 0; k < 3; k++) {
    const r = e.enregistrer(travail, 'r' + k, e.record('1', 'BIG' + k, e.octets(65000, k + 10), e.octets(1000, k + 20)));
    morceaux.push(e.donnees(r.wav));
    modele = r.wav;
  }
  const face = e.avecDonnees(modele, Buffer.concat(morceaux), path.join(travail, 'face.wav'));
  const octets = fs.statSync(face).size;
  const duree = (octets - 44) / 88200;

  const cli = [];
  for (let i = 0; i < fois; i++) {
    const debut = process.hrtime.bigint();
    const r = spawnSync(process.env.SONBRELE, ['-a', '-l', 'face.wav'], {cwd: travail});
    cli.push(Number(process.hrtime.bigint() - debut) / 1e6);
    if (r.status !== 0) throw new Error('sonbrele failed');
  }

  const b = await o.navigateur();
  const page = await b.newPage();
  await page.goto(pathToFileURL(process.env.SONBREL_PAGE).href);
  await page.waitForSelector('body[data-pret]');
  await page.$eval('#face', (c) => (c.checked = true));
  // The longest the page's own thread was held during a run: how late a
  // 50 ms timer came.
  const veiller = () => page.evaluate(() => {
    window.retards = [];
    let avant = performance.now();
    window.veille = setInterval(() => {
      const t = performance.now();
      window.retards.push(t - avant - 50);
      avant = t;
    }, 50);
  });
  const retardMax = () => page.evaluate(() => {
    clearInterval(window.veille);
    return Math.max(0, ...window.retards);
  });
  const navigateur = [];
  await veiller();
  for (let i = 0; i < fois; i++) {
    const debut = Date.now();
    await o.deposer(page, 'decodeur', [face]);
    navigateur.push(Date.now() - debut);
  }
  const retard = await retardMax();
  const resultat = await o.resultat(page, 'decodeur', 0);
  const memoire = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
  // The same side as a FLAC file, which the browser converts first.
  const flac = path.join(travail, 'face.flac');
  if (spawnSync('flac', ['--silent', '-o', flac, face]).status !== 0) throw new Error('flac failed');
  await veiller();
  const debutFlac = Date.now();
  await o.deposer(page, 'decodeur', [flac]);
  const tempsFlac = Date.now() - debutFlac;
  const retardFlac = await retardMax();
  const memoireFlac = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
  const resultatFlac = await o.resultat(page, 'decodeur', 0);
  await b.close();
  for (const n of Object.keys(resultat.fichiers)) o.memesOctets(resultatFlac.fichiers[n], resultat.fichiers[n], 'FLAC ' + n);
  for (const [nom, octetsPage] of Object.entries(resultat.fichiers)) {
    o.memesOctets(octetsPage, fs.readFileSync(path.join(travail, nom)), nom);
  }

  const t = mediane(cli), p = mediane(navigateur);
  console.log(`${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, ${os.cpus().length} cores, ` +
              `${fois} runs each, medians; a side of 3 records, ${octets} bytes, ${duree.toFixed(0)} s`);
  console.log('what                     time ms    speed');
  console.log(`sonbrele -a -l       ${t.toFixed(0).padStart(10)} ${(duree / (t / 1000)).toFixed(0).padStart(7)}x`);
  console.log(`page (worker, wasm)  ${p.toFixed(0).padStart(10)} ${(duree / (p / 1000)).toFixed(0).padStart(7)}x`);
  console.log(`page's script heap after the run: ${(memoire / 1048576).toFixed(1)} MiB; the files alike, byte for byte`);
  console.log(`page's thread held at most ${retard.toFixed(0)} ms during the runs`);
  console.log(`the side as FLAC (${fs.statSync(flac).size} bytes), converted then decoded: ${tempsFlac} ms, ` +
              `the page's thread held at most ${retardFlac.toFixed(0)} ms, script heap ` +
              `${(memoireFlac / 1048576).toFixed(0)} MiB; the same records`);
  fs.rmSync(travail, {recursive: true, force: true});
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
