// Browser test of the presentation web pages: pages made by pellux-pack
// export of a web page, opened from file:// (and once from a loopback web server) in
// Debian's Chromium (headless, through the DevTools protocol), must show
// exactly the frames of pellux-pack render in order at the painter's times,
// start their sounds at their frames once sound is on, show the About texts
// as text, load nothing from outside and log no error; Firefox draws the
// first frame. Exits 77 (skipped) when a browser or the page engine is
// missing (a failure under PELLUX_REQUIRE_TOOLS=1); the
// corpus cases skip when ../shared/corpus is absent.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, readPng } from './devtools.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SKIP = 77;
// Where scripts/test installed everything, a missing part is a failure.
function skip(why) {
  if (process.env.PELLUX_REQUIRE_TOOLS === '1') { console.log(`FAIL: ${why}`); process.exit(1); }
  console.log(`SKIP: ${why}`);
  process.exit(SKIP);
}

const bin = process.env.PELLUX_BIN;
const corpus = process.env.PELLUX_CORPUS_DIR || '';
const pack = path.join(bin, 'pellux-pack');
const chromium = '/usr/bin/chromium';
if (!fs.existsSync(chromium)) skip('Debian chromium is not installed');
if (!fs.existsSync(path.join(bin, 'pellux-page.html'))) skip('pellux-pack was built without the web page engine');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pellux-page-test-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const failures = [];
let passed = 0;
function check(ok, what) {
  if (ok) { ++passed; console.log(`ok    ${what}`); } else { failures.push(what); console.log(`FAIL  ${what}`); }
}

function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// FNV-1a over R, G, B of each pixel; the page hashes its canvas the same way.
function hashRgb(rgba) {
  let a = 0x811c9dc5, b = 0x12345678;
  for (let i = 0; i < rgba.length; i += 4) {
    for (let c = 0; c < 3; ++c) {
      a = Math.imul(a ^ rgba[i + c], 16777619);
      b = Math.imul(b ^ rgba[i + c], 2246822519) + 0x9e3779b9 | 0;
    }
  }
  return (a >>> 0).toString(16) + ':' + (b >>> 0).toString(16);
}

function renderFrames(gif, name, passes) {
  const folder = path.join(work, `${name}-frames`);
  run(pack, ['render', gif, folder, '--passes', String(passes)]);
  const table = fs.readFileSync(path.join(folder, 'frames.tsv'), 'utf8').trim().split('\n').map(line => line.split('\t').map(Number));
  return table.map(([sequence, frameIndex, waitMs]) => {
    const png = readPng(fs.readFileSync(path.join(folder, `frame-${String(sequence).padStart(4, '0')}.png`)));
    return { sequence, frameIndex, waitMs, hash: hashRgb(png.data), width: png.width, height: png.height, file: path.join(folder, `frame-${String(sequence).padStart(4, '0')}.png`) };
  });
}

const chromiumArgs = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
if (process.geteuid && process.geteuid() === 0) chromiumArgs.push('--no-sandbox');

async function openPage(browser, file) {
  const page = await browser.newPage();
  const problems = [];
  const pageUrl = 'file://' + file;
  page.on('console', message => { if (message.type() === 'error') problems.push(`console error: ${message.text().slice(0, 300)}`); });
  page.on('pageerror', error => problems.push(`page error: ${error.message}`));
  page.on('request', request => {
    const url = request.url();
    if (url !== pageUrl && !url.startsWith('data:') && !url.startsWith('blob:')) problems.push(`request: ${url.slice(0, 200)}`);
  });
  page.on('requestfailed', request => {
    if (request.url() !== pageUrl) problems.push(`failed request: ${request.url().slice(0, 200)}`);
  });
  // Every frame the page shows is hashed as it appears.
  await page.evaluateOnNewDocument(hashRgb => {
    window.__captures = [];
    const hash = new Function('return ' + hashRgb)();
    document.addEventListener('pellux-frame', event => {
      const canvas = document.getElementById('picture');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      window.__captures.push({ sequence: event.detail.sequence, frameIndex: event.detail.frameIndex,
                               shownMs: event.detail.shownMs, dueMs: event.detail.dueMs, hash: hash(pixels) });
    });
  }, hashRgb.toString());
  await page.setViewport({ width: 1200, height: 1200 });
  // The page in front, as the reader's tab is: a background tab's renderer
  // runs at a lower priority.
  await page.bringToFront();
  await page.goto(pageUrl, { waitUntil: 'load' });
  return { page, problems };
}

