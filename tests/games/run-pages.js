// Plays each page folder of tests/games in the runtime's host and in headless
// Chromium, and compares the two final frames (the top-left 256x256 pixels)
// within the page's tolerance.json. A page fails on an uncaught exception or
// a console error in either runtime, or when more pixels than allowed differ
// by more than the per-channel tolerance.
// Usage: node run-pages.js <mirethjs binary> <games-deps folder> <work folder> [page...]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const [host, deps, work, ...only] = process.argv.slice(2);
const modules = path.join(deps, 'node_modules');
const { chromium } = require(path.join(modules, 'playwright-core'));
const { PNG } = require(path.join(modules, 'pngjs'));
const SIZE = 256;

// The library files a page's lib/ folder receives, by file name.
const LIBRARIES = {
  'pixi.min.js': path.join(modules, 'pixi.js', 'dist', 'pixi.min.js'),
  'kontra.js': path.join(modules, 'kontra', 'kontra.js'),
};

function stage(page) {
  const source = path.join(__dirname, page);
  const target = path.join(work, page);
  fs.rmSync(target, { recursive: true, force: true });
  fs.cpSync(source, target, { recursive: true });
  fs.mkdirSync(path.join(target, 'lib'), { recursive: true });
  const html = fs.readFileSync(path.join(source, 'index.html'), 'utf8');
  for (const [name, file] of Object.entries(LIBRARIES)) {
    if (html.includes('lib/' + name)) fs.copyFileSync(file, path.join(target, 'lib', name));
  }
  return target;
}

// The top-left SIZE x SIZE pixels of a PNG file as RGBA rows.
function crop(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  if (png.width < SIZE || png.height < SIZE) throw new Error(`${file} is smaller than ${SIZE}x${SIZE}`);
  const out = Buffer.alloc(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; ++y) png.data.copy(out, y * SIZE * 4, y * png.width * 4, (y * png.width + SIZE) * 4);
  return out;
}

function runHost(folder, frames, shot) {
  let output = '';
  let failed = false;
  try {
    output = execFileSync(host, ['run', folder, '--frames', String(frames), '--screenshot', shot],
                          { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
  } catch (e) {
    output = (e.stdout || '') + (e.stderr || '');
    failed = true;
  }
  const errors = output.split('\n').filter((l) => /JavaScript Exception|console\.error|\[error\]|ERROR/.test(l));
  if (failed) errors.push('the host ended with a failure');
  return errors;
}

async function runBrowser(browser, folder, frames, shot) {
  const page = await browser.newPage({ viewport: { width: SIZE, height: SIZE } });
  const errors = [];
  let done = false;
  page.on('pageerror', (e) => errors.push('uncaught: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push('console.error: ' + m.text());
    if (m.text() === 'done') done = true;
  });
  await page.goto('file://' + path.join(folder, 'index.html'));
  // The pages count their frames and log "done" after the last one.
  for (let i = 0; i < 200 && !done && errors.length === 0; ++i) await page.waitForTimeout(50);
  if (!done && errors.length === 0) errors.push(`no "done" after ${frames} frames`);
  await page.screenshot({ path: shot });
  await page.close();
  return errors;
}

function compare(a, b, tolerance) {
  let differing = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 3; ++c) {
      if (Math.abs(a[i + c] - b[i + c]) > tolerance.channelTolerance) { differing++; break; }
    }
  }
  return differing / (SIZE * SIZE);
}

(async () => {
  fs.mkdirSync(work, { recursive: true });
  const pages = only.length ? only : fs.readdirSync(__dirname).filter(
    (d) => fs.existsSync(path.join(__dirname, d, 'tolerance.json')));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--allow-file-access-from-files'],
  });
  let failures = 0;
  for (const page of pages.sort()) {
    const tolerance = JSON.parse(fs.readFileSync(path.join(__dirname, page, 'tolerance.json'), 'utf8'));
    const folder = stage(page);
    const hostShot = path.join(work, page + '.host.png');
    const browserShot = path.join(work, page + '.browser.png');
    const errors = runHost(folder, tolerance.frames, hostShot).map((e) => 'runtime: ' + e);
    errors.push(...(await runBrowser(browser, folder, tolerance.frames, browserShot)).map((e) => 'browser: ' + e));
    let share = null;
    if (fs.existsSync(hostShot) && fs.existsSync(browserShot)) {
      share = compare(crop(hostShot), crop(browserShot), tolerance);
      if (share > tolerance.maxDifferingShare) {
        errors.push(`${(share * 100).toFixed(2)}% of the pixels differ (allowed ${tolerance.maxDifferingShare * 100}%)`);
      }
    }
    if (errors.length) failures++;
    console.log(`${errors.length ? 'FAIL' : 'ok  '} ${page}` + (share !== null ? ` (${(share * 100).toFixed(2)}% differ)` : ''));
    for (const e of errors) console.log('     ' + e);
  }
  await browser.close();
  process.exit(failures ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
