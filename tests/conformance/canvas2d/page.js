// Runs the queued suites as a page: a 64 x 64 offscreen canvas and the 4 x 4
// image of image.png. Each failed check is printed on its own line, then one
// summary line "canvas2d conformance: N passed, M failed" (cases). A run with
// failures ends by throwing, so the host reports an uncaught exception; a
// browser also shows the report in the page.
var W = 64, H = 64;
var canvas = document.createElement('canvas');
canvas.width = W;
canvas.height = H;
var c = canvas.getContext('2d');
var img = new Image();

function report(lines) {
  for (var i = 0; i < lines.length; ++i) console.log(lines[i]);
  if (IN_BROWSER) {
    var pre = document.createElement('pre');
    pre.id = 'report';
    pre.textContent = lines.join('\n');
    document.body.appendChild(pre);
  }
}

function finish() {
  var lines = [];
  for (var i = 0; i < __failures.length; ++i) lines.push('FAILED ' + __failures[i]);
  lines.push('canvas2d conformance: ' + __passed + ' passed, ' + __failed + ' failed');
  report(lines);
  if (__failed > 0) throw new Error(__failed + ' conformance cases failed');
}

img.onload = function() {
  runTests();
  finish();
};
img.onerror = function() {
  report(['canvas2d conformance: image.png did not load']);
  throw new Error('image.png did not load');
};
img.src = 'image.png';
