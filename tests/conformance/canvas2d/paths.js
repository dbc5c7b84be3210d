// Path building: arcs, arcTo, rect and closePath.

test('arc directions', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.arc(16, 16, 10, 0, Math.PI / 2, false); c.lineTo(16, 16); c.fill();
  expectPixel(20, 20, GREEN, 'clockwise quarter below right');
  expectPixel(12, 12, CLEAR, 'not the other three quarters');
  c.clearRect(0, 0, W, H);
  c.beginPath(); c.arc(16, 16, 10, 0, Math.PI / 2, true); c.lineTo(16, 16); c.fill();
  expectPixel(12, 12, GREEN, 'anticlockwise: the three other quarters');
  expectPixel(20, 20, CLEAR, 'not the quarter below right');
});

test('angles a turn or more apart draw the whole circle', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.arc(16, 16, 10, 0, 3 * Math.PI, false); c.fill();
  expectPixel(16, 8, GREEN, 'top');
  expectPixel(16, 24, GREEN, 'bottom');
  c.clearRect(0, 0, W, H);
  c.beginPath(); c.arc(48, 16, 10, Math.PI, -Math.PI, true); c.fill();
  expectPixel(48, 8, GREEN, 'anticlockwise full turn: top');
  expectPixel(48, 24, GREEN, 'anticlockwise full turn: bottom');
});

test('an arc of radius 0 adds its point', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.moveTo(0, 0); c.lineTo(16, 0); c.arc(16, 16, 0, 0, Math.PI); c.closePath(); c.fill();
  expectPixel(12, 4, GREEN, 'the triangle through the centre');
});

test('arcTo corner cases', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 2;
  // Collinear points: a straight line to the first point.
  c.beginPath(); c.moveTo(0, 4); c.arcTo(10, 4, 20, 4, 5); c.stroke();
  expectPixel(8, 4, GREEN, 'collinear: the line');
  expectPixel(15, 4, CLEAR, 'collinear: nothing past the first point');
  // Radius 0: a line to the corner.
  c.beginPath(); c.moveTo(0, 20); c.arcTo(20, 20, 20, 40, 0); c.stroke();
  expectPixel(18, 20, GREEN, 'radius 0: the line to the corner');
  // A rounded corner stays inside the corner.
  c.beginPath(); c.moveTo(40, 40); c.arcTo(60, 40, 60, 60, 10); c.stroke();
  expectPixel(45, 40, GREEN, 'the first tangent line');
  expectPixel(59, 41, CLEAR, 'the corner itself is cut');
  // A negative radius is an IndexSizeError in the standard; this runtime
  // keeps it and its graphics engine treats it as degenerate input, drawing
  // a line to the first point.
  c.beginPath(); c.moveTo(0, 60);
  if (IN_BROWSER) {
    throws(function() { c.arcTo(10, 60, 10, 50, -5); }, 'IndexSizeError', 'negative radius');
  } else {
    c.arcTo(10, 60, 10, 50, -5); c.stroke();
    expectPixel(5, 60, GREEN, 'negative radius: the line to the first point');
  }
});

test('rect with negative sizes covers the same pixels', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.rect(20, 20, -10, -10); c.fill();
  expectPixel(11, 11, GREEN, 'inside');
  expectPixel(21, 21, CLEAR, 'outside');
  c.fillRect(40, 40, -5, 5);
  expectPixel(36, 41, GREEN, 'fillRect with a negative width');
});

test('closePath returns to the sub-path start', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 2;
  c.beginPath(); c.moveTo(4, 4); c.lineTo(20, 4); c.lineTo(20, 20); c.closePath();
  // The standard starts the next sub-path at (4, 4), so this lineTo draws
  // from there. The runtime's path engine differs by design: a lineTo right
  // after closePath only sets the point, and the next one draws.
  c.lineTo(4, 30);
  c.lineTo(12, 30);
  c.stroke();
  expectPixel(12, 12, GREEN, 'the closing line');
  expectPixel(4, 20, runtimeForm(CLEAR, GREEN), 'the line from the start point');
  expectPixel(8, 30, GREEN, 'the next line draws');
});

test('the nonzero rule fills both windings of overlapping squares', function() {
  c.fillStyle = '#00ff00';
  c.beginPath();
  c.rect(0, 0, 20, 20);
  c.rect(10, 10, 20, 20);
  c.moveTo(40, 40); c.lineTo(60, 40); c.lineTo(60, 60); c.lineTo(40, 60); c.closePath();
  c.moveTo(45, 45); c.lineTo(45, 55); c.lineTo(55, 55); c.lineTo(55, 45); c.closePath();
  c.fill();
  expectPixel(15, 15, GREEN, 'the overlap');
  expectPixel(50, 50, CLEAR, 'a hole wound the other way');
  expectPixel(42, 42, GREEN, 'around the hole');
});

test('arc angles are taken modulo a turn unless they span one', function() {
  c.fillStyle = '#00ff00';
  // Clockwise from 0 to -90 degrees: three quarters, through the bottom.
  c.beginPath(); c.moveTo(16, 16); c.arc(16, 16, 10, 0, -Math.PI / 2, false); c.fill();
  expectPixel(12, 20, GREEN, 'clockwise 0 to -90: lower left');
  expectPixel(20, 12, CLEAR, 'clockwise 0 to -90: not the upper right');
  // Anticlockwise from 0 to 450 degrees: three quarters, through the top.
  c.beginPath(); c.moveTo(48, 16); c.arc(48, 16, 10, 0, 2.5 * Math.PI, true); c.fill();
  expectPixel(44, 12, GREEN, 'anticlockwise 0 to 450: upper left');
  expectPixel(52, 20, CLEAR, 'anticlockwise 0 to 450: not the lower right');
  // Seven half turns clockwise: the whole circle.
  c.beginPath(); c.arc(16, 48, 10, 0, 7 * Math.PI, false); c.fill();
  expectPixel(10, 48, GREEN, 'beyond a full turn: left');
  expectPixel(22, 48, GREEN, 'beyond a full turn: right');
  // Equal angles: no arc, only its start point.
  c.beginPath(); c.arc(48, 48, 10, Math.PI, Math.PI); c.lineTo(58, 48); c.fill();
  eq(inkBounds(32, 32, 32, 32), null, 'equal angles: a line, nothing to fill');
});

