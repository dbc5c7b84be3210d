// The conformance harness: each suite file calls test(name, body) for its
// cases, which are queued; runTests() then runs them in order. A case starts
// on a cleared canvas with the context in a saved state that is restored
// after it; the canvas is `c`, W x H pixels, and `img` a 4 x 4 image (red in
// the left half, blue in the right, its top-left texel green). Failed checks
// are collected in __failures as "case: what" texts, which the runner
// reports one by one.
//
// The same files run in a browser (the page index.html), where the checks of
// the runtime's own forms expect the standard's instead: runtimeForm() names
// each such difference, so a browser run shows that the suite's reading of
// the standard is right and the runtime shows where it departs by design.
var __failures = [];
var __current = '';
var __cases = [];
var __passed = 0;
var __failed = 0;
var IN_BROWSER = typeof navigator !== 'undefined' && navigator !== null && !navigator.isMirethJS;

function fail(what) { __failures.push(__current + ': ' + what); }

function test(name, body) { __cases.push([name, body]); }

// A case that needs the page itself: its canvas element (`canvas`) or its
// document (other canvases, images). It runs where the page runs, in a
// browser and in the host (the page test), and does nothing in the
// in-process suites, whose context stands on no element.
function pageTest(name, body) {
  test(name, function() {
    if (typeof document === 'undefined' || typeof canvas === 'undefined') return;
    body();
  });
}

function runCase(name, body) {
  __current = name;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.clearRect(0, 0, W, H);
  c.save();
  var before = __failures.length;
  try {
    body();
  } catch (e) {
    fail('threw ' + e);
  }
  c.restore();
  c.beginPath();
  if (__failures.length === before) ++__passed; else ++__failed;
}

// Runs the queued cases and empties the queue.
function runTests() {
  var cases = __cases;
  __cases = [];
  for (var i = 0; i < cases.length; ++i) runCase(cases[i][0], cases[i][1]);
}

// Where this runtime departs from the standard by design: the runtime's value
// here, the standard's in a browser.
function runtimeForm(runtime, standard) { return IN_BROWSER ? standard : runtime; }

// A call the runtime ignores by design (wrong arity or argument type) where
// the standard throws the error named standardError.
function runtimeIgnores(f, standardError, what) {
  if (IN_BROWSER) {
    throws(f, standardError, what);
    return;
  }
  try { f(); } catch (e) { fail(what + ': expected to be ignored, threw ' + e); }
}

function eq(got, expected, what) {
  if (got !== expected) fail(what + ': expected ' + expected + ', got ' + got);
}

function near(got, expected, tolerance, what) {
  if (!(Math.abs(got - expected) <= tolerance)) fail(what + ': expected ' + expected + ' within ' + tolerance +
                                                      ', got ' + got);
}

// f throws the error named expected: the runtime throws the name as a
// string (its form), a browser a DOMException of that name.
function throws(f, expected, what) {
  var thrown;
  try { f(); } catch (e) { thrown = e; }
  var got = IN_BROWSER && thrown !== null && typeof thrown === 'object' ? thrown.name : thrown;
  if (got !== expected) fail(what + ': expected to throw ' + expected + ', got ' + thrown);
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

// The box of the pixels of the rectangle (x, y, w, h) whose alpha is over
// half: {left, top, right, bottom} inclusive, or null when there are none.
function inkBounds(x, y, w, h) {
  var d = c.getImageData(x, y, w, h).data, box = null;
  for (var row = 0; row < h; ++row) {
    for (var col = 0; col < w; ++col) {
      if (d[(row * w + col) * 4 + 3] <= 128) continue;
      if (box === null) box = {left: x + col, top: y + row, right: x + col, bottom: y + row};
      box.left = Math.min(box.left, x + col); box.right = Math.max(box.right, x + col);
      box.top = Math.min(box.top, y + row); box.bottom = Math.max(box.bottom, y + row);
    }
  }
  return box;
}
