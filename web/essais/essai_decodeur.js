// Cassette to file in the browser: the page's results against the command
// line's on the same recordings, a good one, a damaged one and a tape side.
'use strict';

const o = require('./outils');
const {assert, fs, path} = o;
const e = require('./enregistrements');

const dossier = o.dossierTemporaire('decodeur');
const record = e.record('1', 'GAME', e.octets(300, 1), e.octets(20, 2));
const bon = e.enregistrer(dossier, 'jeu', record);
const court = e.enregistrer(dossier, 'hello', fs.readFileSync(path.join(__dirname, '../../examples/hello.dai')));
// Inside the first data block, a little after its start.
const abime = e.abimer(bon.wav, path.join(dossier, 'abime.wav'), 4.0, 0.02);
// A side: the two recordings one after the other.
const face = e.avecDonnees(bon.wav, Buffer.concat([e.donnees(court.wav), e.donnees(bon.wav)]),
                           path.join(dossier, 'face2.wav'));
const bonWav = path.join(dossier, '01.wav');
fs.copyFileSync(bon.wav, bonWav);

// The colour the page draws the samples in.
const couleurOnde = [0x1d, 0x3f, 0x6e];

// Sets the page's controls as the options say.
async function choisir(page, {prefixe = '', face = false, verbeux = false, robuste = false, echecs = false}) {
  await page.$eval('#prefixe', (i, v) => (i.value = v), prefixe);
  for (const [id, v] of [['face', face], ['verbeux-decodeur', verbeux], ['robuste', robuste],
                         ['echecs-decodeur', echecs]]) {
    await page.$eval('#' + id, (c, v) => (c.checked = v), v);
  }
}