async function waitForCaptures(page, count, timeoutMs) {
  await page.waitForFunction(n => window.__captures.length >= n, { timeout: timeoutMs, polling: 50 }, count);
  return page.evaluate(() => window.__captures);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
}

async function checkFramesAndTimes(browser, name, show, gif, passes) {
  const expected = renderFrames(gif, name, passes);
  const html = path.join(work, `${name}.html`);
  run(pack, ['export', show, '-o', html]);
  const { page, problems } = await openPage(browser, html);
  const total = expected.reduce((sum, frame) => sum + frame.waitMs, 0);
  const captures = (await waitForCaptures(page, expected.length, total + 20000)).slice(0, expected.length);
  const firstDifferent = captures.findIndex((capture, i) => capture.hash !== expected[i].hash || capture.sequence !== i);
  check(firstDifferent < 0, `${name}: the page shows the ${expected.length} frames of render, in order` +
        (firstDifferent < 0 ? '' : ` (frame ${firstDifferent} differs)`));
  // The page's schedule is the painter's, exactly, and no frame shows
  // before its time. How late the browser shows frames depends on how the
  // system schedules it, so that is measured, not checked (the benchmark
  // bench/web/page_vs_img.mjs holds it to the goal).
  const scheduleErrors = [], shownErrors = [];
  for (let i = 1; i < captures.length; ++i) {
    scheduleErrors.push(Math.abs(captures[i].dueMs - captures[i - 1].dueMs - expected[i].waitMs));
    shownErrors.push(Math.abs(captures[i].shownMs - captures[i - 1].shownMs - expected[i].waitMs));
  }
  const worstSchedule = Math.max(0, ...scheduleErrors);
  check(worstSchedule < 0.01, `${name}: the page's frame times are the painter's waits (worst off by ${worstSchedule.toFixed(3)} ms)`);
  const early = captures.filter(capture => capture.shownMs < capture.dueMs - 0.5).length;
  check(early === 0, `${name}: no frame is shown before its time (${early} early)`);
  console.log(`      ${name}: shown frame intervals off the painter's waits by ${median(shownErrors).toFixed(2)} ms (median)`);
  check(problems.length === 0, `${name}: no request leaves the page, no console error` + (problems.length ? `: ${problems.join('; ')}` : ''));
  await page.close();
  return expected;
}

