// The canvas benchmark's scenes as a plain script, shared by the Node
// program (canvas-bench.mjs, Skia on the CPU) and the page this runtime runs
// (runtime-bench.js): the same workloads, generator, seed and drawing as
// CanvasBench.cpp and CanvasScenes.h; a change there needs the same change
// here. Defines the global CanvasScenes; under Node it is also the module's
// export.
(function (global) {
'use strict';
const WIDTH = 960;
const HEIGHT = 540;
const SEED = 20261213;
const NAMES = ['sprites', 'sprites-4tex', 'rotated', 'images-large', 'fills', 'strokes', 'text', 'text-changing',
  'pixels-full', 'pixels-partial'];

class Random {
  constructor(seed) { this.state = seed >>> 0; }
  nextUint() {
    this.state = (this.state + 0x6D2B79F5) >>> 0;
    let t = this.state;
    t = Math.imul(t ^ (t >>> 15), t | 1) >>> 0;
    t = (t ^ (t + Math.imul(t ^ (t >>> 7), t | 61))) >>> 0;
    return (t ^ (t >>> 14)) >>> 0;
  }
  next() { return this.nextUint() / 4294967296; }
  range(low, high) { return low + (high - low) * this.next(); }
  integer(low, high) { return low + Math.floor(this.next() * (high - low)); }
  color() {
    const r = this.integer(0, 256), g = this.integer(0, 256), b = this.integer(0, 256), a = this.integer(128, 256);
    return `rgba(${r},${g},${b},${a / 255})`;
  }
}

function spriteBitmap(index) {
  const palette = [[230, 80, 60], [60, 180, 90], [70, 110, 230], [240, 200, 50]];
  const rgba = new Uint8ClampedArray(32 * 32 * 4);
  for (let y = 0; y < 32; ++y) {
    for (let x = 0; x < 32; ++x) {
      const dx = x + 0.5 - 16, dy = y + 0.5 - 16;
      const distance = Math.sqrt(dx * dx + dy * dy);
      if (distance > 15.5) continue;
      const p = (y * 32 + x) * 4;
      rgba[p] = palette[index][0];
      rgba[p + 1] = palette[index][1];
      rgba[p + 2] = palette[index][2];
      rgba[p + 3] = distance > 12 ? 128 : 255;
    }
  }
  return { width: 32, height: 32, rgba };
}

function largeBitmap() {
  const rgba = new Uint8ClampedArray(1024 * 1024 * 4);
  for (let y = 0; y < 1024; ++y) {
    for (let x = 0; x < 1024; ++x) {
      const p = (y * 1024 + x) * 4;
      rgba[p] = x & 255;
      rgba[p + 1] = y & 255;
      rgba[p + 2] = (((x >> 5) ^ (y >> 5)) & 1) !== 0 ? 200 : 40;
      rgba[p + 3] = 255;
    }
  }
  return { width: 1024, height: 1024, rgba };
}

const FIXED_STRINGS = ['Score: 12345', 'Level 7', 'Game Over', 'Press start', 'HP 100/100', 'Coins x 42',
  'Best: 987654', 'The quick brown fox jumps'];

function fillShape(random, type) {
  const shape = { ops: [], color: random.color() };
  const cx = random.range(40, WIDTH - 40);
  const cy = random.range(40, HEIGHT - 40);
  const radius = random.range(4, 40);
  if (type === 0) {
    const corners = random.integer(3, 9);
    for (let k = 0; k < corners; ++k) {
      const angle = 2 * Math.PI * k / corners + random.range(0, 0.5);
      const r = radius * random.range(0.5, 1.0);
      shape.ops.push([k === 0 ? 'M' : 'L', cx + r * Math.cos(angle), cy + r * Math.sin(angle)]);
    }
    shape.ops.push(['Z']);
  } else if (type === 1) {
    shape.ops.push(['M', cx + radius, cy]);
    for (let k = 1; k <= 4; ++k) {
      const angle = Math.PI / 2 * k;
      const c1 = random.range(0.6, 1.4) * radius;
      const c2 = random.range(0.6, 1.4) * radius;
      shape.ops.push(['C', cx + c1 * Math.cos(angle - Math.PI / 3), cy + c1 * Math.sin(angle - Math.PI / 3),
        cx + c2 * Math.cos(angle - Math.PI / 6), cy + c2 * Math.sin(angle - Math.PI / 6),
        cx + radius * Math.cos(angle), cy + radius * Math.sin(angle)]);
    }
    shape.ops.push(['Z']);
  } else {
    shape.ops.push(['A', cx, cy, radius, 0, 2 * Math.PI]);
    shape.ops.push(['Z']);
  }
  return shape;
}

function strokeShape(random, index) {
  const shape = { ops: [], color: random.color() };
  shape.lineWidth = random.range(1, 8);
  shape.join = ['miter', 'round', 'bevel'][index % 3];
  shape.cap = ['butt', 'round', 'square'][Math.floor(index / 3) % 3];
  let x = random.range(40, WIDTH - 40);
  let y = random.range(40, HEIGHT - 40);
  shape.ops.push(['M', x, y]);
  const lines = random.integer(2, 5);
  for (let k = 0; k < lines; ++k) {
    x += random.range(-40, 40);
    y += random.range(-40, 40);
    shape.ops.push(['L', x, y]);
  }
  const cpx = x + random.range(-40, 40);
  const cpy = y + random.range(-40, 40);
  const endX = x + random.range(-40, 40);
  const endY = y + random.range(-40, 40);
  shape.ops.push(['Q', cpx, cpy, endX, endY]);
  return shape;
}

function makeScene(name, n) {
  const random = new Random(SEED);
  const scene = { name, count: n, bitmaps: [], sprites: [], shapes: [], fonts: [], texts: [], pixelRects: [] };
  if (name === 'sprites' || name === 'sprites-4tex' || name === 'rotated') {
    scene.kind = name === 'rotated' ? 'rotated' : 'sprites';
    const textureCount = name === 'sprites-4tex' ? 4 : 1;
    for (let i = 0; i < textureCount; ++i) scene.bitmaps.push(spriteBitmap(i));
    for (let i = 0; i < n; ++i) {
      const s = {};
      s.texture = textureCount === 1 ? 0 : random.integer(0, textureCount);
      s.x = random.range(0, WIDTH - 32);
      s.y = random.range(0, HEIGHT - 32);
      s.w = s.h = 32;
      s.angle = random.range(0, 2 * Math.PI);
      scene.sprites.push(s);
    }
  } else if (name === 'images-large') {
    scene.kind = 'large';
    scene.bitmaps.push(largeBitmap());
    for (let i = 0; i < n; ++i) {
      const s = { texture: 0 };
      s.sw = s.sh = random.integer(32, 257);
      s.sx = random.integer(0, 1024 - s.sw + 1);
      s.sy = random.integer(0, 1024 - s.sh + 1);
      s.w = s.h = random.integer(16, 65);
      s.x = random.range(0, WIDTH - s.w);
      s.y = random.range(0, HEIGHT - s.h);
      scene.sprites.push(s);
    }
  } else if (name === 'fills') {
    scene.kind = 'fills';
    for (let i = 0; i < n; ++i) scene.shapes.push(fillShape(random, i % 3));
  } else if (name === 'strokes') {
    scene.kind = 'strokes';
    for (let i = 0; i < n; ++i) scene.shapes.push(strokeShape(random, i));
  } else if (name === 'text' || name === 'text-changing') {
    scene.kind = 'text';
    scene.changing = name === 'text-changing';
    for (const family of ['DejaVu Sans', 'DejaVu Serif', 'DejaVu Sans Mono']) {
      for (const size of [12, 16, 24]) scene.fonts.push(`${size}px "${family}"`);
    }
    for (let i = 0; i < n; ++i) {
      const run = {};
      run.font = random.integer(0, scene.fonts.length);
      run.text = random.integer(0, FIXED_STRINGS.length);
      run.color = random.color();
      run.x = random.range(0, WIDTH - 200);
      run.y = random.range(24, HEIGHT);
      scene.texts.push(run);
    }
  } else if (name === 'pixels-full') {
    scene.kind = 'pixels';
    scene.count = 1;
    scene.pixelRects.push({ x: 0, y: 0, w: WIDTH, h: HEIGHT, dx: 0, dy: 0 });
  } else if (name === 'pixels-partial') {
    scene.kind = 'pixels';
    scene.count = Math.floor(n / 10) > 0 ? Math.floor(n / 10) : 1;
    for (let i = 0; i < scene.count; ++i) {
      const r = {};
      r.w = r.h = random.integer(32, 97);
      r.x = random.integer(0, WIDTH - r.w);
      r.y = random.integer(0, HEIGHT - r.h);
      r.dx = random.integer(0, WIDTH - r.w);
      r.dy = random.integer(0, HEIGHT - r.h);
      scene.pixelRects.push(r);
    }
  } else {
    throw new Error(`unknown workload ${name}`);
  }
  return scene;
}

function textOf(scene, run, index, frame) {
  const text = FIXED_STRINGS[run.text];
  if (!scene.changing) return text;
  return text.substring(0, 6) + String((frame * 7919 + index * 31) % 100000);
}

function tracePath(ctx, shape) {
  ctx.beginPath();
  for (const op of shape.ops) {
    switch (op[0]) {
      case 'M': ctx.moveTo(op[1], op[2]); break;
      case 'L': ctx.lineTo(op[1], op[2]); break;
      case 'Q': ctx.quadraticCurveTo(op[1], op[2], op[3], op[4]); break;
      case 'C': ctx.bezierCurveTo(op[1], op[2], op[3], op[4], op[5], op[6]); break;
      case 'A': ctx.arc(op[1], op[2], op[3], op[4], op[5], false); break;
      case 'Z': ctx.closePath(); break;
    }
  }
}

function drawFrame(ctx, scene, images, frame) {
  ctx.clearRect(0, 0, WIDTH, HEIGHT);
  const shift = frame % 8;
  switch (scene.kind) {
    case 'sprites':
      for (const s of scene.sprites) ctx.drawImage(images[s.texture], s.x + shift, s.y, s.w, s.h);
      break;
    case 'rotated':
      for (const s of scene.sprites) {
        ctx.save();
        ctx.translate(s.x + shift, s.y);
        ctx.rotate(s.angle + 0.01 * frame);
        ctx.drawImage(images[s.texture], -s.w / 2, -s.h / 2, s.w, s.h);
        ctx.restore();
      }
      break;
    case 'large':
      for (const s of scene.sprites) {
        ctx.drawImage(images[s.texture], s.sx, s.sy, s.sw, s.sh, s.x + shift, s.y, s.w, s.h);
      }
      break;
    case 'fills':
      for (const shape of scene.shapes) {
        ctx.fillStyle = shape.color;
        tracePath(ctx, shape);
        ctx.fill();
      }
      break;
    case 'strokes':
      for (const shape of scene.shapes) {
        ctx.strokeStyle = shape.color;
        ctx.lineWidth = shape.lineWidth;
        ctx.lineJoin = shape.join;
        ctx.lineCap = shape.cap;
        tracePath(ctx, shape);
        ctx.stroke();
      }
      break;
    case 'text':
      for (let i = 0; i < scene.texts.length; ++i) {
        const run = scene.texts[i];
        ctx.font = scene.fonts[run.font];
        ctx.fillStyle = run.color;
        ctx.fillText(textOf(scene, run, i, frame), run.x + shift, run.y);
      }
      break;
    case 'pixels':
      ctx.fillStyle = 'rgba(48,96,160,1)';
      ctx.fillRect(0, 0, WIDTH, HEIGHT / 2);
      for (const r of scene.pixelRects) ctx.putImageData(ctx.getImageData(r.x, r.y, r.w, r.h), r.dx, r.dy);
      break;
  }
}

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

// Parses the programs' arguments ([--frames F] [--warmup W] [--list]
// [--ramp] [workload[:N] ...]) into { frames, warmup, list, ramp, jobs,
// error }; no workload means every one at N = 1000 and 5000 (with --ramp,
// every one but pixels-full, whose N is not a count, starting at 100).
function parseArguments(args) {
  const parsed = { frames: 30, warmup: 5, list: false, ramp: false, jobs: [], error: null };
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--frames' && i + 1 < args.length) {
      parsed.frames = Math.max(1, parseInt(args[++i], 10));
    } else if (args[i] === '--warmup' && i + 1 < args.length) {
      parsed.warmup = Math.max(0, parseInt(args[++i], 10));
    } else if (args[i] === '--list') {
      parsed.list = true;
    } else if (args[i] === '--ramp') {
      parsed.ramp = true;
    } else {
      const [name, count] = args[i].split(':');
      const n = count === undefined ? 1000 : parseInt(count, 10);
      if (!NAMES.includes(name) || !(n > 0)) {
        parsed.error = `unknown workload '${args[i]}' (--list names them)`;
        return parsed;
      }
      parsed.jobs.push([name, n]);
    }
  }
  if (parsed.jobs.length === 0 && parsed.ramp) {
    for (const name of NAMES) if (name !== 'pixels-full') parsed.jobs.push([name, 100]);
  } else if (parsed.jobs.length === 0) {
    for (const n of [1000, 5000]) for (const name of NAMES) parsed.jobs.push([name, n]);
  }
  return parsed;
}

