// Plays each page folder of tests/games in the runtime's host and in headless
// Chromium on the same fixed clock with the same scripted input, and compares
// the two final frames (the top-left 256x256 pixels) within the page's
// tolerance.json. A page fails on an uncaught exception or a console error in
// either runtime, when it never logs "done", or when more pixels than allowed
// differ by more than the per-channel tolerance.
//
// With --make-references it writes Chromium's final frame of each page as the
// page's reference.png instead (the frame the GamePages test compares the
// runtime with when no browser is there); the runtime is not run.
//
// Usage: node run-pages.js [--make-references] <mirethjs binary> <games-deps folder> <work folder> [page...]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const args = process.argv.slice(2);
const makeReferences = args[0] === '--make-references';
if (makeReferences) args.shift();
const [host, deps, work] = args.slice(0, 3).map((p) => path.resolve(p));
const only = args.slice(3);
const modules = path.join(deps, 'node_modules');
const { chromium } = require(path.join(modules, 'playwright-core'));
const { PNG } = require(path.join(modules, 'pngjs'));
const SIZE = 256;
// The libraries the pages use, vendored with their licences.
const LIBRARIES = path.join(__dirname, 'lib');

// The fixed clock of `mirethjs run --fixed-clock`, for the browser: frame K's
// animation-frame callbacks run at K x 16666667 ns (frame 0, at time 0, is
// the one that loads the page); performance.now reads the same clock and Date.now
// counts whole milliseconds from 2026-01-01 00:00 UTC. Animation frames run
// only when the runner steps a frame, so the browser's own frame rate plays
// no part. An exception of a callback is reported as uncaught, as a browser
// does, and the other callbacks still run.
const FIXED_CLOCK = `(() => {
  const STEP = 16666667;
  const ORIGIN = 1767225600000;
  let nanoseconds = 0;
  let frames = new Map();
  let lastId = 0;
  const now = () => nanoseconds / 1e6;
  Object.defineProperty(performance, 'now', { value: now, configurable: true, writable: true });
  Date.now = () => ORIGIN + Math.floor(nanoseconds / 1e6);
  window.requestAnimationFrame = (callback) => { frames.set(++lastId, callback); return lastId; };
  window.cancelAnimationFrame = (id) => { frames.delete(id); };
  window.__playFrame = (frame) => {
    nanoseconds = frame * STEP;
    const due = frames;
    frames = new Map();
    for (const [, callback] of due) {
      try { callback(now()); } catch (e) { reportError(e); }
    }
  };
})();`;

// Copies the page to the work folder with the library files its index.html
// names under lib/.
function stage(page) {
  const source = path.join(__dirname, page);
  const target = path.join(work, page);
  fs.rmSync(target, { recursive: true, force: true });
  fs.cpSync(source, target, { recursive: true });
  fs.mkdirSync(path.join(target, 'lib'), { recursive: true });
  const html = fs.readFileSync(path.join(source, 'index.html'), 'utf8');
  for (const name of fs.readdirSync(LIBRARIES)) {
    if (html.includes('lib/' + name)) fs.copyFileSync(path.join(LIBRARIES, name), path.join(target, 'lib', name));
  }
  return target;
}

// The page's scripted input: [{frame, type: down|move|up, x, y}], or none.
function readInput(page) {
  const file = path.join(__dirname, page, 'input.json');
  return fs.existsSync(file) ? { file, events: JSON.parse(fs.readFileSync(file, 'utf8')) } : null;
}

// The top-left SIZE x SIZE pixels of a PNG file as RGBA rows.
function crop(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  if (png.width < SIZE || png.height < SIZE) throw new Error(`${file} is smaller than ${SIZE}x${SIZE}`);
  const out = Buffer.alloc(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; ++y) png.data.copy(out, y * SIZE * 4, y * png.width * 4, (y * png.width + SIZE) * 4);
  return out;
}

function writeCrop(source, target) {
  const png = new PNG({ width: SIZE, height: SIZE });
  crop(source).copy(png.data);
  fs.writeFileSync(target, PNG.sync.write(png));
}

