// Pointer input through kontra's pointer module: three tracked sprites; a
// press on one turns it white and a release on it outlines it, and a drag
// moves the marker that follows the pointer. The runner plays input.json
// (a press and release on the first box, a press on the third box dragged to
// the lower left and released there, a press on empty canvas) in both
// runtimes; the page draws what it saw and logs "done" after FRAMES frames.
var FRAMES = 24;
var game = kontra.init('game');
kontra.initPointer();
var colours = ['#e04040', '#40c040', '#4060e0'];
var boxes = colours.map(function(colour, i) {
  var box = kontra.Sprite({
    x: 16 + i * 80, y: 40, width: 64, height: 64, color: colour,
    presses: 0, released: false,
    onDown: function() { this.presses++; this.color = '#ffffff'; },
    onUp: function() { this.released = true; }
  });
  kontra.track(box);
  return box;
});
var misses = 0;
kontra.onPointer('down', function(event, object) {
  if (!object) misses++;
});
var statusLine = kontra.Text({ text: '', font: '16px DejaVu Sans', color: '#ffffff', x: 16, y: 220 });
var rendered = 0;
var loop = kontra.GameLoop({
  update: function() {
    statusLine.text = 'presses ' + boxes.map(function(b) { return b.presses; }).join(' ') + ' misses ' + misses;
  },
  render: function() {
    var context = game.context;
    context.fillStyle = '#203040';
    context.fillRect(0, 0, 256, 256);
    boxes.forEach(function(box) {
      box.render();
      if (box.released) {
        context.strokeStyle = '#ffff00';
        context.lineWidth = 4;
        context.strokeRect(box.x - 4, box.y - 4, box.width + 8, box.height + 8);
      }
    });
    var pointer = kontra.getPointer();
    context.fillStyle = kontra.pointerPressed('left') ? '#ff00ff' : '#00ffff';
    context.fillRect(Math.round(pointer.x) - 5, Math.round(pointer.y) - 5, 10, 10);
    statusLine.render();
    if (++rendered === FRAMES) {
      loop.stop();
      console.log('done');
    }
  }
});
loop.start();
