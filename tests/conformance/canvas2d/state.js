// Drawing state: save and restore, and how each style reads back.

// A runtime difference from the standard, by the design of its context: the
// style getters answer the value last assigned (not a normalised colour
// text), nothing before the first assignment, and keep that value across
// restore while the drawing state is restored.
test('styles before any assignment', function() {
  eq(c.fillStyle, runtimeForm(undefined, '#000000'), 'fillStyle');
  eq(c.strokeStyle, runtimeForm(undefined, '#000000'), 'strokeStyle');
});

test('every property\'s default, accepted and ignored values', function() {
  // [property, default, an accepted value and its read-back, values ignored]
  var rows = [
    ['lineWidth', 1, [2.5, 2.5], [0, -1, NaN, Infinity, 'wide']],
    ['lineCap', 'butt', ['round', 'round'], ['Round', 'flat', '']],
    ['lineJoin', 'miter', ['bevel', 'bevel'], ['Bevel', 'sharp', '']],
    ['globalAlpha', 1, [0.25, 0.25], [-0.1, 1.1, NaN, Infinity]],
    ['globalCompositeOperation', 'source-over', ['destination-out', 'destination-out'], ['Copy', 'over', '']],
    ['textAlign', 'start', ['center', 'center'], ['middle', 'Left', '']],
    ['textBaseline', 'alphabetic', ['hanging', 'hanging'], ['center', 'Top', '']],
    // The runtime writes a font back as its size in points and its family
    // in double quotes.
    ['font', runtimeForm('10pt "Sans-Serif"', '10px sans-serif'),
     ['bold 20px Arial', runtimeForm('bold 20pt "Arial"', 'bold 20px Arial')], ['20 Arial', 'BOLD 20px Arial', '']],
  ];
  rows.forEach(function(row) {
    var name = row[0];
    eq(c[name], row[1], name + ' default');
    c[name] = row[2][0];
    eq(c[name], row[2][1], name + ' set to ' + row[2][0]);
    row[3].forEach(function(value) {
      c[name] = value;
      eq(c[name], row[2][1], name + ' after ' + JSON.stringify(value) + ' (ignored)');
    });
  });
});

test('save and restore bring back every style and the transform', function() {
  c.fillStyle = '#00ff00'; c.strokeStyle = '#0000ff'; c.lineWidth = 3; c.globalAlpha = 0.5;
  c.lineCap = 'round'; c.lineJoin = 'bevel'; c.textAlign = 'right'; c.textBaseline = 'top';
  c.globalCompositeOperation = 'xor';
  c.save();
  c.fillStyle = 'red'; c.strokeStyle = 'red'; c.lineWidth = 9; c.globalAlpha = 1;
  c.lineCap = 'square'; c.lineJoin = 'round'; c.textAlign = 'left'; c.textBaseline = 'bottom';
  c.globalCompositeOperation = 'copy';
  c.translate(10, 10);
  c.restore();
  eq(c.lineWidth, 3, 'lineWidth'); eq(c.globalAlpha, 0.5, 'globalAlpha');
  eq(c.lineCap, 'round', 'lineCap'); eq(c.lineJoin, 'bevel', 'lineJoin');
  eq(c.textAlign, 'right', 'textAlign'); eq(c.textBaseline, 'top', 'textBaseline');
  eq(c.globalCompositeOperation, 'xor', 'globalCompositeOperation');
  c.globalCompositeOperation = 'source-over'; c.globalAlpha = 1;
  c.fillRect(0, 0, 4, 4);
  expectPixel(1, 1, GREEN, 'fill colour and transform restored');
});

test('restore without a save changes nothing', function() {
  c.restore();   // the harness's own save
  c.lineWidth = 4;
  c.restore(); c.restore();
  eq(c.lineWidth, 4, 'lineWidth');
  c.lineWidth = 1;
});

test('the path is not part of the saved state', function() {
  c.fillStyle = '#00ff00';
  c.beginPath(); c.rect(0, 0, 4, 4);
  c.save(); c.rect(8, 0, 4, 4); c.restore();
  c.fill();
  expectPixel(1, 1, GREEN, 'first rectangle');
  expectPixel(9, 1, GREEN, 'rectangle added between save and restore');
});

test('styles read back as assigned', function() {
  c.fillStyle = 'Red'; eq(c.fillStyle, runtimeForm('Red', '#ff0000'), 'fillStyle as assigned');
  var g = c.createLinearGradient(0, 0, 1, 1);
  c.strokeStyle = g; eq(c.strokeStyle, g, 'a gradient reads back as the same object');
  c.fillStyle = 'no colour';
  c.fillRect(0, 0, 2, 2);
  expectPixel(0, 0, RED, 'an unparsable colour keeps the previous one');
});

test('globalAlpha and lineWidth ignore values outside their range', function() {
  c.globalAlpha = 0.25; c.globalAlpha = -1; c.globalAlpha = 2; c.globalAlpha = NaN;
  eq(c.globalAlpha, 0.25, 'globalAlpha');
  c.lineWidth = 2; c.lineWidth = 0; c.lineWidth = -3; c.lineWidth = Infinity;
  eq(c.lineWidth, 2, 'lineWidth');
});

pageTest('assigning the canvas size, the same one too, clears it and resets the state', function() {
  var sizes = [['width', W], ['height', H]];
  for (var i = 0; i < sizes.length; ++i) {
    var what = 'the same ' + sizes[i][0];
    c.fillStyle = '#00ff00'; c.fillRect(0, 0, W, H);
    c.save(); c.translate(10, 10); c.globalAlpha = 0.5; c.lineWidth = 5;
    c.beginPath(); c.rect(0, 0, 4, 4); c.clip();
    canvas[sizes[i][0]] = sizes[i][1];
    expectPixel(30, 30, CLEAR, what + ': the pixels are cleared');
    eq(c.globalAlpha, 1, what + ': globalAlpha');
    eq(c.lineWidth, 1, what + ': lineWidth');
    eq(c.fillStyle, runtimeForm(undefined, '#000000'), what + ': fillStyle');
    c.fillStyle = '#00ff00'; c.fillRect(0, 0, 2, 2);
    expectPixel(0, 0, GREEN, what + ': no transform, no clip, opaque');
    c.clearRect(0, 0, W, H);
  }
});

test('a colour function left open is closed at the end of the text', function() {
  // As headless Chromium reads them: CSS closes a bracket the text leaves
  // open; an argument still missing is refused.
  var rows = [['rgb(0, 255, 0', '#00ff00'], ['rgba(0, 255, 0, 0.5', 'rgba(0, 255, 0, 0.5)'],
              ['hsl(120, 100%, 50%', '#00ff00'], ['rgb(0 255 0', '#00ff00'], ['rgb(0, 255,', '#123456'],
              ['rgb(', '#123456'], ['rgb(0, 255, 0))', '#123456']];
  rows.forEach(function(row) {
    c.clearRect(0, 0, 1, 1); c.fillStyle = '#123456'; c.fillStyle = row[0];
    c.fillRect(0, 0, 1, 1);
    var expected = row[1] === '#123456' ? [0x12, 0x34, 0x56, 255]
                 : row[1] === '#00ff00' ? GREEN : [0, 255, 0, 128];
    expectPixel(0, 0, expected, row[0], 1);
  });
});
