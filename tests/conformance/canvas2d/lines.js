// Line caps, joins and the miter limit.

test('line caps', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 8;
  var caps = ['butt', 'round', 'square'];
  for (var i = 0; i < caps.length; ++i) {
    c.lineCap = caps[i];
    c.beginPath(); c.moveTo(16, 8 + i * 20); c.lineTo(48, 8 + i * 20); c.stroke();
  }
  expectPixel(14, 8, CLEAR, 'butt ends at the point');
  expectPixel(13, 28, GREEN, 'round reaches past the point');
  expectPixel(12, 24, CLEAR, 'round leaves the corner of its square');
  expectPixel(13, 45, GREEN, 'square covers the corner');
});

test('line joins', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 10;
  c.lineJoin = 'miter';
  c.beginPath(); c.moveTo(4, 20); c.lineTo(20, 20); c.lineTo(20, 4); c.stroke();
  expectPixel(24, 24, GREEN, 'miter fills the outer corner');
  c.lineJoin = 'bevel';
  c.beginPath(); c.moveTo(36, 20); c.lineTo(52, 20); c.lineTo(52, 4); c.stroke();
  expectPixel(56, 24, CLEAR, 'bevel cuts the outer corner');
  expectPixel(53, 22, GREEN, 'bevel keeps the near corner');
  c.lineJoin = 'round';
  c.beginPath(); c.moveTo(4, 52); c.lineTo(20, 52); c.lineTo(20, 36); c.stroke();
  expectPixel(24, 55, CLEAR, 'round cuts the tip');
  expectPixel(22, 54, GREEN, 'round keeps the arc');
});

test('the miter limit turns sharp miters into bevels', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 6; c.lineJoin = 'miter';
  // A sharp angle: the miter would reach far to the right.
  c.beginPath(); c.moveTo(4, 10); c.lineTo(40, 16); c.lineTo(4, 22); c.stroke();
  expectPixel(50, 16, GREEN, 'the long miter within the default limit of 10');
});

// A join of two lines 4 wide at the point (50, 32.5) whose arms open to the
// left at the angle `degrees`: the miter's tip lies to the right of the
// point, (2 / sin(angle / 2)) from it.
function strokeJoin(degrees) {
  var half = degrees * Math.PI / 360, length = 40;
  c.beginPath();
  c.moveTo(50 - length * Math.cos(half), 32.5 - length * Math.sin(half));
  c.lineTo(50, 32.5);
  c.lineTo(50 - length * Math.cos(half), 32.5 + length * Math.sin(half));
  c.stroke();
}

test('joins under the miter limit are mitred, joins over it bevelled', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 4; c.lineJoin = 'miter';
  // The limit is 10: the miter length over the line width is 1 / sin(angle / 2),
  // which passes 10 below about 11.5 degrees.
  var cases = [
    {degrees: 20, tip: true, what: '20 degrees (ratio 5.8)'},
    {degrees: 13, tip: true, what: '13 degrees (ratio 8.8)'},
    {degrees: 10, tip: false, what: '10 degrees (ratio 11.5)'},
    {degrees: 6, tip: false, what: '6 degrees (ratio 19.1)'},
  ];
  for (var i = 0; i < cases.length; ++i) {
    c.clearRect(0, 0, W, H);
    strokeJoin(cases[i].degrees);
    expectPixel(54, 32, cases[i].tip ? GREEN : CLEAR, cases[i].what, cases[i].tip ? 64 : 0);
    expectPixel(48, 32, GREEN, cases[i].what + ': the join itself', 64);
  }
  c.clearRect(0, 0, W, H);
  c.lineJoin = 'bevel'; strokeJoin(20);
  expectPixel(54, 32, CLEAR, 'a bevel join has no tip under the limit');
});

test('the miter limit property', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 4; c.lineJoin = 'miter';
  // The runtime's context has no miterLimit property: the graphics engine's
  // limit of 10 always applies, and an assignment only makes a plain
  // property of the object.
  eq(c.miterLimit, runtimeForm(undefined, 10), 'the default');
  c.miterLimit = 30;
  strokeJoin(6);
  expectPixel(54, 32, runtimeForm(CLEAR, GREEN), 'a sharp join under a raised limit', 64);
  if (IN_BROWSER) {
    [0, -1, NaN, Infinity].forEach(function(value) {
      c.miterLimit = value;
      eq(c.miterLimit, 30, 'miterLimit ' + value + ' ignored');
    });
    c.save(); c.miterLimit = 2; c.restore();
    eq(c.miterLimit, 30, 'restored');
  }
  c.miterLimit = 10;
});

