// Timers and animation frames on the runtime's frame tick. Run it with
//   mirethjs run examples/timers/main.js --frames 40
// Each frame runs the animation frames requested before it, then the timers
// that fall due. Timers count the frames' measured time, clamped to 16..100
// ms a frame, so a stalled frame never sets off a burst of late timers.
let last = 0;
let frames = 0;
function step(t) {
  // t is on the clock of performance.now(): the first dt is one frame.
  const dt = last === 0 ? 0 : t - last;
  last = t;
  if (++frames % 10 === 0) console.log("frame", frames, "dt", dt.toFixed(1), "ms");
  requestAnimationFrame(step);
}
requestAnimationFrame(step);

setTimeout(() => console.log("a 0 ms timeout runs on the first frame"), 0);
setTimeout(() => console.log("a 250 ms timeout, about 15 frames later"), 250);

let beats = 0;
const beat = setInterval(() => {
  console.log("interval beat", ++beats);
  if (beats === 3) clearInterval(beat);
}, 100);
