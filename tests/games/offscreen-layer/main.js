// Cached layers: offscreen canvases drawn once with strokes of several
// widths, opaque and translucent, over a transparent background, then drawn
// into the screen canvas every frame. A panel at 1:1, faded and halved, a
// piece of it as a sprite moved a step a frame, and a ground of tiles: a
// 20x20 tile outlined on its edges, drawn half as large again. Most strokes
// lie on whole or half pixels, so that both runtimes cover the same pixels;
// the circle and the diagonal have edges that only a browser antialiases.
var FRAMES = 20;
var frame = 0;
var screen = document.getElementById('game').getContext('2d');
var layer = document.createElement('canvas');
layer.width = 120;
layer.height = 100;
var tile = document.createElement('canvas');
tile.width = 20;
tile.height = 20;

function drawLayer(c) {
  // The layer's border, half of its 2-pixel line inside the layer.
  c.lineWidth = 2; c.strokeStyle = '#ffffff';
  c.strokeRect(0, 0, 120, 100);
  c.lineWidth = 1; c.strokeStyle = '#40c0ff';
  c.strokeRect(6.5, 6.5, 47, 27);
  c.lineWidth = 3; c.strokeStyle = 'rgba(255, 255, 0, 0.6)';
  c.strokeRect(61.5, 7.5, 50, 26);
  c.fillStyle = 'rgba(255, 80, 40, 0.5)';
  c.fillRect(64, 42, 48, 20);
  c.lineWidth = 1; c.strokeStyle = 'rgba(255, 255, 255, 0.5)';
  for (var x = 66.5; x < 112; x += 6) { c.beginPath(); c.moveTo(x, 42); c.lineTo(x, 62); c.stroke(); }
  var widths = [1, 2, 3, 4];
  for (var i = 0; i < widths.length; ++i) {
    c.lineWidth = widths[i];
    c.strokeStyle = i % 2 ? 'rgba(128, 255, 128, 0.75)' : '#ff40ff';
    var y = 70 + i * 7 + (widths[i] % 2 ? 0.5 : 0);
    c.beginPath(); c.moveTo(64, y); c.lineTo(112, y); c.stroke();
  }
  c.lineWidth = 3; c.strokeStyle = 'rgba(255, 200, 0, 0.8)';
  c.beginPath(); c.arc(30, 66, 12, 0, Math.PI * 2); c.stroke();
  c.lineWidth = 2; c.strokeStyle = '#80ff80';
  c.beginPath(); c.moveTo(16, 46); c.lineTo(44, 86); c.stroke();
}

// A ground tile: a translucent fill, its outline 2 wide on its edges (the
// inner half inside the tile) and a mark in the middle.
function drawTile(c) {
  c.fillStyle = 'rgba(60, 140, 80, 0.7)';
  c.fillRect(0, 0, 20, 20);
  c.lineWidth = 2; c.strokeStyle = '#e0e0a0';
  c.strokeRect(0, 0, 20, 20);
  c.lineWidth = 1; c.strokeStyle = 'rgba(255, 255, 255, 0.6)';
  c.strokeRect(7.5, 7.5, 5, 5);
}

function step() {
  frame++;
  screen.fillStyle = '#203040';
  screen.fillRect(0, 0, 256, 256);
  screen.drawImage(layer, 4, 4);
  screen.globalAlpha = 0.6;
  screen.drawImage(layer, 132, 4);
  screen.globalAlpha = 1;
  for (var row = 0; row < 4; ++row) {
    for (var column = 0; column < 6; ++column) screen.drawImage(tile, 4 + column * 30, 110 + row * 30, 30, 30);
  }
  screen.drawImage(layer, 190, 110, 60, 50);
  // A piece of the layer as a sprite.
  screen.drawImage(layer, 60, 40, 56, 40, 190 + frame, 180, 56, 40);
  if (frame < FRAMES) requestAnimationFrame(step);
  else console.log('done');
}

drawLayer(layer.getContext('2d'));
drawTile(tile.getContext('2d'));
requestAnimationFrame(step);