async function checkDemo(browser) {
  const demo = path.join(bin, '..', 'demo', 'pellux-demo');
  const gif = path.join(work, 'demo.gif');
  run(pack, ['extract', demo, '--item', 'picture.gif', '-o', gif]);
  const expected = await checkFramesAndTimes(browser, 'demo', demo, gif, 2);

  // Sound: a click turns it on; each start comes at its frame.
  const { page, problems } = await openPage(browser, path.join(work, 'demo.html'));
  await waitForCaptures(page, 1, 10000);
  await page.mouse.click(5, 5);
  await page.waitForFunction(() => document.getElementById('sound').getAttribute('aria-pressed') === 'true', { timeout: 10000 });
  const startedAt = await page.evaluate(() => window.__captures.length);
  const cycle = expected.length / 2;
  const captures = await waitForCaptures(page, startedAt + cycle * 2 + 1, expected.reduce((s, f) => s + f.waitMs, 0) * 3 + 10000);
  const { starts, stamp } = await page.evaluate(() => ({ starts: window.pelluxPage.soundStarts, stamp: window.pelluxPage.audioClock() }));
  const wave = starts.filter(start => start.kind === 101 && !start.joined);
  check(wave.length >= 2, `demo: the chime started at its frames after the click (${wave.length} starts)`);
  check(stamp && stamp.performanceTime > 0, `demo: the audio output gives its timestamp (${JSON.stringify(stamp)})`);
  // When each start is heard, on the page's clock, from the Web Audio start
  // time and the output's timestamp: when its frame is due (within the
  // audio clock's render quantum of 128 samples), and measured against the
  // moment the frame was shown.
  const heardAt = start => stamp.performanceTime + (start.audioTime - stamp.contextTime) * 1000;
  const frameOf = start => captures.find(capture => capture.sequence === start.sequence);
  const offDue = wave.map(start => frameOf(start) ? Math.abs(heardAt(start) - frameOf(start).dueMs) : Infinity);
  check(offDue.length > 0 && offDue.every(offset => offset <= 3),
        `demo: each sound is heard when its frame is due (worst off by ${Math.max(...offDue).toFixed(1)} ms)`);
  const offShown = wave.map(start => frameOf(start) ? Math.abs(heardAt(start) - frameOf(start).shownMs) : Infinity);
  console.log(`      demo: sounds heard ${Math.max(...offShown).toFixed(1)} ms (worst) off their frames' paint`);
  const chimeFrames = wave.map(start => (captures.find(capture => capture.sequence === start.sequence) || {}).frameIndex);
  check(chimeFrames.every(frame => frame === 6), `demo: the chime starts at frame 6 only (${chimeFrames})`);
  // The commands are the viewer's, recorded by export from its frame
  // handler: the MIDI sound once at the first frame (after stopping every
  // MIDI sound), the chime at frame 6 of every pass; and the page's starts
  // after the click are exactly those commands at the frames it painted.
  const script = await page.evaluate(() => JSON.parse(document.getElementById('pellux-data').textContent).script);
  check(JSON.stringify(script) === JSON.stringify({ opening: [[0, 0, 0], [0, 0, 1], [6, 1, 1]], steadyFrom: 12, steadyLength: 12, steady: [[6, 1, 1]] }),
        `demo: the page carries the viewer's sound commands (${JSON.stringify(script)})`);
  const firstHeard = Math.min(...starts.filter(start => !start.joined).map(start => start.sequence), Infinity);
  const lastPainted = captures[captures.length - 1].sequence;
  const commanded = await page.evaluate((from, to) => {
    const plays = [];
    for (let sequence = from; sequence <= to; ++sequence)
      for (const cue of window.pelluxPage.cuesAt(sequence)) if (cue.play) plays.push(`${sequence}:${cue.slot}`);
    return plays;
  }, firstHeard, lastPainted);
  const started = starts.filter(start => !start.joined && start.sequence <= lastPainted).map(start => `${start.sequence}:${start.slot}`);
  check(commanded.length >= 2 && JSON.stringify(started) === JSON.stringify(commanded),
        `demo: the page's starts are the viewer's commands at its frames (${started.join(' ')} / ${commanded.join(' ')})`);
  // The MIDI sound began before the click: it is heard from where the
  // viewer is in it.
  const midi = starts.filter(start => start.kind === 100);
  check(midi.length === 1 && midi[0].joined && midi[0].heard && midi[0].offset > 0,
        `demo: the MIDI sound, started before the click, is joined where the viewer is in it (${JSON.stringify(midi)})`);
  const midiNote = await page.$eval('#sound-notes', element => element.textContent);
  check(midiNote.trim() === '', `demo: every sound is in the page (notes: ${midiNote})`);

  // About: the texts and the homepage as a link.
  await page.click('#about-button');
  const about = await page.evaluate(() => ({
    hidden: document.getElementById('about').hidden,
    author: document.getElementById('author').textContent,
    link: document.querySelector('#homepage a') && document.querySelector('#homepage a').href,
    rel: document.querySelector('#homepage a') && document.querySelector('#homepage a').rel,
    title: document.title,
  }));
  check(!about.hidden && about.author === 'Pellux demo' && about.link === 'https://pellux.example/demo' &&
        about.rel === 'noopener noreferrer' && about.title === 'Pellux Executable Viewer 1.1b',
        `demo: the About panel shows the author and the homepage link (${JSON.stringify(about)})`);
  check(problems.length === 0, 'demo with sound: no request, no console error' + (problems.length ? `: ${problems.join('; ')}` : ''));
  await page.close();
}

