// Transforms: each maps the user space of later drawing.

test('translate, scale and rotate compose in call order', function() {
  c.fillStyle = '#00ff00';
  c.translate(32, 32); c.scale(2, 2); c.rotate(Math.PI / 2);
  c.fillRect(0, 0, 4, 2);   // rotated a quarter turn: x in [28, 32], y in [32, 40]
  expectPixel(29, 39, GREEN, 'inside the rotated rectangle');
  expectPixel(33, 33, CLEAR, 'where the unrotated rectangle would be');
});

test('setTransform replaces and transform multiplies', function() {
  c.fillStyle = '#00ff00';
  c.translate(40, 40);
  c.setTransform(1, 0, 0, 1, 2, 2);
  c.transform(2, 0, 0, 2, 0, 0);
  c.fillRect(0, 0, 3, 3);   // (2, 2) to (8, 8)
  expectPixel(7, 7, GREEN, 'inside');
  expectPixel(8, 8, CLEAR, 'past the scaled corner');
  expectPixel(41, 41, CLEAR, 'the replaced translation');
});

test('a skew transform slants fills', function() {
  c.fillStyle = '#00ff00';
  c.setTransform(1, 0, 1, 1, 0, 0);   // x' = x + y
  c.fillRect(0, 0, 4, 16);
  expectPixel(3, 1, GREEN, 'top row at its place');
  expectPixel(15, 13, GREEN, 'lower rows shifted right');
  expectPixel(1, 13, CLEAR, 'no longer under the top');
});

test('non-finite transform arguments are ignored', function() {
  c.fillStyle = '#00ff00';
  c.translate(NaN, 5); c.scale(Infinity, 1); c.rotate(NaN);
  c.setTransform(1, 0, 0, 1, NaN, 0); c.transform(1, 0, 0, Infinity, 0, 0);
  c.fillRect(0, 0, 2, 2);
  expectPixel(0, 0, GREEN, 'identity still');
});

test('the transform at the time a point is added counts', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.moveTo(0, 0); c.lineTo(8, 0);
  c.translate(0, 8);
  c.lineTo(8, 0); c.lineTo(0, 0);   // (8, 8) and (0, 8)
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.fill();
  expectPixel(4, 6, GREEN, 'the square made of points under two transforms');
});
