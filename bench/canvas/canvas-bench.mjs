// The canvas benchmark for Node's Skia canvas (@napi-rs/canvas), drawn on
// the CPU: the scenes of canvas-scenes.js, the same workloads, generator,
// seed and output as CanvasBench.cpp.
//
// Usage: node canvas-bench.mjs [--frames F] [--warmup W] [--ramp] [workload[:N] ...]
// Prints per workload: <workload> <N> <median ms> <95th percentile ms>
// <median record ms>; with --ramp, <workload> <largest N> ramp: the largest
// N (searched from N, default 100) whose median frame stays within 16.7 ms. The folder holding node_modules/@napi-rs/canvas is
// found through NODE_PATH-style resolution from CANVAS_MODULES (default:
// ../../build/node-canvas next to this file's folder).
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = process.env.CANVAS_MODULES || path.join(here, '..', '..', 'build', 'node-canvas');
const require = createRequire(path.join(modules, 'package.json'));
const { createCanvas, loadImage } = require('@napi-rs/canvas');
const { WIDTH, HEIGHT, NAMES, makeScene, drawFrame, parseArguments, resultLine, Ramp, rampLine, median } =
  require(path.join(here, 'canvas-scenes.js'));

// An image decoded from a PNG of the bitmap, as a page's image would be.
async function makeImage(bitmap) {
  const canvas = createCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  const data = context.createImageData(bitmap.width, bitmap.height);
  data.data.set(bitmap.rgba);
  context.putImageData(data, 0, 0);
  return loadImage(canvas.toBuffer('image/png'));
}

// Draws the scene's frames; answers the times of those after the warm-up.
async function measure(ctx, name, n, warmup, frames) {
  const scene = makeScene(name, n);
  const images = [];
  for (const bitmap of scene.bitmaps) images.push(await makeImage(bitmap));
  const frameTimes = [];
  const recordTimes = [];
  for (let frame = 0; frame < warmup + frames; ++frame) {
    const start = process.hrtime.bigint();
    drawFrame(ctx, scene, images, frame);
    const record = Number(process.hrtime.bigint() - start) / 1e6;
    ctx.getImageData(0, 0, 1, 1);
    const total = Number(process.hrtime.bigint() - start) / 1e6;
    if (frame >= warmup) {
      frameTimes.push(total);
      recordTimes.push(record);
    }
  }
  return { count: scene.count, frameTimes, recordTimes };
}

async function run(ctx, name, n, warmup, frames, ramping) {
  if (ramping) {
    const ramp = new Ramp(n);
    for (let next = ramp.next(); next > 0; next = ramp.next()) {
      ramp.record(median((await measure(ctx, name, next, warmup, frames)).frameTimes));
    }
    console.log(rampLine(name, ramp.largest()));
    return;
  }
  const result = await measure(ctx, name, n, warmup, frames);
  console.log(resultLine(name, result.count, result.frameTimes, result.recordTimes));
}

const parsed = parseArguments(process.argv.slice(2));
if (parsed.list) {
  for (const name of NAMES) console.log(name);
  process.exit(0);
}
if (parsed.error) {
  console.error(parsed.error);
  process.exit(2);
}

const canvas = createCanvas(WIDTH, HEIGHT);
const ctx = canvas.getContext('2d');
for (const [name, n] of parsed.jobs) await run(ctx, name, n, parsed.warmup, parsed.frames, parsed.ramp);
