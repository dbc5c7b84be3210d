// The canvas benchmark in this runtime: the scenes of canvas-scenes.js drawn
// by the page's JavaScript through the runtime's 2D canvas, so that the cost
// of the JavaScript calls shows beside the C++ program on the engine's API
// (CanvasBench.cpp) and Node's Skia canvas (canvas-bench.mjs).
//
// A page folder holds, in this order of names, a script that sets the global
// CANVAS_BENCH_ARGS to the programs' arguments (compare.sh writes it),
// canvas-scenes.js and this script; `mirethjs run <folder> --frames 1` then
// runs every workload while the page loads and prints the same lines as the
// other two programs. A frame clears the canvas, draws the workload and reads
// one pixel back; "record" is the time the page's calls take before that
// read-back. Sprites are drawn from canvases the bitmaps were put into.
// With --ramp it prints per workload the largest N that holds 60 frames a
// second (canvas-scenes.js, Ramp).
//
// The frames run back to back while the page loads, as the C++ program's
// loop does: a frame is the drawing into the page's canvas and the
// read-back, the same work as there. The host's own frame around a page's
// animation-frame callback (putting the canvas on the screen, waiting for
// the next frame's time) is not part of the figures.
(function () {
  'use strict';
  const scenes = CanvasScenes;
  const parsed = scenes.parseArguments(typeof CANVAS_BENCH_ARGS !== 'undefined' ? CANVAS_BENCH_ARGS : []);
  if (parsed.list) {
    for (const name of scenes.NAMES) console.log(name);
    return;
  }
  if (parsed.error) throw new Error(parsed.error);

  function makeImage(bitmap) {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    const data = context.createImageData(bitmap.width, bitmap.height);
    data.data.set(bitmap.rgba);
    context.putImageData(data, 0, 0);
    return canvas;
  }

  // Draws the scene's frames; answers the times of those after the warm-up.
  function measure(ctx, name, n) {
    const scene = scenes.makeScene(name, n);
    const images = scene.bitmaps.map(makeImage);
    const frameTimes = [];
    const recordTimes = [];
    for (let frame = 0; frame < parsed.warmup + parsed.frames; ++frame) {
      const start = performance.now();
      scenes.drawFrame(ctx, scene, images, frame);
      const record = performance.now() - start;
      ctx.getImageData(0, 0, 1, 1);
      const total = performance.now() - start;
      if (frame >= parsed.warmup) {
        frameTimes.push(total);
        recordTimes.push(record);
      }
    }
    return { count: scene.count, frameTimes, recordTimes };
  }

  function run(ctx, name, n) {
    if (parsed.ramp) {
      const ramp = new scenes.Ramp(n);
      for (let next = ramp.next(); next > 0; next = ramp.next()) ramp.record(scenes.median(measure(ctx, name, next).frameTimes));
      console.log(scenes.rampLine(name, ramp.largest()));
      return;
    }
    const result = measure(ctx, name, n);
    console.log(scenes.resultLine(name, result.count, result.frameTimes, result.recordTimes));
  }

  const canvas = document.createElement('canvas');
  canvas.width = scenes.WIDTH;
  canvas.height = scenes.HEIGHT;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d');
  for (const [name, n] of parsed.jobs) run(ctx, name, n);
})();
