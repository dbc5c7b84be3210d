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

test('createImageData forms and errors', function() {
  var d = c.createImageData(2.7, 3.2);
  eq(d.width + 'x' + d.height, '2x3', 'fractional sizes are truncated');
  // The runtime refuses negative sizes; the standard uses their magnitude.
  if (IN_BROWSER) {
    var n = c.createImageData(-2, 3);
    eq(n.width + 'x' + n.height, '2x3', 'a negative width');
  } else {
    throws(function() { c.createImageData(-2, 3); }, 'IndexSizeError', 'a negative width');
  }
  throws(function() { c.createImageData(2, 0); }, 'IndexSizeError', 'height 0');
  throws(function() { c.createImageData(NaN, 2); }, runtimeForm('IndexSizeError', 'TypeError'), 'NaN width');
  // The runtime's form: an ImageData argument is not accepted (the standard
  // copies its size).
  var source = c.createImageData(3, 4);
  if (IN_BROWSER) {
    var copy = c.createImageData(source);
    eq(copy.width + 'x' + copy.height, '3x4', 'the size of an ImageData');
  } else {
    throws(function() { c.createImageData(source); }, 'Not enought parameters', 'an ImageData');
  }
  eq(new Uint8Array(1).constructor !== d.data.constructor, true, 'not a plain byte array');
});

test('getImageData and putImageData round-trip straight colour', function() {
  var d = c.createImageData(2, 1);
  d.data.set([255, 0, 0, 255, 10, 200, 30, 255]);
  c.putImageData(d, 5, 5);
  var back = c.getImageData(5, 5, 2, 1).data;
  eq(Array.prototype.join.call(back), '255,0,0,255,10,200,30,255', 'opaque pixels unchanged');
  d.data.set([200, 100, 50, 128, 0, 0, 0, 0]);
  c.putImageData(d, 5, 5);
  back = c.getImageData(5, 5, 2, 1).data;
  near(back[0], 200, 2, 'red of a translucent pixel'); near(back[1], 100, 2, 'green');
  near(back[2], 50, 2, 'blue'); near(back[3], 128, 1, 'alpha');
  eq(back[7], 0, 'a transparent pixel');
});

test('putImageData partly off the canvas writes the part on it', function() {
  var d = c.createImageData(4, 4);
  for (var i = 0; i < 64; i += 4) { d.data[i] = 255; d.data[i + 3] = 255; }
  c.putImageData(d, -2, -2);
  c.putImageData(d, W - 2, H - 2);
  expectPixel(0, 0, RED, 'the top-left corner');
  expectPixel(1, 1, RED, 'to the image\'s end');
  expectPixel(2, 2, CLEAR, 'past it');
  expectPixel(W - 1, H - 1, RED, 'the bottom-right corner');
  // A dirty rectangle with a negative size is normalised.
  c.clearRect(0, 0, W, H);
  c.putImageData(d, 20, 20, 3, 3, -2, -2);   // the dirty rectangle (1, 1, 2, 2)
  expectPixel(21, 21, RED, 'negative dirty size: inside');
  expectPixel(20, 20, CLEAR, 'negative dirty size: outside');
  expectPixel(23, 23, CLEAR, 'negative dirty size: past it');
});

test('an image data\'s size and array cannot be assigned', function() {
  var d = c.createImageData(2, 3);
  var data = d.data;
  d.width = 9; d.height = 9; d.data = null;
  eq(d.width, 2, 'width'); eq(d.height, 3, 'height'); eq(d.data, data, 'data');
  var threw = false;
  (function() { 'use strict'; try { d.width = 5; } catch (e) { threw = e instanceof TypeError; } })();
  eq(threw, true, 'strict code: a TypeError');
});
