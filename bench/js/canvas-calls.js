// The cost of one 2D context call made by a page, per kind of call: each
// case runs 200,000 times in a script loop on a 64x64 canvas (after 20,000
// calls to warm up), five rounds, and the best round is printed in
// nanoseconds per call. The calls are recorded, not drawn: a one-pixel read
// outside the timing makes the graphics context draw between rounds. Text
// is left out: runs drawn over each other on so small a canvas make the
// graphics context flush on every call.
//   build/apps/mirethjs/mirethjs run bench/js/canvas-calls.js --frames 1
// A script run before it may set the global CANVAS_CALLS to a list of case
// names to run only those (for instance to count instructions per case).
(function () {
  'use strict';
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  const ctx = canvas.getContext('2d');
  const source = document.createElement('canvas');
  source.width = 8;
  source.height = 8;
  const gradient = ctx.createLinearGradient(0, 0, 10, 0);
  gradient.addColorStop(0, 'red');
  gradient.addColorStop(1, 'blue');
  // Games set the same few colours and fonts every frame.
  const beginPath = ctx.beginPath, moveTo = ctx.moveTo, lineTo = ctx.lineTo, closePath = ctx.closePath;
  const colors = ['#c00', 'rgba(200,100,50,0.25)', 'red', 'rgb(10, 20, 30)'];
  const fonts = ['12px "DejaVu Sans"', '16px "DejaVu Sans Mono"'];
  const cases = {
    drawImage: (i) => ctx.drawImage(source, i & 15, 3, 4, 4),
    fillRect: (i) => ctx.fillRect(i & 15, 1, 2, 3),
    clearRect: (i) => ctx.clearRect(i & 15, 1, 2, 3),
    'path (4 calls)': (i) => { ctx.beginPath(); ctx.moveTo(i & 15, 1); ctx.lineTo(3, 4); ctx.closePath(); },
    // The same calls with the methods looked up once: the difference is
    // what looking a method up on the context object costs.
    'path, methods held': (i) => {
      beginPath.call(ctx); moveTo.call(ctx, i & 15, 1); lineTo.call(ctx, 3, 4); closePath.call(ctx);
    },
    'transform (4 calls)': (i) => { ctx.save(); ctx.translate(i & 15, 1); ctx.rotate(0.1); ctx.restore(); },
    'fillStyle, 4 colours': (i) => { ctx.fillStyle = colors[i & 3]; },
    'fillStyle, new text': (i) => { ctx.fillStyle = 'rgba(' + (i & 255) + ',2,3,0.5)'; },
    'fillStyle, gradient': () => { ctx.fillStyle = gradient; },
    globalAlpha: (i) => { ctx.globalAlpha = (i & 1) ? 0.5 : 1; },
    lineWidth: (i) => { ctx.lineWidth = 1 + (i & 3); },
    font: (i) => { ctx.font = fonts[i & 1]; },
  };
  const calls = 200000;
  const names = typeof CANVAS_CALLS !== 'undefined' ? CANVAS_CALLS : Object.keys(cases);
  for (const name of names) {
    const run = cases[name];
    for (let i = 0; i < 20000; ++i) run(i);
    ctx.getImageData(0, 0, 1, 1);
    let best = Infinity;
    for (let round = 0; round < 5; ++round) {
      const start = performance.now();
      for (let i = 0; i < calls; ++i) run(i);
      best = Math.min(best, performance.now() - start);
      ctx.getImageData(0, 0, 1, 1);
    }
    console.log(name.padEnd(22) + (best * 1e6 / calls).toFixed(0).padStart(6) + ' ns/call');
  }
})();
