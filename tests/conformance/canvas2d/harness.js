// The conformance harness: each suite file calls test(name, body) for its
// cases. A case starts on a cleared canvas with the context in a saved
// state that is restored after it; the canvas is `c`, W x H pixels. Failed
// checks are collected in __failures as "case: what" texts, which the
// runner reports one by one.
var __failures = [];
var __current = '';

function fail(what) { __failures.push(__current + ': ' + what); }

function test(name, body) {
  __current = name;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.clearRect(0, 0, W, H);
  c.save();
  try {
    body();
  } catch (e) {
    fail('threw ' + e);
  }
  c.restore();
  c.beginPath();
}

function eq(got, expected, what) {
  if (got !== expected) fail(what + ': expected ' + expected + ', got ' + got);
}

function near(got, expected, tolerance, what) {
  if (!(Math.abs(got - expected) <= tolerance)) fail(what + ': expected ' + expected + ' within ' + tolerance +
                                                      ', got ' + got);
}

function throws(f, expected, what) {
  var thrown;
  try { f(); } catch (e) { thrown = e; }
  if (thrown !== expected) fail(what + ': expected to throw ' + expected + ', got ' + thrown);
}

// The straight RGBA of the pixel at (x, y).
function pixel(x, y) {
  var d = c.getImageData(x, y, 1, 1).data;
  return [d[0], d[1], d[2], d[3]];
}

// Each channel of the pixel at (x, y) within tolerance (default 0) of rgba.
function expectPixel(x, y, rgba, what, tolerance) {
  var p = pixel(x, y);
  var t = tolerance || 0;
  for (var i = 0; i < 4; ++i) {
    if (Math.abs(p[i] - rgba[i]) > t) {
      fail(what + ' at (' + x + ', ' + y + '): expected ' + rgba + (t ? ' within ' + t : '') + ', got ' + p);
      return;
    }
  }
}

var RED = [255, 0, 0, 255], GREEN = [0, 255, 0, 255], BLUE = [0, 0, 255, 255], CLEAR = [0, 0, 0, 0];
