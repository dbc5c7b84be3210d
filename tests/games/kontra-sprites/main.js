// Rectangle sprites on the 2D canvas, moved a fixed step each frame; frames
// are counted, not timed, so both runtimes draw the same scene.
var k = kontra.init('game');
var sprites = [];
for (var i = 0; i < 4; ++i) {
  sprites.push(kontra.Sprite({ x: 20 + i * 56, y: 20, width: 40, height: 40,
    color: ['#ff0000', '#00ff00', '#0000ff', '#ffff00'][i], dy: 4 }));
}
var frame = 0;
function step() {
  frame++;
  k.context.fillStyle = '#203040';
  k.context.fillRect(0, 0, 256, 256);
  for (var i = 0; i < sprites.length; ++i) {
    if (frame <= 30) sprites[i].update();
    sprites[i].render();
  }
  if (frame < 30) requestAnimationFrame(step);
  else console.log('done');
}
requestAnimationFrame(step);