// A MIDI sound goes in rendered at export time by the timeline's renderer
// (here with the carried sine font, which plays A4 as a 440 Hz sine) and
// starts at its frame after the click.
async function checkMidi(browser) {
  const font = path.join(work, 'sine.sf2');
  run(path.join(bin, 'make-test-soundfont'), [font]);
  const events = [0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00];
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b, 0, 0, 0, events.length]);
  const midiFile = path.join(work, 'note.mid');
  fs.writeFileSync(midiFile, Buffer.concat([header, Buffer.from(events)]));
  const trigger = 11;  // the last frame of the first pass: sound is on by then
  const sounds = path.join(work, 'midi.arc');
  run(pack, ['package', '-o', sounds, '--midi', `${midiFile}@${trigger}`]);
  const show = path.join(work, 'midi-show');
  run(pack, ['build', '-o', show, '--viewer', path.join(bin, 'pellux-viewer'), '--gif', path.join(bin, '..', 'demo', 'demo.gif'),
    '--media', sounds, '--soundfont', font]);
  const html = path.join(work, 'midi.html');
  run(pack, ['export', show, '-o', html]);
  const sound = pageData(fs.readFileSync(html, 'utf8')).sounds[0];
  const mp3 = Buffer.from(sound.data, 'base64');
  check(sound.kind === 100 && mp3[0] === 0xff && (mp3[1] & 0xfe) === 0xfa && sound.encoded,
        `midi: the rendered MIDI sound goes in as MP3 (${mp3.subarray(0, 4).toString('hex')}, ${JSON.stringify(sound.encoded)})`);
  const { page, problems } = await openPage(browser, html);
  await waitForCaptures(page, 1, 10000);
  await page.mouse.click(5, 5);
  await page.waitForFunction(() => document.getElementById('sound').getAttribute('aria-pressed') === 'true', { timeout: 10000 });
  await page.waitForFunction(n => window.__captures.length > n, { timeout: 20000, polling: 50 }, trigger + 1);
  const { starts, stamp, captures } = await page.evaluate(() => ({ starts: window.pelluxPage.soundStarts,
    stamp: window.pelluxPage.audioClock(), captures: window.__captures }));
  const frame = captures.find(capture => capture.sequence === trigger);
  const heardAt = start => stamp.performanceTime + (start.audioTime - stamp.contextTime) * 1000;
  check(starts.length === 1 && starts[0].kind === 100 && starts[0].sequence === trigger && !starts[0].joined &&
        starts[0].heard && starts[0].offset === 0 && frame && Math.abs(heardAt(starts[0]) - frame.dueMs) <= 3,
        `midi: the MIDI sound starts when its frame ${trigger} is due after the click (${JSON.stringify(starts)})`);
  // The rendered note: silence until the synthesiser starts it, then A4.
  const audio = await page.evaluate(noteOf);
  check(audio && audio.onset >= 0 && audio.onset < 0.01 && Math.abs(audio.hertz - 440) <= 20 && audio.seconds > 0.45 && audio.seconds < 2,
        `midi: the page's MIDI sound is the note rendered with the carried font (${JSON.stringify(audio)})`);
  check(problems.length === 0, 'midi: no request, no console error' + (problems.length ? `: ${problems.join('; ')}` : ''));
  await page.close();
  await checkMidiFallbackAndOnset(browser, show, html, audio);
}

// The page's data as export wrote it.
function pageData(html) {
  const open = '<script type="application/json" id="pellux-data">';
  const begin = html.indexOf(open) + open.length;
  return JSON.parse(html.slice(begin, html.indexOf('</script>', begin)));
}

