// Benchmark, not a test: what a presentation's web page costs against the
// browser's own GIF animation. For glide and pan, the CPU time of
// Chromium's renderer processes (and of all its processes) while the page
// animates for 30 s, our page against the same GIF in an <img>, each in a
// browser of its own; then each page's size against its GIF and sounds.
//   node bench/web/page_vs_img.mjs BUILD/bin CORPUS [SECONDS]
// Drives Chromium as the browser tests do (tests/web/devtools.mjs).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launch } from '../../tests/web/devtools.mjs';

const [bin, corpus, secondsText] = process.argv.slice(2);
if (!bin || !corpus) { console.error('usage: page_vs_img.mjs BUILD/bin CORPUS [SECONDS]'); process.exit(2); }
const seconds = Number(secondsText || 30);
const pack = path.join(bin, 'pellux-pack');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pellux-page-bench-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const ticks = 100;  // USER_HZ on Linux

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
}

function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticks;
  } catch { return 0; }
}

// Chromium's processes below the browser, by kind.
function processes(rootPid) {
  const found = [];
  const walk = pid => {
    let children = '';
    try { children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8'); } catch { return; }
    for (const child of children.trim().split(/\s+/).filter(Boolean)) {
      const cmdline = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8');
      found.push({ pid: Number(child), renderer: cmdline.includes('--type=renderer') });
      walk(child);
    }
  };
  walk(rootPid);
  return [{ pid: rootPid, renderer: false }, ...found];
}

function usage(rootPid) {
  const all = processes(rootPid);
  return { renderer: all.filter(p => p.renderer).reduce((s, p) => s + cpuSeconds(p.pid), 0),
           total: all.reduce((s, p) => s + cpuSeconds(p.pid), 0) };
}

const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run'];
if (process.geteuid() === 0) args.push('--no-sandbox');

async function measure(url) {
  const browser = await launch({ executablePath: '/usr/bin/chromium', headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')) });
  try {
    const [page] = await browser.pages();
    await page.setViewport({ width: 1200, height: 1200 });
    await page.goto(url, { waitUntil: 'load' });
    await new Promise(resolve => setTimeout(resolve, 2000));  // past start-up
    const before = usage(browser.process().pid);
    await new Promise(resolve => setTimeout(resolve, seconds * 1000));
    const after = usage(browser.process().pid);
    const memory = await page.evaluate(() => window.pelluxPage ? window.pelluxPage.engineMemoryBytes() : 0);
    // How far the shown frames' intervals are from the painter's waits.
    const frames = await page.evaluate(() => window.pelluxPage ? window.pelluxPage.frames : []);
    const errors = frames.slice(1).map((frame, i) => Math.abs(frame.shownMs - frames[i].shownMs - frame.waitMs));
    return { renderer: after.renderer - before.renderer, total: after.total - before.total, memory, intervalError: median(errors) };
  } finally {
    await browser.close();
  }
}

const cases = [['glide', 'big/glide-opaque_gif.gif'], ['pan', 'bench/derived-harvesters-pan.gif']];
console.log(`CPU seconds over ${seconds} s of animation (renderer processes / all of Chromium):`);
for (const [name, file] of cases) {
  const gif = path.join(corpus, file);
  const page = path.join(work, `${name}.html`);
  execFileSync(pack, ['export', gif, '-o', page]);
  const imgPage = path.join(work, `${name}-img.html`);
  fs.copyFileSync(gif, path.join(work, `${name}.gif`));
  fs.writeFileSync(imgPage, `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${name}</title></head>` +
    `<body style="margin:0;height:100vh;background:#000;display:flex;align-items:center;justify-content:center">` +
    `<img src="${name}.gif"></body></html>`);
  const ours = await measure('file://' + page);
  const img = await measure('file://' + imgPage);
  console.log(`  ${name.padEnd(6)} page ${ours.renderer.toFixed(2)} / ${ours.total.toFixed(2)}   ` +
              `<img> ${img.renderer.toFixed(2)} / ${img.total.toFixed(2)}   ` +
              `ratio page:<img> ${(ours.renderer / img.renderer).toFixed(2)} / ${(ours.total / img.total).toFixed(2)}   ` +
              `engine memory ${(ours.memory / 1048576).toFixed(1)} MiB   ` +
              `frame intervals off the waits by ${ours.intervalError.toFixed(2)} ms (median; goal 2)`);
}

// The demo's chime after a click: when it is heard against its frame's paint
// (the MIDI sound, started before the click, is joined where it is instead).
{
  const page = path.join(work, 'demo-sound.html');
  execFileSync(pack, ['export', path.join(bin, '..', 'demo', 'pellux-demo'), '-o', page], { stdio: 'ignore' });
  const browser = await launch({ executablePath: '/usr/bin/chromium', headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')) });
  try {
    const [tab] = await browser.pages();
    await tab.goto('file://' + page, { waitUntil: 'load' });
    await tab.mouse.click(5, 5);
    await new Promise(resolve => setTimeout(resolve, 6000));
    const offsets = await tab.evaluate(() => {
      const stamp = window.pelluxPage.audioClock();
      return window.pelluxPage.soundStarts.filter(start => start.included && !start.joined).map(start => {
        const frame = window.pelluxPage.frames.find(f => f.sequence === start.sequence);
        return frame ? Math.abs(stamp.performanceTime + (start.audioTime - stamp.contextTime) * 1000 - frame.shownMs) : NaN;
      });
    });
    console.log(`Demo sound starts heard off their frames' paint: worst ${Math.max(...offsets).toFixed(1)} ms over ` +
                `${offsets.length} starts (goal 20)`);
  } finally {
    await browser.close();
  }
}

console.log('Page size against the GIF and its sounds:');
const demo = path.join(bin, '..', 'demo');
const sized = [['glide', path.join(corpus, 'big/glide-opaque_gif.gif'), []],
               ['pan', path.join(corpus, 'bench/derived-harvesters-pan.gif'), []],
               ['demo', path.join(demo, 'pellux-demo'), [path.join(demo, 'demo.gif'), path.join(demo, 'chime.wav'), path.join(demo, 'melody.mid')]]];
for (const [name, show, parts] of sized) {
  const page = path.join(work, `${name}-size.html`);
  execFileSync(pack, ['export', show, '-o', page], { stdio: ['ignore', 'ignore', 'ignore'] });
  const media = (parts.length ? parts : [show]).reduce((s, f) => s + fs.statSync(f).size, 0);
  const size = fs.statSync(page).size;
  console.log(`  ${name.padEnd(6)} page ${size} bytes, GIF + sounds ${media} bytes, ratio ${(size / media).toFixed(2)}, ` +
              `over it ${size - media} bytes`);
}
