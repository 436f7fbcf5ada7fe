// File to cassette in the browser: the page's recordings and accounts against
// the command line's for a few profiles, then the recording played.
'use strict';

const o = require('./outils');
const {assert, fs, path} = o;
const e = require('./enregistrements');

const dossier = o.dossierTemporaire('encodeur');
const jeu = path.join(dossier, 'jeu.dai');
fs.writeFileSync(jeu, e.record('1', 'GAME', e.octets(200, 3), e.octets(10, 4)));
const hello = path.join(__dirname, '../../examples/hello.dai');
// Not a DAI file: the encoder sends it all the same, as the command line does.
const texte = path.join(dossier, 'notes.dai');
fs.writeFileSync(texte, 'pas un record\n');

async function comparer(page, profil, verbeux, entrees, echecs = false) {
  await page.$eval(`#profil-${profil}`, (r) => r.click());
  await page.$eval('#verbeux-encodeur', (c, v) => (c.checked = v), verbeux);
  await page.$eval('#echecs-encodeur', (c, v) => (c.checked = v), echecs);
  const options = [...(verbeux ? ['-v'] : []), ...(echecs ? ['-e'] : []), '-o', profil];
  const attendu = o.ligneDeCommande(o.SONBREL, options, entrees);
  const noms = await o.deposer(page, 'encodeur', entrees);
  assert.deepEqual(noms, entrees.map((x) => path.basename(x)));
  const vus = {};
  for (let k = 0; k < entrees.length; k++) {
    const r = await o.resultat(page, 'encodeur', k);
    const cli = attendu.resultats[k];
    assert.equal(r.commande, ['sonbrel', ...options, '--', cli.nom].join(' '));
    assert.equal(r.statut, cli.statut, `${cli.nom}: the exit status`);
    // sonbrel writes everything on standard output.
    assert.equal(cli.erreur.length, 0);
    assert.equal(r.messages, o.latin1(cli.sortie) || 'No message.', `${profil} ${cli.nom}: the messages`);
    Object.assign(vus, r.fichiers);
  }
  assert.deepEqual(Object.keys(vus).sort(), Object.keys(attendu.fichiers).sort());
  for (const [nom, octets] of Object.entries(attendu.fichiers)) o.memesOctets(vus[nom], octets, `${profil} ${nom}`);
}

o.programmeDEssai(dossier, (page) => [
  ['the twelve profiles, from the program', async () => {
    const lignes = await page.$$eval('#profils tbody tr', (trs) => trs.map((tr) => tr.textContent));
    assert.equal(lignes.length, 12);
    assert.match(lignes[0], /F1R1V1.*44100 Hz.*16-bit.*2\.92 s.*12\.34 ms.*DAI, MESS, MAME/);
    assert.match(lignes[11], /F3R2V3.*11025 Hz.*8-bit.*0\.59 s.*9\.43 ms.*DAI/);
  }],
  ...[['F1R1V1', true], ['F2R2V1', true], ['F1R1V3', false], ['F3R2V3', true]].map(([profil, verbeux]) => [
    `${profil}${verbeux ? ' with its account' : ''}, as the command line writes it`,
    () => comparer(page, profil, verbeux, [jeu, hello, texte]),
  ]),
  ['the exit status and the list of failures (-e), a missing file among them', async () => {
    const vide = path.join(dossier, 'vide.dai');
    fs.writeFileSync(vide, '');
    await comparer(page, 'F1R1V1', true, [hello, vide], true);
  }],
  ['a recording played, with its progress, the time left and a stop', async () => {
    await comparer(page, 'F3R2V3', false, [hello]);
    const article = await page.$('#resultats-encodeur article');
    await (await article.$('.lecteur button')).click();
    await page.waitForFunction(() => {
      const l = document.querySelector('#resultats-encodeur .lecteur');
      return l.querySelector('progress').value > 0 && / left$/.test(l.querySelector('.reste').textContent);
    }, {timeout: 10000});
    await o.capture(page, 'lecture', article);
    await (await article.$('.lecteur button:nth-child(2)')).click();
    assert.equal(await article.$eval('.reste', (s) => s.textContent), 'Stopped.');
    // Played again to its end: the bar full, and said so.
    const reste = "document.querySelector('#resultats-encodeur .reste').textContent";
    await (await article.$('.lecteur button')).click();
    await page.waitForFunction(`/ left$/.test(${reste})`, {timeout: 10000});
    await page.waitForFunction(`!/ left$/.test(${reste})`, {timeout: 10000});
    assert.deepEqual(await article.$eval('.lecteur', (l) => [l.querySelector('.reste').textContent,
                                                            l.querySelector('progress').value]), ['Played.', 1]);
    await o.capture(page, 'encodeur');
  }],
]);