test('arcTo without a current point, and with coincident points', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 2;
  // No current point: the first point becomes it.
  c.beginPath(); c.arcTo(10, 40, 30, 40, 5); c.lineTo(30, 40); c.stroke();
  expectPixel(20, 40, GREEN, 'no current point: the line from the first point');
  // The first and the second point the same: a line to it.
  c.beginPath(); c.moveTo(0, 56); c.arcTo(20, 56, 20, 56, 5); c.stroke();
  expectPixel(18, 56, GREEN, 'coincident points: the line to them');
  // The current point on the first point: nothing but that point.
  c.beginPath(); c.moveTo(40, 10); c.arcTo(40, 10, 60, 10, 5); c.lineTo(60, 30); c.stroke();
  expectPixel(50, 20, GREEN, 'the current point kept');
});

test('arcTo meets the tangent lines at the circle', function() {
  c.fillStyle = '#00ff00';
  // A square corner rounded with a radius of 20: the arc from (40, 10) to
  // (60, 30) around (40, 30).
  c.beginPath(); c.moveTo(10, 10); c.arcTo(60, 10, 60, 60, 20); c.lineTo(60, 60); c.lineTo(10, 60); c.fill();
  expectPixel(55, 15, CLEAR, 'outside the rounding');
  expectPixel(50, 20, GREEN, 'inside the rounding');
  expectPixel(38, 11, GREEN, 'the straight part');
  expectPixel(59, 32, GREEN, 'the second tangent');
});

test('rect with a negative size winds the other way', function() {
  c.fillStyle = '#00ff00';
  // Under the nonzero rule a rectangle and its mirror image cancel.
  c.beginPath(); c.rect(0, 0, 20, 20); c.rect(20, 0, -20, 20); c.fill();
  expectPixel(10, 10, CLEAR, 'a rectangle and the same one drawn backwards');
  c.beginPath(); c.rect(40, 0, 20, 20); c.rect(40, 20, 20, -20); c.fill();
  expectPixel(50, 10, CLEAR, 'a negative height');
  c.beginPath(); c.rect(0, 40, 20, 20); c.rect(20, 60, -20, -20); c.fill();
  expectPixel(10, 50, GREEN, 'both negative: turned half a turn, the same winding');
});

test('strokeRect with negative sizes and a rectangle of no area', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 2;
  c.strokeRect(30, 30, -20, -20);   // (10, 10) to (30, 30)
  expectPixel(10, 20, GREEN, 'the left edge');
  expectPixel(20, 30, GREEN, 'the bottom edge');
  expectPixel(20, 20, CLEAR, 'inside');
  c.strokeRect(40, 40, 20, 0);      // a line
  expectPixel(50, 40, GREEN, 'zero height: a line');
});

test('closePath: the next segment starts at the sub-path\'s start', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 2;
  c.beginPath(); c.moveTo(40, 4); c.lineTo(60, 4); c.lineTo(60, 20); c.closePath();
  c.quadraticCurveTo(40, 30, 50, 30);   // from (40, 4)
  c.stroke();
  expectPixel(42, 23, GREEN, 'the curve from the start point');
  c.beginPath(); c.moveTo(4, 40); c.lineTo(20, 40); c.lineTo(20, 56); c.closePath();
  c.arc(4, 50, 10, -Math.PI / 2, 0);    // from (4, 40) round to (14, 50)
  c.stroke();
  expectPixel(11, 42, GREEN, 'the arc', 64);
});

test('the even-odd rule', function() {
  c.fillStyle = '#00ff00';
  // Two squares wound the same way, one inside the other.
  c.beginPath(); c.rect(0, 0, 40, 40); c.rect(10, 10, 20, 20);
  c.fill('evenodd');
  expectPixel(5, 5, GREEN, 'the outer ring');
  // The runtime's fill takes no fill rule: it fills by the nonzero rule.
  expectPixel(20, 20, runtimeForm(GREEN, CLEAR), 'the inner square');
  c.clearRect(0, 0, W, H);
  c.fill();
  expectPixel(20, 20, GREEN, 'the same path by the nonzero rule');
  c.clearRect(0, 0, W, H);
  c.clip('evenodd');
  c.fillRect(0, 0, W, H);
  expectPixel(5, 5, GREEN, 'clip: the outer ring');
  expectPixel(20, 20, runtimeForm(GREEN, CLEAR), 'clip: the inner square');
});

test('a line after a full-turn arc starts at the arc\'s end', function() {
  c.strokeStyle = '#00ff00'; c.lineWidth = 2;
  c.beginPath(); c.arc(16, 16, 8, 0, 2 * Math.PI); c.lineTo(56, 16); c.lineTo(56, 56); c.stroke();
  expectPixel(40, 16, GREEN, 'the first line, from the arc\'s end');
  expectPixel(56, 40, GREEN, 'the second line');
});
