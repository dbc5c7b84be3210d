// drawImage in its three forms and with source rectangles beyond the image.
// `img` is a 4 x 4 image: red in the left half, blue in the right, its
// top-left texel green.

test('drawImage at a point, into a rectangle and from a source rectangle', function() {
  c.drawImage(img, 0, 0);
  expectPixel(0, 0, GREEN, 'at a point: the first texel');
  expectPixel(3, 3, BLUE, 'at a point: the last texel');
  expectPixel(4, 4, CLEAR, 'at a point: nothing past the image');
  c.drawImage(img, 8, 0, 16, 16);
  expectPixel(9, 13, RED, 'scaled: left half');
  expectPixel(22, 13, BLUE, 'scaled: right half');
  c.drawImage(img, 2, 0, 2, 4, 32, 0, 8, 8);
  expectPixel(35, 4, BLUE, 'source rectangle: only the right half');
  expectPixel(39, 7, BLUE, 'source rectangle: to its end');
});

test('drawImage with too few arguments or no image draws nothing', function() {
  // The runtime ignores these calls; the standard throws a TypeError.
  runtimeIgnores(function() { c.drawImage(img, 0); }, 'TypeError', 'two arguments');
  runtimeIgnores(function() { c.drawImage(img, 0, 0, 4); }, 'TypeError', 'four arguments');
  runtimeIgnores(function() { c.drawImage({}, 0, 0); }, 'TypeError', 'no image');
  runtimeIgnores(function() { c.drawImage(null, 0, 0); }, 'TypeError', 'null');
  expectPixel(0, 0, CLEAR, 'nothing drawn');
  // The runtime's form: the image alone is drawn at the origin (the
  // standard throws a TypeError).
  runtimeIgnores(function() { c.drawImage(img); }, 'TypeError', 'the image alone');
  expectPixel(0, 0, runtimeForm(GREEN, CLEAR), 'the image alone at the origin');
});

test('a pattern repeats from the origin of user space', function() {
  c.fillStyle = c.createPattern(img, 'repeat');
  c.translate(1, 1);
  c.fillRect(0, 0, 16, 16);
  expectPixel(1, 1, GREEN, 'the tile follows the transform');
  expectPixel(5, 5, GREEN, 'and repeats');
});

test('source rectangles partly outside the image are clipped, the destination in proportion', function() {
  // Each 4 x 4 source is drawn at twice its size.
  c.drawImage(img, -2, 0, 4, 4, 0, 0, 8, 8);     // only the image's columns 0 and 1
  expectPixel(1, 6, CLEAR, 'left of the image: nothing');
  expectPixel(6, 6, RED, 'the image\'s left half, moved right by the clipped part');
  c.drawImage(img, 2, 0, 4, 4, 20, 0, 8, 8);     // only columns 2 and 3
  expectPixel(22, 6, BLUE, 'the image\'s right half at the destination\'s start');
  expectPixel(26, 6, CLEAR, 'past the image: nothing');
  c.drawImage(img, 0, 2, 4, 4, 40, 0, 8, 8);     // only rows 2 and 3
  expectPixel(41, 2, RED, 'the lower rows at the top');
  expectPixel(41, 6, CLEAR, 'below the image: nothing');
});

test('a source rectangle wholly outside the image draws nothing', function() {
  c.drawImage(img, 4, 0, 4, 4, 0, 0, 8, 8);
  c.drawImage(img, -8, -8, 4, 4, 0, 0, 8, 8);
  c.drawImage(img, 0, 10, 4, 4, 0, 0, 8, 8);
  eq(inkBounds(0, 0, 16, 16), null, 'no pixel drawn');
});

