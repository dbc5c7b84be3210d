// Clipping, compositing and global alpha.

test('clip limits drawing and clips intersect', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.rect(0, 0, 32, 32); c.clip();
  c.beginPath(); c.rect(16, 16, 32, 32); c.clip();
  c.fillRect(0, 0, 64, 64);
  expectPixel(20, 20, GREEN, 'inside both');
  expectPixel(8, 8, CLEAR, 'inside the first only');
  expectPixel(40, 40, CLEAR, 'inside the second only');
});

test('restore ends a clip', function() {
  c.fillStyle = '#00ff00';
  c.save(); c.beginPath(); c.rect(0, 0, 8, 8); c.clip(); c.restore();
  c.fillRect(0, 0, 64, 64);
  expectPixel(40, 40, GREEN, 'outside the ended clip');
});

test('global alpha scales what is drawn', function() {
  c.fillStyle = '#00ff00'; c.globalAlpha = 0.5;
  c.fillRect(0, 0, 8, 8);
  expectPixel(2, 2, [0, 255, 0, 128], 'half green', 2);
});

test('composite operations', function() {
  var cases = [
    ['source-over', [0, 0, 255, 255], [0, 0, 255, 255]],
    ['destination-over', [255, 0, 0, 255], [0, 0, 255, 255]],
    ['source-in', [0, 0, 255, 255], [0, 0, 0, 0]],
    ['source-out', [0, 0, 0, 0], [0, 0, 255, 255]],
    ['destination-in', [255, 0, 0, 255], [0, 0, 0, 0]],
    ['destination-out', [0, 0, 0, 0], [0, 0, 0, 0]],
    ['source-atop', [0, 0, 255, 255], [0, 0, 0, 0]],
    ['destination-atop', [255, 0, 0, 255], [0, 0, 255, 255]],
    ['xor', [0, 0, 0, 0], [0, 0, 255, 255]],
    ['copy', [0, 0, 255, 255], [0, 0, 255, 255]],
  ];
  for (var i = 0; i < cases.length; ++i) {
    c.globalCompositeOperation = 'source-over';
    c.clearRect(0, 0, W, H);
    c.fillStyle = 'red'; c.fillRect(0, 0, 16, 16);
    c.globalCompositeOperation = cases[i][0];
    c.fillStyle = 'blue'; c.fillRect(8, 0, 16, 16);
    expectPixel(12, 8, cases[i][1], cases[i][0] + ' where both are');
    expectPixel(20, 8, cases[i][2], cases[i][0] + ' where only the source is');
  }
});
