// WebGL workload: N textured quads of 16 x 16 pixels at moving positions,
// drawn with translucent blending in N draws a frame, as a naive game draws
// its sprites: one small quad in a buffer uploaded once, and per sprite its
// position and tint set as uniforms, then one drawArrays.
//
// The same file runs in this runtime (`mirethjs run <folder> --frames 1`, a
// folder holding a script that sets WEBGL_BENCH and then this one) and in a
// browser (compare.sh puts both in a document). A frame is a clear, the N
// draws and a 1-pixel readPixels, which waits until the frame is drawn, so
// the rasteriser's work is in the figure. The frames run back to back while
// the page loads; after the warm-up, the page prints one line:
//   quads-many-draws <N> <median ms> <p95 ms> <median ms of gl.clear> renderer=<renderer string>
// WEBGL_BENCH: {count, frames, warmup}; default {1000, 30, 5}.
(function () {
  'use strict';
  const args = typeof WEBGL_BENCH !== 'undefined' ? WEBGL_BENCH : {};
  const count = args.count || 1000;
  const frames = args.frames || 30;
  const warmup = args.warmup !== undefined ? args.warmup : 5;
  const WIDTH = 960;
  const HEIGHT = 540;
  const SIZE = 16;

  const canvas = document.createElement('canvas');
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  document.body.appendChild(canvas);
  const gl = canvas.getContext('webgl', { antialias: false, depth: false, stencil: false });
  if (!gl) {
    console.log('quads-many-draws ' + count + ' failed no WebGL context');
    return;
  }
  const debugInfo = gl.getExtension('WEBGL_debug_renderer_info');
  const renderer = String(gl.getParameter(debugInfo ? debugInfo.UNMASKED_RENDERER_WEBGL : gl.RENDERER));

  function shader(type, source) {
    const made = gl.createShader(type);
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  }
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
      'attribute vec2 corner; uniform vec2 offset; uniform vec2 resolution; varying vec2 vUv;' +
      'void main() { vUv = corner; vec2 clip = (offset + corner * ' + SIZE.toFixed(1) + ') / resolution * 2.0 - 1.0;' +
      ' gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
      'precision mediump float; uniform sampler2D image; uniform vec4 tint; varying vec2 vUv;' +
      'void main() { gl_FragColor = texture2D(image, vUv) * tint; }'));
  gl.bindAttribLocation(program, 0, 'corner');
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.uniform2f(gl.getUniformLocation(program, 'resolution'), WIDTH, HEIGHT);
  gl.uniform1i(gl.getUniformLocation(program, 'image'), 0);
  const offset = gl.getUniformLocation(program, 'offset');
  const tint = gl.getUniformLocation(program, 'tint');

  // A 16 x 16 translucent disc, straight alpha.
  const texels = new Uint8Array(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; ++y) {
    for (let x = 0; x < SIZE; ++x) {
      const dx = x - 7.5, dy = y - 7.5;
      const inside = dx * dx + dy * dy <= 64;
      const at = (y * SIZE + x) * 4;
      texels[at] = 255;
      texels[at + 1] = (x * 16) & 255;
      texels[at + 2] = (y * 16) & 255;
      texels[at + 3] = inside ? 160 : 0;
    }
  }
  gl.activeTexture(gl.TEXTURE0);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, SIZE, SIZE, 0, gl.RGBA, gl.UNSIGNED_BYTE, texels);

  // One quad as two triangles of unit corners.
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
  gl.viewport(0, 0, WIDTH, HEIGHT);
  gl.clearColor(0.1, 0.1, 0.2, 1);

  // Start positions, velocities and tints from a fixed generator, so that
  // every run draws the same frames.
  let seed = 20261215;
  function random() {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 4294967296;
  }
  const startX = new Float32Array(count), startY = new Float32Array(count);
  const speedX = new Float32Array(count), speedY = new Float32Array(count);
  const tints = new Float32Array(count * 4);
  for (let i = 0; i < count; ++i) {
    startX[i] = random() * (WIDTH - SIZE);
    startY[i] = random() * (HEIGHT - SIZE);
    speedX[i] = random() * 6 - 3;
    speedY[i] = random() * 6 - 3;
    tints[i * 4] = 0.5 + random() * 0.5;
    tints[i * 4 + 1] = 0.5 + random() * 0.5;
    tints[i * 4 + 2] = 0.5 + random() * 0.5;
    tints[i * 4 + 3] = 1;
  }
  // A coordinate moving at speed from start, bouncing within [0, span].
  function bounce(start, speed, frame, span) {
    const travelled = Math.abs(start + speed * frame) % (2 * span);
    return travelled > span ? 2 * span - travelled : travelled;
  }

  const pixel = new Uint8Array(4);
  const frameTimes = [];
  const clearTimes = [];
  for (let frame = 0; frame < warmup + frames; ++frame) {
    const start = performance.now();
    gl.clear(gl.COLOR_BUFFER_BIT);
    const cleared = performance.now();
    for (let i = 0; i < count; ++i) {
      gl.uniform2f(offset, bounce(startX[i], speedX[i], frame, WIDTH - SIZE),
                   bounce(startY[i], speedY[i], frame, HEIGHT - SIZE));
      gl.uniform4f(tint, tints[i * 4], tints[i * 4 + 1], tints[i * 4 + 2], tints[i * 4 + 3]);
      gl.drawArrays(gl.TRIANGLES, 0, 6);
    }
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const end = performance.now();
    if (frame >= warmup) {
      frameTimes.push(end - start);
      clearTimes.push(cleared - start);
    }
  }
  const error = gl.getError();
  function percentile(list, fraction) {
    const sorted = list.slice().sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
  }
  if (error !== gl.NO_ERROR) {
    console.log('quads-many-draws ' + count + ' failed GL error ' + error);
    return;
  }
  console.log('quads-many-draws ' + count + ' ' + percentile(frameTimes, 0.5).toFixed(2) + ' ' +
              percentile(frameTimes, 0.95).toFixed(2) + ' ' + percentile(clearTimes, 0.5).toFixed(3) +
              ' renderer=' + renderer);
})();
