// Headless WebGL pacing as a page sees it: an 800 x 600 WebGL canvas in the
// document, and in each animation frame a clear and one draw of QUADS
// translucent quads of 120 x 90 pixels, never read back. Prints the median
// and the longest interval between animation frames after the first ten,
// and the median time of the clear call. When frames are paced, the
// interval is what the drawing of a frame takes (or the frame period, when
// that is longer); unpaced, animation frames would keep the display's rate
// while the GL queues the drawing.
//   build/apps/mirethjs/mirethjs run bench/webgl/paced-quads.js --frames 62
// A folder holding a script that sets QUADS and then this one chooses N
// (default 2000).
(function () {
  'use strict';
  const quads = typeof QUADS !== 'undefined' ? QUADS : 2000;
  const FRAMES = 60;
  const canvas = document.createElement('canvas');
  canvas.width = 800;
  canvas.height = 600;
  document.body.appendChild(canvas);
  const gl = canvas.getContext('webgl');
  function shader(type, source) {
    const made = gl.createShader(type);
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  }
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
                                  'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  // A fixed generator, so that every run draws the same quads.
  let seed = 20261215;
  function random() {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 4294967296;
  }
  const vertices = new Float32Array(quads * 12);
  for (let i = 0; i < quads; ++i) {
    const x = random() * 2 - 1, y = random() * 2 - 1, w = 0.3, h = 0.3;
    vertices.set([x, y, x + w, y, x, y + h, x, y + h, x + w, y, x + w, y + h], i * 12);
  }
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
  const colour = gl.getUniformLocation(program, 'c');
  const stamps = [];
  const clears = [];
  let frame = 0;
  function step() {
    stamps.push(performance.now());
    const start = performance.now();
    gl.clearColor(0, 0, 0.2, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    clears.push(performance.now() - start);
    gl.uniform4f(colour, (frame % 10) / 10, 0.5, 0.2, 0.1);
    gl.drawArrays(gl.TRIANGLES, 0, quads * 6);
    if (++frame < FRAMES) {
      requestAnimationFrame(step);
      return;
    }
    const intervals = [];
    for (let i = 11; i < stamps.length; ++i) intervals.push(stamps[i] - stamps[i - 1]);
    intervals.sort((a, b) => a - b);
    clears.sort((a, b) => a - b);
    console.log(`paced-quads ${quads} interval median ${intervals[intervals.length >> 1].toFixed(2)} ` +
                `max ${intervals[intervals.length - 1].toFixed(2)} clear median ${clears[clears.length >> 1].toFixed(3)}`);
  }
  requestAnimationFrame(step);
})();
