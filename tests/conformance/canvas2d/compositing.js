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

test('global alpha with each composite operation', function() {
  // Opaque red under a blue square drawn at alpha 0.5. Where both are, where
  // only the source is, and where only the destination is (operations that
  // the standard applies to the whole canvas clear what the source does not
  // cover).
  var HALF_BLUE = [0, 0, 255, 128], HALF_RED = [255, 0, 0, 128];
  var cases = [
    ['source-over', [128, 0, 127, 255], HALF_BLUE, RED],
    ['destination-over', RED, HALF_BLUE, RED],
    ['source-in', HALF_BLUE, CLEAR, CLEAR],
    ['source-out', CLEAR, HALF_BLUE, CLEAR],
    ['destination-in', HALF_RED, CLEAR, CLEAR],
    ['destination-out', HALF_RED, CLEAR, RED],
    ['source-atop', [128, 0, 127, 255], CLEAR, RED],
    ['destination-atop', HALF_RED, HALF_BLUE, CLEAR],
    ['xor', HALF_RED, HALF_BLUE, RED],
    ['copy', HALF_BLUE, HALF_BLUE, CLEAR],
    ['lighter', [255, 0, 128, 255], HALF_BLUE, RED],
    // The runtime also keeps 'darker' (the destination times the source),
    // a name the standard dropped: a browser keeps source-over.
    ['darker', runtimeForm([128, 0, 0, 255], [128, 0, 127, 255]), runtimeForm(CLEAR, HALF_BLUE), RED],
  ];
  for (var i = 0; i < cases.length; ++i) {
    c.globalCompositeOperation = 'source-over';
    c.globalAlpha = 1;
    c.clearRect(0, 0, W, H);
    c.fillStyle = 'red'; c.fillRect(0, 0, 16, 16);
    c.globalCompositeOperation = cases[i][0];
    c.globalAlpha = 0.5;
    c.fillStyle = 'blue'; c.fillRect(8, 0, 16, 16);
    c.globalCompositeOperation = 'source-over';
    expectPixel(12, 8, cases[i][1], cases[i][0] + ' where both are', 3);
    expectPixel(20, 8, cases[i][2], cases[i][0] + ' where only the source is', 3);
    expectPixel(4, 8, cases[i][3], cases[i][0] + ' where only the destination is', 3);
  }
});

test('clips intersect in device space, whatever the shape and the later transform', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.arc(32, 32, 16, 0, 2 * Math.PI); c.clip();
  c.translate(32, 0);
  c.beginPath(); c.rect(0, 0, 32, 64); c.clip();   // the right half of the canvas
  c.setTransform(1, 0, 0, 1, 16, 16);
  c.fillRect(-16, -16, 64, 64);
  expectPixel(40, 32, GREEN, 'in the circle and the right half');
  expectPixel(24, 32, CLEAR, 'in the circle only');
  expectPixel(46, 18, CLEAR, 'in the right half only, outside the circle');
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, W, H);
  expectPixel(40, 32, CLEAR, 'clearRect is clipped too: cleared inside');
});

test('a nested clip ends with its restore, the outer one stays', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.rect(0, 0, 32, 64); c.clip();
  c.save();
  c.beginPath(); c.rect(0, 0, 64, 16); c.clip();
  c.fillRect(0, 0, 64, 64);
  expectPixel(8, 24, CLEAR, 'inside both clips only where they meet');
  c.restore();
  c.fillRect(0, 0, 64, 64);
  expectPixel(8, 24, GREEN, 'the outer clip after restore');
  expectPixel(40, 8, CLEAR, 'still clipped by the outer one');
});