// The search of the ramp mode: the largest N whose median frame time stays
// within a 60 Hz frame (16.7 ms). N doubles from the start until a frame is
// over the budget, then the interval between the last N within it and the
// first over it is halved until it is within 5% (or 1) of the N within it.
// The caller measures: while next() answers an N above 0, it measures a
// scene of that N and hands the median to record(). largest() is the answer
// (0 when even the start is over the budget).
const FRAME_BUDGET_MS = 1000 / 60;
const RAMP_LIMIT = 1 << 20;

class Ramp {
  constructor(start) {
    this.within = 0;
    this.over = 0;
    this.n = Math.max(1, start);
  }
  next() { return this.n; }
  record(median) {
    if (median <= FRAME_BUDGET_MS) {
      this.within = this.n;
    } else {
      this.over = this.n;
    }
    if (this.over === 0) {
      this.n = this.n * 2 <= RAMP_LIMIT ? this.n * 2 : 0;
    } else if (this.over - this.within <= Math.max(1, Math.floor(this.within * 0.05))) {
      this.n = 0;
    } else {
      this.n = Math.floor((this.within + this.over) / 2);
    }
  }
  largest() { return this.within; }
}

// The ramp mode's line: <workload> <largest N> ramp.
function rampLine(name, largest) {
  return `${name.padEnd(16)} ${String(largest).padStart(7)} ramp`;
}

function median(values) { return percentile(values, 0.5); }

// One result line: <workload> <N> <median ms> <95th percentile ms> <median
// record ms>.
function resultLine(name, count, frameTimes, recordTimes) {
  const f = (v) => v.toFixed(3).padStart(9);
  return `${name.padEnd(16)} ${String(count).padStart(5)} ${f(percentile(frameTimes, 0.5))} ` +
    `${f(percentile(frameTimes, 0.95))} ${f(percentile(recordTimes, 0.5))}`;
}

const CanvasScenes = { WIDTH, HEIGHT, NAMES, makeScene, drawFrame, parseArguments, resultLine, Ramp, rampLine, median };
global.CanvasScenes = CanvasScenes;
if (typeof module !== 'undefined' && module.exports) module.exports = CanvasScenes;
})(typeof globalThis !== 'undefined' ? globalThis : this);