test('strokeRect without width or height strokes a line, without both nothing', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 8;
  c.strokeRect(16, 16, 0, 32);
  expectPixel(16, 30, GREEN, 'no width: the line');
  expectPixel(16, 13, CLEAR, 'no width: butt ends, nothing beyond them');
  expectPixel(20, 30, CLEAR, 'no width: the line\'s own width only');
  c.strokeRect(32, 40, 24, 0);
  expectPixel(44, 40, GREEN, 'no height: the line');
  expectPixel(57, 40, CLEAR, 'no height: nothing beyond its end');
  c.strokeRect(48, 8, 0, 0);
  expectPixel(48, 8, CLEAR, 'neither: nothing');
});

test('strokeRect without width or height is a closed line: no caps, its joins at both ends', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 16;
  c.lineCap = 'round'; c.strokeRect(20, 12, 24, 0);
  expectPixel(32, 12, GREEN, 'round caps: the line');
  expectPixel(15, 12, CLEAR, 'round caps: no cap');
  c.lineCap = 'square'; c.strokeRect(20, 52, 24, 0);
  expectPixel(48, 52, CLEAR, 'square caps: no cap');
  c.lineCap = 'butt'; c.lineJoin = 'round'; c.strokeRect(8, 24, 0, 16);
  expectPixel(8, 18, GREEN, 'a round join rounds the top end');
  expectPixel(8, 45, GREEN, 'and the bottom one');
  expectPixel(1, 17, CLEAR, 'round, not square');
  c.lineJoin = 'bevel'; c.strokeRect(56, 24, 0, 16);
  expectPixel(56, 21, CLEAR, 'a bevel adds nothing at the reversal');
});

test('a line wider than its arc\'s diameter sweeps through the centre, whole', function() {
  // Half the width is 15 and the radius 3: the line's inner ends pass 12
  // beyond the centre and sweep a half disc there, without gaps between
  // the steps of the arc.
  c.strokeStyle = '#00ff00'; c.lineWidth = 30;
  c.beginPath(); c.arc(32, 32, 3, 0, Math.PI); c.stroke();
  var box = inkBounds(0, 0, W, H);
  eq(box && [box.left, box.top, box.right, box.bottom].join(), '14,20,49,49', 'the stroke\'s box');
  var d = c.getImageData(0, 0, W, H).data, inked = 0;
  for (var i = 3; i < d.length; i += 4) if (d[i] > 128) ++inked;
  near(inked, 734, 20, 'the pixels covered');
  expectPixel(32, 22, GREEN, 'beyond the centre');
});

test('the flat caps of a stroked arc lie along its radii', function() {
  // A quarter circle of radius 40 around (2, 2), 36 wide, from (42, 2) to
  // (2, 42): its butt caps lie along y = 2 and x = 2, from 24 to 60 out.
  c.strokeStyle = '#00ff00'; c.lineWidth = 36; c.lineCap = 'butt';
  c.beginPath(); c.arc(2, 2, 40, 0, Math.PI / 2); c.stroke();
  var probes = [
    [59, 1, CLEAR, 'the start\'s outer corner, beyond it'], [59, 2, GREEN, 'the start\'s outer corner'],
    [24, 1, CLEAR, 'the start\'s inner corner, beyond it'], [24, 2, GREEN, 'the start\'s inner corner'],
    [1, 59, CLEAR, 'the end\'s outer corner, beyond it'], [2, 59, GREEN, 'the end\'s outer corner'],
    [1, 24, CLEAR, 'the end\'s inner corner, beyond it'], [2, 24, GREEN, 'the end\'s inner corner'],
  ];
  for (var i = 0; i < probes.length; ++i) expectPixel(probes[i][0], probes[i][1], probes[i][2], probes[i][3], 40);
});

