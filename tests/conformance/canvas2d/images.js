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