// The host's errors: its log's error lines (console.error, uncaught
// exceptions and the runtime's own errors all log at the error level) and
// a failed exit status (an uncaught exception ends the run with one).
function runHost(folder, frames, input, shot) {
  let output = '';
  let failed = false;
  // Without the script time limit, as in GamePagesTest: the limit is
  // wall-clock time, which a library's first frame can overrun on a loaded
  // machine, and these runs are about what the page draws.
  const argv = ['run', folder, '--frames', String(frames), '--size', `${SIZE}x${SIZE}`, '--fixed-clock', '--screenshot', shot,
    '--time-limit', '0'];
  if (input) argv.push('--input', input.file);
  try {
    output = execFileSync(host, argv, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
  } catch (e) {
    output = (e.stdout || '') + (e.stderr || '');
    failed = true;
  }
  const lines = output.split('\n');
  const errors = lines.filter((l) => l.startsWith('VREK_LOG_ERROR:') || l.startsWith('mirethjs:'));
  if (failed) errors.push('the host ended with a failure');
  if (!lines.includes('done')) errors.push(`no "done" after ${frames} frames`);
  return errors;
}

// The browser's errors: uncaught exceptions and console.error messages.
async function runBrowser(browser, folder, frames, input, shot) {
  const page = await browser.newPage({ viewport: { width: SIZE, height: SIZE } });
  const errors = [];
  let done = false;
  page.on('pageerror', (e) => errors.push('uncaught: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push('console.error: ' + m.text());
    if (m.text() === 'done') done = true;
  });
  await page.addInitScript(FIXED_CLOCK);
  await page.goto('file://' + path.join(folder, 'index.html'));
  const events = input ? input.events : [];
  for (let frame = 0; frame < frames; ++frame) {
    for (const event of events.filter((e) => e.frame === frame)) {
      await page.mouse.move(event.x, event.y);
      if (event.type === 'down') await page.mouse.down();
      if (event.type === 'up') await page.mouse.up();
    }
    await page.evaluate((f) => window.__playFrame(f), frame);
  }
  // Console messages arrive asynchronously.
  await page.waitForTimeout(100);
  if (!done) errors.push(`no "done" after ${frames} frames`);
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
           '--allow-file-access-from-files', '--font-render-hinting=none'],
  });
  let failures = 0;
  for (const page of pages.sort()) {
    const tolerance = JSON.parse(fs.readFileSync(path.join(__dirname, page, 'tolerance.json'), 'utf8'));
    const input = readInput(page);
    const folder = stage(page);
    const hostShot = path.join(work, page + '.host.png');
    const browserShot = path.join(work, page + '.browser.png');
    const errors = [];
    if (!makeReferences) errors.push(...runHost(folder, tolerance.frames, input, hostShot).map((e) => 'runtime: ' + e));
    errors.push(...(await runBrowser(browser, folder, tolerance.frames, input, browserShot))
      .map((e) => 'browser: ' + e));
    let share = null;
    if (makeReferences) {
      if (!errors.length) writeCrop(browserShot, path.join(__dirname, page, 'reference.png'));
    } else if (fs.existsSync(hostShot) && fs.existsSync(browserShot)) {
      share = compare(crop(hostShot), crop(browserShot), tolerance);
      if (share > tolerance.maxDifferingShare) {
        errors.push(`${(share * 100).toFixed(2)}% of the pixels differ (allowed ${tolerance.maxDifferingShare * 100}%)`);
      }
    }
    if (errors.length) failures++;
    const what = makeReferences ? (errors.length ? '' : ' (reference.png written)') :
      share !== null ? ` (${(share * 100).toFixed(2)}% differ)` : '';
    console.log(`${errors.length ? 'FAIL' : 'ok  '} ${page}${what}`);
    for (const e of errors) console.log('     ' + e);
  }
  await browser.close();
  console.log(`${pages.length - failures} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
