// Gradients and patterns.

test('a linear gradient interpolates between its stops in offset order', function() {
  var g = c.createLinearGradient(0, 0, 64, 0);
  g.addColorStop(1, '#0000ff');
  g.addColorStop(0, '#ff0000');
  c.fillStyle = g; c.fillRect(0, 0, 64, 8);
  expectPixel(32, 4, [127, 0, 128, 255], 'the middle', 2);
  expectPixel(0, 4, [253, 0, 2, 255], 'the start', 2);
});

test('before the first and after the last stop the end colours continue', function() {
  var g = c.createLinearGradient(16, 0, 48, 0);
  g.addColorStop(0, '#ff0000'); g.addColorStop(1, '#0000ff');
  c.fillStyle = g; c.fillRect(0, 0, 64, 8);
  expectPixel(4, 4, RED, 'before the start point');
  expectPixel(60, 4, BLUE, 'after the end point');
});

test('a gradient without stops paints nothing', function() {
  c.fillStyle = '#00ff00'; c.fillRect(0, 0, 8, 8);
  c.fillStyle = c.createLinearGradient(0, 0, 8, 0); c.fillRect(0, 0, 8, 8);
  expectPixel(4, 4, GREEN, 'the earlier fill stays');
});

test('addColorStop checks its offset', function() {
  var g = c.createLinearGradient(0, 0, 8, 0);
  [-1, 1.01].forEach(function(offset) {
    throws(function() { g.addColorStop(offset, 'red'); }, 'IndexSizeError', 'offset ' + offset);
  });
  // Non-finite offsets: a TypeError of the argument conversion in the
  // standard, an IndexSizeError here.
  [NaN, Infinity].forEach(function(offset) {
    throws(function() { g.addColorStop(offset, 'red'); }, runtimeForm('IndexSizeError', 'TypeError'),
           'offset ' + offset);
  });
  // The runtime's form: a colour that does not parse is a transparent black
  // stop (the standard throws a SyntaxError).
  runtimeIgnores(function() { g.addColorStop(0.5, 'nonsense'); }, 'SyntaxError', 'an unparsable colour');
});

test('a radial gradient between concentric circles', function() {
  var g = c.createRadialGradient(32, 32, 8, 32, 32, 24);
  g.addColorStop(0, '#ff0000'); g.addColorStop(1, '#0000ff');
  c.fillStyle = g; c.fillRect(0, 0, 64, 64);
  expectPixel(32, 32, RED, 'inside the inner circle', 2);
  expectPixel(48, 32, [119, 0, 135, 255], 'past half way', 2);
  expectPixel(1, 1, BLUE, 'outside the outer circle', 2);
});

test('colours in the current CSS forms', function() {
  var forms = [['#0f08', [0, 255, 0, 136]], ['#00ff0080', [0, 255, 0, 128]], ['rgb(0 255 0)', GREEN],
               ['rgb(0 255 0 / 50%)', [0, 255, 0, 128]], ['rgba(0 255 0 / 0.5)', [0, 255, 0, 128]],
               ['hsl(120 100% 50%)', GREEN], ['hsla(120 100% 50% / 0.5)', [0, 255, 0, 128]],
               ['hsl(120deg, 100%, 50%)', GREEN]];
  for (var i = 0; i < forms.length; ++i) {
    c.clearRect(0, 0, W, H);
    c.fillStyle = '#ff0000';
    c.fillStyle = forms[i][0];
    c.fillRect(0, 0, 4, 4);
    expectPixel(1, 1, forms[i][1], forms[i][0], 2);
  }
});

test('stops added to a gradient after it was assigned', function() {
  var g = c.createLinearGradient(0, 0, W, 0);
  g.addColorStop(0, '#00ff00'); g.addColorStop(1, '#00ff00');
  c.fillStyle = g;
  c.fillRect(0, 0, W, 8);
  expectPixel(32, 4, GREEN, 'the gradient as assigned');
  g.addColorStop(0.4, '#0000ff'); g.addColorStop(0.6, '#0000ff');
  c.fillRect(0, 8, W, 8);
  // The runtime's form: the style keeps the stops the gradient had when it
  // was assigned (the standard's style is the gradient object itself).
  expectPixel(32, 12, runtimeForm(GREEN, BLUE), 'the style after stops were added', 2);
  c.fillStyle = g;
  c.fillRect(0, 16, W, 8);
  expectPixel(32, 20, BLUE, 'assigned again: the new stops', 2);
});

test('a gradient is exact at its stops however close they lie', function() {
  // Pixels headless Chromium gives (a linear gradient from x = 0 to 64);
  // a texture ramp blurred each of these steps by a few levels or more.
  function linear(stops) {
    c.clearRect(0, 0, W, H);
    var g = c.createLinearGradient(0, 0, 64, 0);
    stops.forEach(function(stop) { g.addColorStop(stop[0], stop[1]); });
    c.fillStyle = g; c.fillRect(0, 0, W, 8);
  }
  var rows = [
    ['three stops, at the middle one', [[0, '#ff0'], [0.5, '#0ff'], [1, '#f0f']],
     [[0, [251, 255, 4, 255]], [31, [4, 255, 251, 255]], [32, [4, 251, 255, 255]], [63, [251, 4, 255, 255]]]],
    ['two stops a thousandth apart', [[0, '#f00'], [0.5, '#0f0'], [0.501, '#00f'], [1, '#fff']],
     [[30, [12, 243, 0, 255]], [31, [4, 251, 0, 255]], [32, [4, 4, 255, 255]], [33, [11, 11, 255, 255]]]],
    ['three stops at one offset: the last of them goes on', [[0, '#f00'], [0.25, '#0f0'], [0.25, '#00f'],
                                                            [0.25, '#ff0'], [1, '#f0f']],
     [[14, [24, 231, 0, 255]], [15, [8, 247, 0, 255]], [16, [255, 252, 3, 255]], [17, [255, 247, 8, 255]]]]
  ];
  rows.forEach(function(row) {
    linear(row[1]);
    row[2].forEach(function(p) { expectPixel(p[0], 4, p[1], row[0], 2); });
  });
});

test('a radial gradient whose circles do not nest is a cone, transparent outside it', function() {
  // As headless Chromium draws them: inside the cone the colour of the
  // largest circle through the point, outside nothing.
  function radial(args) {
    c.clearRect(0, 0, W, H);
    var g = c.createRadialGradient.apply(c, args);
    g.addColorStop(0, '#f00'); g.addColorStop(0.5, '#0f0'); g.addColorStop(1, '#00f');
    c.fillStyle = g; c.fillRect(0, 0, W, H);
  }
  var rows = [
    ['growing to the right', [10, 32, 4, 40, 32, 16],
     [[8, 32, [184, 70, 0, 255]], [10, 32, [128, 127, 0, 255]], [20, 32, [0, 99, 155, 255]],
      [56, 32, [0, 0, 255, 255]], [62, 5, [0, 0, 255, 255]], [40, 10, CLEAR], [20, 20, CLEAR], [5, 5, CLEAR]]],
    ['shrinking to the lower left', [50, 20, 12, 20, 40, 4],
     [[50, 20, [118, 137, 0, 255]], [40, 26, [0, 237, 17, 255]], [30, 33, [0, 97, 158, 255]],
      [14, 44, [0, 0, 255, 255]], [62, 2, RED], [30, 20, CLEAR], [40, 40, CLEAR], [5, 60, CLEAR]]]
  ];
  rows.forEach(function(row) {
    radial(row[1]);
    row[2].forEach(function(p) { expectPixel(p[0], p[1], p[2], row[0], 3); });
  });
});