test('negative source and destination sizes are normalised, the image not flipped', function() {
  c.drawImage(img, 4, 0, -2, 4, 0, 0, 8, 8);     // the source (2, 0, 2, 4)
  expectPixel(3, 6, BLUE, 'negative source width: the right half');
  expectPixel(6, 6, BLUE, 'negative source width: the right half to the end');
  c.drawImage(img, 0, 0, 4, 4, 28, 0, -8, 8);    // the destination (20, 0, 8, 8)
  expectPixel(21, 6, RED, 'negative destination width: red still on the left');
  expectPixel(27, 6, BLUE, 'negative destination width: blue still on the right');
  c.drawImage(img, 0, 0, 4, 4, 40, 16, 8, -8);   // the destination (40, 8, 8, 8)
  expectPixel(40, 8, GREEN, 'negative destination height: the first texel at the top');
});

test('the five-argument form scales and an empty destination draws nothing', function() {
  c.drawImage(img, 0, 0, 8, 4);
  expectPixel(2, 1, RED, 'stretched: the left half');
  expectPixel(6, 3, BLUE, 'stretched: the right half');
  c.drawImage(img, 20, 0, 0, 8);
  c.drawImage(img, 30, 0, 8, 0);
  eq(inkBounds(16, 0, 32, 16), null, 'zero width or height');
});

test('drawImage follows the transform and global alpha', function() {
  c.translate(10, 10); c.scale(2, 2); c.globalAlpha = 0.5;
  c.drawImage(img, 0, 0);
  expectPixel(11, 16, [255, 0, 0, 128], 'translated, scaled and half transparent', 2);
  expectPixel(9, 9, CLEAR, 'before the translation');
});

test('pattern repetitions under a transform', function() {
  // The user space is moved to (0, 8) and doubled: one tile covers 8 x 8
  // pixels, the first one (0, 8) to (8, 16).
  var cases = [
    {repeat: 'repeat', inRow: BLUE, inColumn: RED, elsewhere: BLUE},
    {repeat: 'repeat-x', inRow: BLUE, inColumn: CLEAR, elsewhere: CLEAR},
    {repeat: 'repeat-y', inRow: CLEAR, inColumn: RED, elsewhere: CLEAR},
    {repeat: 'no-repeat', inRow: CLEAR, inColumn: CLEAR, elsewhere: CLEAR},
  ];
  for (var i = 0; i < cases.length; ++i) {
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, W, H);
    c.setTransform(2, 0, 0, 2, 0, 8);
    c.fillStyle = c.createPattern(img, cases[i].repeat);
    c.fillRect(0, 0, 32, 28);
    var what = cases[i].repeat;
    expectPixel(1, 14, RED, what + ': the first tile');
    expectPixel(6, 14, BLUE, what + ': the first tile\'s right half');
    expectPixel(22, 14, cases[i].inRow, what + ': a later tile of the first row');
    expectPixel(1, 30, cases[i].inColumn, what + ': a later tile of the first column');
    expectPixel(30, 30, cases[i].elsewhere, what + ': a tile of neither');
    expectPixel(1, 4, CLEAR, what + ': above the filled rectangle');
  }
});

test('a rotated pattern', function() {
  c.translate(32, 32); c.rotate(Math.PI / 2);
  c.fillStyle = c.createPattern(img, 'no-repeat');
  c.fillRect(0, 0, 8, 8);
  // A quarter turn clockwise: the image's top row runs down the column left
  // of x = 32, its left half on top.
  expectPixel(31, 32, GREEN, 'the first texel');
  expectPixel(29, 32, RED, 'the left half\'s third row');
  expectPixel(30, 35, BLUE, 'the right half below');
  expectPixel(33, 33, CLEAR, 'nothing on the unrotated side');
});

// A canvas of the given size filled with one colour.
function solidCanvas(width, height, color) {
  var other = document.createElement('canvas');
  other.width = width; other.height = height;
  var oc = other.getContext('2d');
  oc.fillStyle = color; oc.fillRect(0, 0, width, height);
  return other;
}