// In the page: where its MIDI sound (or `base64`, decoded at the same rate)
// begins once the page's skip is applied, and its pitch.
async function noteOf(base64) {
  let buffer = window.pelluxPage.soundBuffer(0), skip = window.pelluxPage.soundSkip(0);
  if (!buffer) return null;
  if (base64) {
    const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    buffer = await new OfflineAudioContext(1, 1, buffer.sampleRate).decodeAudioData(bytes.buffer);
    skip = 0;
  }
  const samples = buffer.getChannelData(0);
  const onset = samples.findIndex(sample => Math.abs(sample) > 0.02);
  const from = onset + Math.round(0.05 * buffer.sampleRate), to = from + Math.round(0.1 * buffer.sampleRate);
  let crossings = 0;
  for (let i = from + 1; i < to && i < samples.length; ++i) if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  return { onset: onset / buffer.sampleRate - skip, skip, rate: buffer.sampleRate, hertz: crossings / 0.1, seconds: buffer.duration - skip };
}

// Without FFmpeg's libraries (libavformat hidden in a mount namespace of
// the command alone) export says so in one line and the sound goes in as
// WAV; the MP3 begins where that render does, in 2 ms, both as Chromium
// decodes it (dropping the encoder's priming, as the file's gapless header
// asks) and as a decoder that keeps the priming gives it (the header's
// frame taken out), which the page makes up for.
async function checkMidiFallbackAndOnset(browser, show, html, mp3Note) {
  const avformat = `/usr/lib/${os.machine()}-linux-gnu/libavformat.so.59`;
  const hidden = fs.existsSync(avformat) && spawnSync('unshare', ['-m', 'true']).status === 0 &&
    spawnSync('unshare', ['-m', 'sh', '-c', 'mount --bind /dev/null "$1" || exit 77; shift; exec "$@"', 'sh', fs.realpathSync(avformat),
      pack, 'export', show, '-o', path.join(work, 'midi-wav.html')], { encoding: 'utf8' });
  if (!hidden || hidden.status === 77) {
    console.log('SKIP  midi without FFmpeg: no private mount namespace here, or no libavformat.so.59');
    return;
  }
  const warnings = hidden.stderr.trim().split('\n');
  const wav = pageData(fs.readFileSync(path.join(work, 'midi-wav.html'), 'utf8')).sounds[0];
  check(hidden.status === 0 && warnings.length === 1 && warnings[0].includes('libavformat.so.59') && warnings[0].includes('as WAV') &&
        Buffer.from(wav.data, 'base64').subarray(0, 4).toString() === 'RIFF' && !wav.encoded,
        `midi: without FFmpeg's libraries the sound goes in as WAV, said in one line (${hidden.status}: ${hidden.stderr.trim()})`);

  // The same MP3 without the frame that carries its gapless header.
  const page = fs.readFileSync(html, 'utf8');
  const data = pageData(page);
  const mp3 = Buffer.from(data.sounds[0].data, 'base64');
  const kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][mp3[2] >> 4];
  const headerFrame = Math.floor(144000 * kbps / [44100, 48000, 32000][(mp3[2] >> 2) & 3]) + ((mp3[2] >> 1) & 1);
  const gapless = mp3.subarray(0, headerFrame).includes('Xing') || mp3.subarray(0, headerFrame).includes('Info');
  data.sounds[0].data = mp3.subarray(headerFrame).toString('base64');
  const bare = path.join(work, 'midi-bare.html');
  fs.writeFileSync(bare, page.replace(/(<script type="application\/json" id="pellux-data">)[^<]*/, (_, open) => open + JSON.stringify(data)));
  const opened = await openPage(browser, bare);
  await waitForCaptures(opened.page, 1, 10000);
  await opened.page.mouse.click(5, 5);
  await opened.page.waitForFunction(() => document.getElementById('sound').getAttribute('aria-pressed') === 'true', { timeout: 10000 });
  const bareNote = await opened.page.evaluate(noteOf);
  const wavNote = await opened.page.evaluate(noteOf, wav.data);
  await opened.page.close();
  const priming = data.sounds[0].encoded.priming / data.sounds[0].encoded.rate;
  check(mp3Note && bareNote && wavNote && Math.abs(mp3Note.onset - wavNote.onset) <= 0.002,
        `midi: the MP3's note begins where the WAV render's does (${JSON.stringify(mp3Note)} / WAV ${JSON.stringify(wavNote)})`);
  check(gapless && bareNote && Math.abs(bareNote.skip - priming) <= 1 / bareNote.rate && Math.abs(bareNote.onset - wavNote.onset) <= 0.002,
        `midi: where the decoder keeps the priming the page skips it (${JSON.stringify(bareNote)})`);
}

