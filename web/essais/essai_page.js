// The page itself: phone and desktop layouts, every control reachable from
// the keyboard, failures shown as messages, and a recording that the browser
// converts before the decoder reads it.
'use strict';

const {spawnSync} = require('node:child_process');
const o = require('./outils');
const {assert, fs, path} = o;
const e = require('./enregistrements');

const dossier = o.dossierTemporaire('page');
const contenu = e.record('1', 'GAME', e.octets(100, 5), e.octets(10, 6));
const bon = e.enregistrer(dossier, 'jeu', contenu);

o.programmeDEssai(dossier, (page) => [
  ['phone and desktop layouts, nothing wider than the screen', async () => {
    for (const [nom, vue] of [['telephone', {width: 375, height: 740, isMobile: true, hasTouch: true}],
                              ['bureau', {width: 1366, height: 900}]]) {
      await page.setViewport(vue);
      await o.deposer(page, 'decodeur', [bon.wav]);
      // A phone's browser would widen its layout to the widest element.
      const trop = await page.evaluate((l) => document.documentElement.scrollWidth - l, vue.width);
      assert.ok(trop <= 0, `${nom}: ${trop} px too wide`);
      assert.ok(await o.pixelsDessines(page, '#resultats-decodeur canvas') > 1000, `${nom}: the waveform`);
      await o.capture(page, nom);
    }
  }],
  ['every control reached with the Tab key, the waveform moved with keys', async () => {
    await page.setViewport({width: 1280, height: 900});
    await page.evaluate(() => document.activeElement?.blur());
    const vus = new Set();
    for (let i = 0; i < 80; i++) {
      await page.keyboard.press('Tab');
      vus.add(await page.evaluate(() => {
        const a = document.activeElement;
        return a.id || a.getAttribute('name') || a.className || a.tagName;
      }));
    }
    for (const id of ['fichiers-decodeur', 'prefixe', 'face', 'robuste', 'verbeux-decodeur', 'echecs-decodeur',
                      'redecoder', 'trace', 'echecs-encodeur',
                      'fichiers-encodeur', 'profil-F1R1V1', 'verbeux-encodeur']) {
      assert.ok(vus.has(id), `${id} is reached`);
    }
    // The other profiles, with the arrow keys, as in any group of radio buttons.
    await page.focus('#profil-F1R1V1');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.$eval('input[name=profil]:checked', (r) => r.value), 'F1R1V2');
    await page.keyboard.press('ArrowUp');
    await page.focus('#resultats-decodeur canvas');
    const vue = () => page.$eval('#resultats-decodeur .vue', (s) => s.textContent);
    const avant = await vue();
    await page.keyboard.press('+');
    await page.keyboard.press('ArrowRight');
    assert.notEqual(await vue(), avant);
    await page.keyboard.press('Home');
    assert.equal(await vue(), avant);
  }],
  ['a file that is no recording and an empty one: the decoder\'s messages, as on the command line', async () => {
    const faux = path.join(dossier, 'faux.wav');
    fs.writeFileSync(faux, 'RIFF pas du tout un fichier wav');
    const vide = path.join(dossier, 'vide.wav');
    fs.writeFileSync(vide, '');
    const attendu = o.ligneDeCommande(o.SONBRELE, ['-l'], [faux, vide]);
    assert.deepEqual(await o.deposer(page, 'decodeur', [faux, vide]), ['faux.wav', 'vide.wav']);
    const vus = [];
    for (let k = 0; k < 2; k++) {
      const r = await o.resultat(page, 'decodeur', k);
      assert.equal(r.messages, o.latin1(attendu.resultats[k].erreur));
      assert.ok(r.messages.length > 0);
      vus.push(...Object.keys(r.fichiers));
    }
    assert.deepEqual(vus.sort(), Object.keys(attendu.fichiers).sort());
  }],
  ...[['FLAC', 'flac', ['--silent', '-o', 'jeu.flac', 'jeu.wav'], 'jeu.flac', 44100],
      // A tag longer than the start of the file read (a cover picture would be).
      ['MP3', 'lame', ['--quiet', '-b', '192', '--resample', '48', '--pad-id3v2-size', '100000', 'jeu.wav', 'jeu.mp3'],
       'jeu.mp3', 48000],
      ['Ogg Vorbis', 'oggenc', ['--quiet', '--resample', '22050', '-o', 'jeu.ogg', 'jeu.wav'], 'jeu.ogg', 22050],
      // Its moov box after the samples, well past the start of the file.
      ['MP4 (mp4a)', 'ffmpeg', ['-loglevel', 'error', '-y', '-i', 'jeu.wav', '-c:a', 'aac', '-b:a', '256k', '-ar', '32000',
                                'jeu.m4a'], 'jeu.m4a', 32000]]
    .map(([format, outil, args, nom, frequence]) => [
      `${format}, converted by the browser at its own rate, then decoded as the command line decodes the WAV`,
      async () => {
        const r = spawnSync(outil, args, {cwd: dossier});
        assert.equal(r.status, 0, `${outil} makes the recording`);
        await o.deposer(page, 'decodeur', [path.join(dossier, nom)]);
        const res = await o.resultat(page, 'decodeur', 0);
        assert.match(res.note, new RegExp(`^${format.replace(/[()]/g, '\\$&')} file decoded by the browser at ${frequence} Hz, its own rate, 1 channel, ` +
                                          'stored as the 32-bit float WAV jeu\\.wav'));
        assert.equal(res.commande, 'sonbrele -l -- jeu.wav');
        // The converted recording, given to the command line, gives the same.
        const converti = path.join(o.dossierTemporaire('converti'), 'jeu.wav');
        fs.writeFileSync(converti, res.fichiers['jeu.wav']);
        const attendu = o.ligneDeCommande(o.SONBRELE, ['-l'], [converti]);
        assert.equal(res.messages, o.latin1(attendu.resultats[0].erreur));
        for (const [n, octets] of Object.entries(attendu.fichiers)) o.memesOctets(res.fichiers[n], octets, n);
        fs.rmSync(path.dirname(converti), {recursive: true, force: true});
        // The lossless file reads back to the record itself.
        if (format === 'FLAC') o.memesOctets(res.fichiers['jeu.dai'], contenu, 'the record');
        await o.capture(page, outil);
      },
    ]),
]);
