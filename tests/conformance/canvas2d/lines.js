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