pageTest('a canvas drawn into itself draws itself as it was before the call', function() {
  c.fillStyle = '#00ff00'; c.fillRect(0, 0, 8, 8);
  c.drawImage(canvas, 8, 0);
  c.drawImage(canvas, 16, 0);
  expectPixel(12, 4, GREEN, 'a copy beside, the fill just drawn included');
  expectPixel(28, 4, GREEN, 'the next copy includes the one before');
  c.clearRect(0, 0, W, H);
  c.fillRect(0, 0, 8, H);
  c.drawImage(canvas, 0, 0, 2 * W, H);
  expectPixel(12, 32, GREEN, 'the left eighth stretched over a quarter');
  expectPixel(20, 32, CLEAR, 'nothing read back from what the call drew');
});

pageTest('a scaled or rotated repeating pattern has no seams between its copies', function() {
  c.fillStyle = c.createPattern(solidCanvas(5, 5, '#00ff00'), 'repeat');
  c.scale(2.5, 2.5);
  c.fillRect(0, 0, W, H);
  // Pixels whose centres lie just before the end of a copy.
  var seams = [[11, 11], [24, 24], [11, 30], [36, 24], [49, 49]];
  for (var i = 0; i < seams.length; ++i) expectPixel(seams[i][0], seams[i][1], GREEN, 'scaled: a seam', 2);
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, W, H);
  c.translate(32, 32); c.rotate(0.5);
  c.fillRect(-64, -64, 128, 128);
  for (var j = 0; j < seams.length; ++j) expectPixel(seams[j][0], seams[j][1], GREEN, 'rotated: a seam', 2);
});

pageTest('a pattern of a canvas is the canvas as it was when the pattern was made', function() {
  var source = solidCanvas(4, 4, '#00ff00');
  var pattern = c.createPattern(source, 'repeat');
  source.getContext('2d').fillStyle = '#ff0000';
  source.getContext('2d').fillRect(0, 0, 4, 4);
  c.fillStyle = pattern;
  c.fillRect(0, 0, 8, 8);
  expectPixel(5, 5, GREEN, 'the canvas as it was');
});

pageTest('a pattern of an image without pixels is null', function() {
  eq(c.createPattern(new Image(), 'repeat'), null, 'an image without a source');
});

pageTest('a canvas without a context is a transparent image', function() {
  // What headless Chromium gives: over green, drawing the canvas (10 x 10,
  // drawn at (5, 5), or its top-left quarter scaled to 20 x 10) changes
  // nothing with source-over, and the operations that reach outside their
  // source clear all the canvas, inside the drawn area and beside it.
  var rows = [
    ['source-over', GREEN], ['destination-out', GREEN], ['xor', GREEN], ['lighter', GREEN],
    ['source-in', CLEAR], ['destination-in', CLEAR], ['source-out', CLEAR], ['destination-atop', CLEAR],
    ['copy', CLEAR]
  ];
  rows.forEach(function(row) {
    [false, true].forEach(function(scaled) {
      c.globalCompositeOperation = 'source-over';
      c.fillStyle = '#0f0'; c.fillRect(0, 0, 40, 20);
      var blank = document.createElement('canvas'); blank.width = 10; blank.height = 10;
      c.globalCompositeOperation = row[0];
      if (scaled) c.drawImage(blank, 0, 0, 5, 5, 5, 5, 20, 10); else c.drawImage(blank, 5, 5);
      var what = row[0] + (scaled ? ', scaled' : '');
      expectPixel(8, 8, row[1], what + ': under the source');
      expectPixel(35, 2, row[1], what + ': beside it');
    });
  });
  c.globalCompositeOperation = 'source-over';
  // Its pattern is a transparent one: copy fills the rectangle with
  // transparent black and clears beside it.
  c.fillStyle = '#0f0'; c.fillRect(0, 0, 40, 20);
  var pattern = c.createPattern(document.createElement('canvas'), 'repeat');
  eq(pattern !== null, true, 'a pattern');
  c.fillStyle = pattern; c.fillRect(0, 0, 20, 20);
  expectPixel(5, 5, GREEN, 'source-over: nothing drawn');
  c.globalCompositeOperation = 'copy'; c.fillRect(0, 0, 20, 20);
  expectPixel(5, 5, CLEAR, 'copy: the rectangle');
  expectPixel(30, 5, CLEAR, 'copy: beside it');
});