// Texts in Windows-1252 with markup in them, and a homepage that is no web
// address: shown as text, no link.
async function checkTexts(browser) {
  const show = path.join(work, 'texts-show');
  const author = Buffer.from('Ren\xe9 <b>&amp;</b> \x80', 'latin1');
  fs.writeFileSync(path.join(work, 'author.txt'), author);
  run(pack, ['build', '-o', show, '--viewer', path.join(bin, 'pellux-viewer'), '--gif', path.join(bin, '..', 'demo', 'demo.gif'),
    '--section', `3:${path.join(work, 'author.txt')}`, '--homepage', 'javascript:alert(1)']);
  const html = path.join(work, 'texts.html');
  run(pack, ['export', show, '-o', html]);
  const { page, problems } = await openPage(browser, html);
  await waitForCaptures(page, 1, 10000);
  const about = await page.evaluate(() => ({
    author: document.getElementById('author').textContent,
    bold: document.querySelectorAll('#about b').length,
    homepage: document.getElementById('homepage').textContent,
    links: document.querySelectorAll('#homepage a').length,
  }));
  check(about.author === 'René <b>&amp;</b> €' && about.bold === 0 && about.homepage === 'javascript:alert(1)' && about.links === 0,
        `texts: Windows-1252 texts shown as text, a non-web homepage not linked (${JSON.stringify(about)})`);
  check(problems.length === 0, 'texts: no request, no console error' + (problems.length ? `: ${problems.join('; ')}` : ''));
  await page.close();
}

// A picture of one frame starts every sound at once when sound comes on.
async function checkStill(browser) {
  const still = path.join(corpus, 'bench/pjw-thumbnail.gif');
  const sounds = path.join(work, 'still.arc');
  run(pack, ['package', '-o', sounds, '--wav', `${path.join(bin, '..', 'demo', 'chime.wav')}@3`]);
  const show = path.join(work, 'still-show');
  run(pack, ['build', '-o', show, '--viewer', path.join(bin, 'pellux-viewer'), '--gif', still, '--media', sounds]);
  const expected = renderFrames(still, 'still', 1);
  const html = path.join(work, 'still.html');
  run(pack, ['export', show, '-o', html]);
  const { page, problems } = await openPage(browser, html);
  const [capture] = await waitForCaptures(page, 1, 10000);
  check(expected.length === 1 && capture.hash === expected[0].hash, 'still: the page shows the one frame of render');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.pelluxPage.soundStarts.length > 0, { timeout: 10000 });
  const starts = await page.evaluate(() => window.pelluxPage.soundStarts);
  check(starts.length === 1 && starts[0].kind === 101 && starts[0].included,
        `still: a key turns sound on and the sound starts at once (${JSON.stringify(starts)})`);
  check(problems.length === 0, 'still: no request, no console error' + (problems.length ? `: ${problems.join('; ')}` : ''));
  await page.close();
}

