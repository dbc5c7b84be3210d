// The fixed cost of a frame as a page sees it: a 960 x 540 canvas in the
// document, and in each animation frame one full-canvas clearRect (or, with
// FRAME_COST_MODE = "pixel", a small fillRect) and a one-pixel read-back,
// timed from the page. Between two frames the host puts the canvas on the
// screen; the read-back of the next frame waits for whatever of that work
// the GL has not done yet. "detached" keeps the canvas out of the document
// (nothing of it is put on the screen); "loop" runs the same calls back to
// back in one callback, without the host's frames between them.
//   build/apps/mirethjs/mirethjs run bench/canvas/frame-cost.js --frames 140
// A folder holding a script that sets FRAME_COST_MODE and then this one
// chooses the mode. Prints the median and the 90th percentile in ms.
(function () {
  'use strict';
  const mode = typeof FRAME_COST_MODE !== 'undefined' ? FRAME_COST_MODE : 'clear';
  const canvas = document.createElement('canvas');
  canvas.width = 960;
  canvas.height = 540;
  if (mode !== 'detached') document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d');
  const times = [];
  const WARMUP = 10;
  const FRAMES = 120;
  function one() {
    const start = performance.now();
    if (mode === 'pixel') {
      ctx.fillStyle = '#369';
      ctx.fillRect(0, 0, 10, 10);
    } else {
      ctx.clearRect(0, 0, 960, 540);
    }
    ctx.getImageData(0, 0, 1, 1);
    return performance.now() - start;
  }
  function report() {
    times.sort((a, b) => a - b);
    console.log(`frame-cost ${mode} median ${times[times.length >> 1].toFixed(3)} ` +
                `p90 ${times[Math.floor(times.length * 0.9)].toFixed(3)}`);
  }
  if (mode === 'loop') {
    for (let i = 0; i < WARMUP + FRAMES; ++i) {
      const t = one();
      if (i >= WARMUP) times.push(t);
    }
    report();
    return;
  }
  let frame = 0;
  function step() {
    const t = one();
    if (++frame > WARMUP) times.push(t);
    if (frame < WARMUP + FRAMES) {
      requestAnimationFrame(step);
    } else {
      report();
    }
  }
  requestAnimationFrame(step);
})();