test('a line as wide as its arc\'s diameter ends on the arc\'s normals', function() {
  // As headless Chromium draws them. Three quarters of a turn round the
  // bottom-left corner, the line's inner edge at the centre: the quarter
  // the arc leaves out, the only one on the canvas, stays as it was up to
  // the centre.
  c.fillStyle = '#0f0'; c.fillRect(0, 0, W, H);
  c.strokeStyle = '#f00'; c.lineWidth = 64;
  c.beginPath(); c.arc(0, 64, 32, 0, -Math.PI / 2, false); c.stroke();
  [[1, 62], [3, 60], [8, 56], [2, 40], [20, 62], [12, 50], [40, 40], [62, 2]].forEach(function(p) {
    expectPixel(p[0], p[1], GREEN, 'three quarters: the quarter left out');
  });
  // The quarter itself: covered up to the centre.
  c.clearRect(0, 0, W, H);
  c.beginPath(); c.arc(0, 64, 32, 0, -Math.PI / 2, true); c.stroke();
  [[2, 61], [6, 58], [30, 30], [40, 35]].forEach(function(p) {
    expectPixel(p[0], p[1], RED, 'the quarter');
  });
});

test('a line far wider than its arc\'s diameter sweeps nothing beside its two sectors', function() {
  // As headless Chromium draws them. Quarter circles round two corners of
  // the canvas, 200 wide on a radius of 25: each sweeps its own quarter
  // and, through the centre, the opposite one, both off the canvas, whose
  // pixels all stay as they were, along the edges too.
  c.fillStyle = '#0f0'; c.fillRect(0, 0, W, H);
  c.strokeStyle = '#f00'; c.lineWidth = 200;
  c.beginPath(); c.arc(W, H, 25, 0, -Math.PI / 2, true); c.stroke();
  c.beginPath(); c.arc(0, 0, 25, 0, -Math.PI / 2, true); c.stroke();
  var d = c.getImageData(0, 0, W, H).data, touched = 0;
  for (var i = 0; i < d.length; i += 4) if (d[i] > 0) ++touched;
  eq(touched, 0, 'pixels touched');
  // A quarter round the middle, 60 wide on a radius of 10: the quarter
  // above and right of the centre and the one below and left of it.
  c.fillRect(0, 0, W, H);
  c.lineWidth = 60;
  c.beginPath(); c.arc(32, 32, 10, 0, -Math.PI / 2, true); c.stroke();
  [[40, 24, RED, 'its own quarter'], [24, 40, RED, 'the opposite quarter, through the centre'],
   [24, 24, GREEN, 'the quarter before it'], [40, 40, GREEN, 'the quarter after it'],
   [33, 32, GREEN, 'beside the start\'s normal'], [44, 32, GREEN, 'beside the start\'s normal, farther out'],
   [32, 33, GREEN, 'beside the end\'s normal'], [32, 46, GREEN, 'beside the end\'s normal, farther out'],
  ].forEach(function(p) { expectPixel(p[0], p[1], p[2], p[3]); });
});

test('a corner folding back over repeated points is mitred within the default limit', function() {
  // As headless Chromium draws them, the miter limit left at 10. Lines 400
  // wide meeting at a right angle off the canvas, the corner's point given
  // three times: the miter's square covers the whole canvas.
  c.fillStyle = '#0f0'; c.fillRect(0, 0, W, H);
  c.strokeStyle = '#f00'; c.lineWidth = 400; c.lineJoin = 'miter';
  c.beginPath(); c.moveTo(-1000, 200); c.lineTo(-100, 200); c.lineTo(-100, 200); c.lineTo(-100, 200);
  c.lineTo(-100, 1000); c.stroke();
  var d = c.getImageData(0, 0, W, H).data, left = 0;
  for (var i = 0; i < d.length; i += 4) if (d[i] < 255) ++left;
  eq(left, 0, 'pixels left uncovered');
  // A fold of 53 degrees, 8 wide, its point repeated: the tip stands 8.9
  // beyond the point (a ratio of 2.2); a bevel would end 1.8 beyond it.
  c.fillRect(0, 0, W, H);
  c.lineWidth = 8;
  c.beginPath(); c.moveTo(4, 12); c.lineTo(44, 32); c.lineTo(44, 32); c.lineTo(44, 32); c.lineTo(4, 52); c.stroke();
  [[50, 32, RED, 'the miter, beyond the bevel'], [54, 32, GREEN, 'beyond the tip'],
   [44, 28, RED, 'the corner'], [30, 32, GREEN, 'inside the fold'],
  ].forEach(function(p) { expectPixel(p[0], p[1], p[2], p[3], 64); });
});