// Every result of the page equals the command line's run of the same
// options on the same file: messages, standard output, files.
async function comparer(page, options, entrees) {
  const attendu = o.ligneDeCommande(o.SONBRELE, options, entrees);
  const noms = await o.deposer(page, 'decodeur', entrees);
  assert.deepEqual(noms, entrees.map((x) => path.basename(x)));
  const vus = {};
  for (let k = 0; k < entrees.length; k++) {
    const r = await o.resultat(page, 'decodeur', k);
    const cli = attendu.resultats[k];
    // The page quotes for a shell what a shell would split.
    assert.equal(r.commande.replace(/'/g, ''), ['sonbrele', ...options, '--', cli.nom].join(' '));
    assert.equal(r.statut, cli.statut, `${cli.nom}: the exit status`);
    assert.equal(r.messages, o.latin1(cli.erreur), `${cli.nom}: the messages`);
    assert.equal(r.sortie, o.latin1(cli.sortie), `${cli.nom}: standard output`);
    Object.assign(vus, r.fichiers);
    // Every label of the file listed on the page.
    const piste = Object.entries(r.fichiers).find(([n]) => n.endsWith('.labels.txt'));
    const lignes = piste ? piste[1].toString('utf8').split('\n').filter((l) => l) : [];
    assert.deepEqual(r.etiquettes, lignes.map((l) => l.split('\t')[2]), `${cli.nom}: the labels listed`);
    attendu.resultats[k].page = r;
  }
  assert.deepEqual(Object.keys(vus).sort(), Object.keys(attendu.fichiers).sort(), 'the files written');
  for (const [nom, octets] of Object.entries(attendu.fichiers)) o.memesOctets(vus[nom], octets, nom);
  return attendu.resultats.map((x) => x.page);
}

o.programmeDEssai(dossier, (page) => [
  ['a good and a damaged recording, as the command line decodes them', async () => {
    await choisir(page, {});
    const [r1, r2] = await comparer(page, ['-l'], [bonWav, abime]);
    assert.equal(r1.fautes.length, 0);
    assert.ok(r2.fautes.some((f) => /ANOMALIE/.test(f)), 'the fault is listed');
    for (const c of await page.$$('#resultats-decodeur canvas')) assert.ok(await o.pixelsDessines(page, c) > 1000);
    // The fault on the waveform, as the README shows it.
    const article = (await page.$$('#resultats-decodeur article'))[1];
    await (await article.$('.fautes li:last-child button')).click();
    await page.waitForFunction(() => /pixels a sample|samples a pixel/.test(
        document.querySelectorAll('#resultats-decodeur .vue')[1].textContent));
    assert.ok(await o.pixelsDessines(page, await article.$('canvas')) > 1000, 'the close view is drawn');
    await o.capture(page, 'abime', article);
    await o.capture(page, 'decodeur');
  }],
  ['at close range, the bits the decoder reads: the name and its checksum', async () => {
    await choisir(page, {});
    await comparer(page, ['-l'], [bonWav]);
    const article = await page.$('#resultats-decodeur article');
    const lignes = await article.$$('.etiquettes tbody tr');
    await (await article.$('.etiquettes summary')).click();
    await (await lignes[3].$('button')).click();  // BLOC 2, the name
    await page.waitForFunction(() => document.querySelector('.bits-vus').textContent !== '');
    // The blocks in view: the end of the first, the name whole, the start of the third.
    const blocs = await article.$eval('.bits-vus', (p) => p.textContent.split(': ')[1].split(' | '));
    assert.equal(blocs.length, 3);
    // G, A, M, E and the checksum that the record holds after them.
    const attendus = [...record.subarray(4, 9)].map((o) => o.toString(2).padStart(8, '0'));
    assert.deepEqual(blocs[1].split(' '), attendus);
    await o.capture(page, 'bits', await article.$('.onde'));
  }],
  ['the exit status and the list of failures (-e)', async () => {
    await choisir(page, {echecs: true});
    const [bien, mal] = await comparer(page, ['-l', '-e'], [bonWav, abime]);
    assert.equal(bien.statut, 0);
    assert.notEqual(mal.statut, 0);
    await choisir(page, {echecs: true, face: true});
    await comparer(page, ['-l', '-a', '-e'], [face]);
  }],
  ['robust reading of the damaged recording and the side', async () => {
    await choisir(page, {robuste: true});
    await comparer(page, ['-l', '-r'], [abime]);
    await choisir(page, {robuste: true, face: true, verbeux: true});
    await comparer(page, ['-v', '-l', '-a', '-r'], [face]);
  }],
  ['a stereo recording on its second channel: the waveform of the channel the decoder reads', async () => {
    const stereo = e.surLaDroite(bon.wav, path.join(dossier, 'stereo.wav'));
    await choisir(page, {verbeux: true});
    const [r] = await comparer(page, ['-v', '-l'], [stereo]);
    assert.match(r.sortie, /Canal lu : 2 sur 2/);
    // The silent channel would draw one line; the one read fills the height.
    const c = await page.$('#resultats-decodeur canvas');
    const largeur = await c.evaluate((c) => c.width);
    assert.ok(await o.pixelsDessines(page, c, couleurOnde) > 50 * largeur);
  }],
  ['with -r, a recording under a louder hum: the waveform of the channel the robust reader reads', async () => {
    const ronfle = e.sousUnRonflement(bon.wav, path.join(dossier, 'ronfle.wav'));
    await choisir(page, {robuste: true, verbeux: true});
    const [r] = await comparer(page, ['-v', '-l', '-r'], [ronfle]);
    assert.match(r.sortie, /canal lu 2 sur 2/);
    // The hum reaches the top of the wave's area, the recording at half its
    // swing does not: the rows just under the labels' band stay clear.
    const c = await page.$('#resultats-decodeur canvas');
    const enHaut = await c.evaluate((c, couleur) => {
      const r = c.width / c.clientWidth;
      const d = c.getContext('2d').getImageData(0, Math.round(24 * r), c.width, Math.round(16 * r)).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) n += d[i] === couleur[0] && d[i + 1] === couleur[1] && d[i + 2] === couleur[2];
      return n;
    }, couleurOnde);
    assert.equal(enHaut, 0);
    assert.ok(await o.pixelsDessines(page, c, couleurOnde) > 1000);
  }],
  ['a name with spaces and accents, in prefix mode', async () => {
    const nom = path.join(dossier, 'côté B (1).wav');
    fs.copyFileSync(bon.wav, nom);
    await choisir(page, {prefixe: 'Cassette été'});
    const [r] = await comparer(page, ['-l', '-o', 'Cassette été'], [nom]);
    assert.ok(Object.keys(r.fichiers).includes('Cassette été-côté B (1)_31_GAME.dai'));
  }],
  ...['../QMX', '/QMX'].map((prefixe) => [`a prefix that leads out of the folder (${prefixe}): the record to download`,
    async () => {
      await choisir(page, {prefixe});
      await o.deposer(page, 'decodeur', [bonWav]);
      const r = await o.resultat(page, 'decodeur', 0);
      const attendu = o.ligneDeCommande(o.SONBRELE, ['-l', '-o', 'QMX'], [bonWav]);
      assert.equal(r.messages, o.latin1(attendu.resultats[0].erreur));
      assert.deepEqual(Object.keys(r.fichiers).sort(), Object.keys(attendu.fichiers).sort());
      for (const [nom, octets] of Object.entries(attendu.fichiers)) o.memesOctets(r.fichiers[nom], octets, nom);
    }]),
  ['a tape side with -a, a prefix and the verbose trace', async () => {
    await choisir(page, {prefixe: 'QMX-002-2', face: true, verbeux: true});
    const [r] = await comparer(page, ['-v', '-l', '-a', '-o', 'QMX-002-2'], [face]);
    assert.ok(Object.keys(r.fichiers).some((n) => n.startsWith('QMX-002-2-face2-02')), 'the second record');
    await o.capture(page, 'face');
  }],
  ['a damaged side and the zoom down to single samples', async () => {
    const faceAbimee = e.abimer(face, path.join(dossier, 'face3.wav'), 3.61 + 4.0, 0.02);
    await choisir(page, {face: true});
    const [r] = await comparer(page, ['-l', '-a'], [faceAbimee]);
    assert.ok(r.fautes.length > 0);
    const article = await page.$('#resultats-decodeur article');
    await (await article.$('.outils button:nth-child(6)')).click();
    await page.waitForFunction(() => /pixels a sample/.test(document.querySelector('.outils .vue').textContent));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    assert.ok(await o.pixelsDessines(page, '#resultats-decodeur canvas') > 200);
    await o.capture(page, 'echantillons', await article.$('.onde'));
  }],
]);
