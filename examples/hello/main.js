// A first script for the runtime: it reads what the runtime gives every page
// (the console, the screen, the performance clock) and typed arrays over one
// buffer, and catches an error it throws itself. An error that no script
// catches would be reported with its stack and end the run with status 1.
console.log("Hello from MirethJS on", screen.width + "x" + screen.height);

const buffer = new ArrayBuffer(16);
const floats = new Float32Array(buffer, 8, 2);
floats[0] = 1.5;
floats[1] = -2.25;
const view = new DataView(buffer);
console.log("bytes 8 to 15 read back as", view.getFloat32(8, true), view.getFloat32(12, true));

const start = performance.now();
let sum = 0;
for (let i = 0; i < 1e6; i++) sum += i % 7;
console.log("a million steps took", (performance.now() - start).toFixed(1), "ms; sum", sum);

function loadLevel(name) {
  if (!name) throw new Error("a level needs a name");
  return { name: name, tiles: [] };
}
try {
  loadLevel("");
} catch (e) {
  console.log("caught:", e.message);
}
console.log("loaded", loadLevel("first"));