// The same page from a web server (on the loopback address): it plays as
// from disk and asks the server for nothing but itself.
async function checkServed(browser) {
  const html = fs.readFileSync(path.join(work, 'demo.html'));
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    if (request.url !== '/card.html') { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(html);
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('console', message => { if (message.type() === 'error') problems.push(message.text().slice(0, 200)); });
    page.on('pageerror', error => problems.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/card.html`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.pelluxPage && window.pelluxPage.frames.length >= 3, { timeout: 10000 });
    check(problems.length === 0 && asked.length === 1 && asked[0] === '/card.html',
          `served: the page plays from a web server and asks it for nothing else (asked ${asked.join(', ')})` +
          (problems.length ? `: ${problems.join('; ')}` : ''));
    await page.close();
  } finally {
    server.close();
  }
}

function checkFirefox(name, expected) {
  const firefox = '/usr/bin/firefox-esr';
  if (!fs.existsSync(firefox)) {
    if (process.env.PELLUX_REQUIRE_TOOLS === '1') check(false, 'firefox: firefox-esr is not installed');
    else console.log('SKIP  firefox-esr is not installed');
    return;
  }
  const shot = path.join(work, `${name}-firefox.png`);
  const profile = fs.mkdtempSync(path.join(work, 'firefox-'));
  const size = [expected[0].width + 200, expected[0].height + 200];
  const result = spawnSync(firefox, ['--headless', '--no-remote', '--profile', profile, '--window-size', size.join(','),
    '--screenshot', shot, 'file://' + path.join(work, `${name}.html`)], { encoding: 'utf8', timeout: 120000, env: { ...process.env, MOZ_HEADLESS: '1' } });
  if (!fs.existsSync(shot)) { check(false, `firefox: no screenshot (${result.stderr.slice(-300)})`); return; }
  // The first frame, centred on black: its pixels appear where the canvas is.
  const screen = readPng(fs.readFileSync(shot));
  const frame = readPng(fs.readFileSync(expected[0].file));
  let best = Infinity;
  for (const frameOf of [0]) {
    void frameOf;
    const left = Math.floor((screen.width - frame.width) / 2), top = Math.floor((screen.height - frame.height) / 2);
    for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) {
      let differ = 0;
      for (let y = 0; y < frame.height; y += 3) for (let x = 0; x < frame.width; x += 3) {
        const s = ((top + dy + y) * screen.width + left + dx + x) * 4, f = (y * frame.width + x) * 4;
        if (Math.abs(screen.data[s] - frame.data[f]) + Math.abs(screen.data[s + 1] - frame.data[f + 1]) + Math.abs(screen.data[s + 2] - frame.data[f + 2]) > 6) ++differ;
      }
      best = Math.min(best, differ);
    }
  }
  check(best === 0, `firefox: the screenshot shows the first frame (${best} sampled pixels differ)`);
}

// PELLUX_WEB_CASES=demo,pan,... runs only those.
const only = (process.env.PELLUX_WEB_CASES || '').split(',').filter(Boolean);
const wanted = name => only.length === 0 || only.includes(name);

const browser = await launch({ executablePath: chromium, headless: true, args: chromiumArgs,
  userDataDir: fs.mkdtempSync(path.join(work, 'chromium-')), protocolTimeout: 120000 });
try {
  if (wanted('demo')) await checkDemo(browser);
  if (wanted('demo')) await checkServed(browser);
  if (wanted('texts')) await checkTexts(browser);
  if (wanted('midi')) await checkMidi(browser);
  if (!corpus || !fs.existsSync(corpus)) {
    console.log('SKIP  the corpus frames: ../shared/corpus is absent');
  } else {
    if (wanted('still')) await checkStill(browser);
    for (const [name, file, passes] of [['pan', 'bench/derived-harvesters-pan.gif', 2],
                                        ['muy', 'image-gif/samples/gifplayer-muybridge.gif', 1],
                                        ['glide', 'big/glide-opaque_gif.gif', 1],
                                        ['transparent', 'big/glide-interlaced_transparent_gif.gif', 2]]) {
      if (!wanted(name)) continue;
      const gif = path.join(corpus, file);
      await checkFramesAndTimes(browser, name, gif, gif, passes);
    }
  }
} finally {
  await browser.close();
}
if (wanted('demo')) checkFirefox('demo', renderFrames(path.join(work, 'demo.gif'), 'demo-first', 1));
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
