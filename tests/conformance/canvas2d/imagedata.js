// getImageData, putImageData and createImageData.

test('createImageData makes transparent black pixels', function() {
  var d = c.createImageData(3, 2);
  eq(d.width, 3, 'width'); eq(d.height, 2, 'height'); eq(d.data.length, 24, 'bytes');
  var zero = true; for (var i = 0; i < 24; ++i) zero = zero && d.data[i] === 0;
  eq(zero, true, 'every byte 0');
  eq(Object.prototype.toString.call(d.data), '[object Uint8ClampedArray]', 'a clamped array');
  d.data[0] = 300; d.data[1] = -5;
  eq(d.data[0], 255, 'clamped above'); eq(d.data[1], 0, 'clamped below');
  // The runtime's form: one argument throws this text (the standard accepts
  // an ImageData to copy the size of, and throws a TypeError for a number).
  throws(function() { c.createImageData(2); }, runtimeForm('Not enought parameters', 'TypeError'), 'one argument');
  throws(function() { c.createImageData(0, 2); }, 'IndexSizeError', 'width 0');
});

test('getImageData reads straight colour and transparent black off the canvas', function() {
  c.fillStyle = 'rgba(0, 0, 255, 0.5)'; c.fillRect(0, 0, 4, 4);
  var d = c.getImageData(-2, 0, 4, 1);
  eq(d.data[3], 0, 'off the canvas');
  eq(d.data[10], 255, 'blue, not multiplied by alpha');
  near(d.data[11], 128, 1, 'alpha');
  throws(function() { c.getImageData(0, 0, 0, 1); }, 'IndexSizeError', 'width 0');
});

test('putImageData replaces pixels, alpha included, and ignores the transform and clip', function() {
  c.fillStyle = 'red'; c.fillRect(0, 0, 8, 8);
  var d = c.createImageData(2, 2);
  d.data[2] = 255; d.data[3] = 128;
  c.translate(30, 30);
  c.beginPath(); c.rect(0, 0, 1, 1); c.clip();
  c.globalAlpha = 0.25;
  c.putImageData(d, 2, 2);
  expectPixel(2, 2, [0, 0, 255, 128], 'translucent blue replaces red', 1);
  expectPixel(3, 3, CLEAR, 'a transparent pixel replaces red');
  expectPixel(4, 4, RED, 'beside it');
});

test('putImageData with a dirty rectangle', function() {
  var d = c.createImageData(4, 4);
  for (var i = 0; i < 64; i += 4) { d.data[i + 1] = 255; d.data[i + 3] = 255; }
  c.putImageData(d, 10, 10, 1, 1, 2, 2);
  expectPixel(11, 11, GREEN, 'inside the dirty rectangle');
  expectPixel(10, 10, CLEAR, 'outside it');
  expectPixel(13, 13, CLEAR, 'past it');
});
