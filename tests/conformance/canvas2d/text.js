// Text alignment and baselines, and measureText.

test('measureText gives a width that grows with the text', function() {
  c.font = '20px sans-serif';
  var one = c.measureText('M').width, three = c.measureText('MMM').width;
  eq(typeof one, 'number', 'a number');
  eq(one > 0, true, 'positive');
  near(three, 3 * one, 2, 'three letters');
  eq(c.measureText('').width, 0, 'empty text');
});

test('textAlign places the text around x', function() {
  c.font = '20px sans-serif'; c.fillStyle = '#00ff00'; c.textBaseline = 'middle';
  c.textAlign = 'right'; c.fillText('MM', 32, 10);
  var right = c.getImageData(0, 0, 64, 20).data, left = 0, rightmost = 0;
  for (var x = 0; x < 64; ++x) {
    for (var y = 0; y < 20; ++y) {
      if (right[(y * 64 + x) * 4 + 3] > 128) { if (!left) left = x; rightmost = x; }
    }
  }
  eq(rightmost <= 32, true, 'right-aligned text ends at x, got ' + rightmost);
  c.clearRect(0, 0, W, H);
  c.textAlign = 'left'; c.fillText('MM', 32, 10);
  var lefts = c.getImageData(0, 0, 64, 20).data, first = 64;
  for (var x2 = 0; x2 < 64; ++x2) {
    for (var y2 = 0; y2 < 20; ++y2) if (lefts[(y2 * 64 + x2) * 4 + 3] > 128 && x2 < first) first = x2;
  }
  eq(first >= 32, true, 'left-aligned text starts at x, got ' + first);
});

test('textBaseline places the text around y', function() {
  c.font = '20px sans-serif'; c.fillStyle = '#00ff00';
  c.textBaseline = 'top'; c.fillText('M', 0, 30);
  var top = c.getImageData(0, 0, 20, 64).data, highest = 64;
  for (var y = 0; y < 64; ++y) for (var x = 0; x < 20; ++x) if (top[(y * 20 + x) * 4 + 3] > 128 && y < highest) highest = y;
  eq(highest >= 30, true, 'top baseline: the text hangs below y, got ' + highest);
  c.clearRect(0, 0, W, H);
  c.textBaseline = 'bottom'; c.fillText('M', 0, 30);
  var bottom = c.getImageData(0, 0, 20, 64).data, lowest = 0;
  for (var y2 = 0; y2 < 64; ++y2) for (var x2 = 0; x2 < 20; ++x2) if (bottom[(y2 * 20 + x2) * 4 + 3] > 128) lowest = y2;
  eq(lowest <= 30, true, 'bottom baseline: the text stands above y, got ' + lowest);
});

// The ink box of 'MM' drawn at (32, 32) with the given align and baseline.
function inkOf(text, align, baseline) {
  c.clearRect(0, 0, W, H);
  c.font = '20px sans-serif'; c.fillStyle = '#00ff00';
  c.textAlign = align; c.textBaseline = baseline;
  c.fillText(text, 32, 32);
  return inkBounds(0, 0, W, H);
}

test('textAlign: each alignment against the measured width', function() {
  c.font = '20px sans-serif';
  var width = c.measureText('MM').width;
  var left = inkOf('MM', 'left', 'middle'), right = inkOf('MM', 'right', 'middle');
  var center = inkOf('MM', 'center', 'middle');
  var start = inkOf('MM', 'start', 'middle'), end = inkOf('MM', 'end', 'middle');
  near(left.left, 32, 3, 'left: the ink starts at x');
  near(right.right, 32, 3, 'right: the ink ends at x');
  near(left.left - right.left, width, 1.5, 'left and right are the measured width apart');
  near((center.left + center.right) / 2, 32, 1.5, 'center: the ink is centred on x');
  near(left.left - center.left, width / 2, 1.5, 'center: half the width left of left');
  eq(start.left, left.left, 'start is left in the default direction');
  eq(end.left, right.left, 'end is right in the default direction');
});

test('textAlign start and end follow the direction', function() {
  // The runtime's context has no direction property: text is laid out left
  // to right, and start is always left.
  eq(c.direction, runtimeForm(undefined, 'inherit'), 'the default direction');
  c.direction = 'rtl';
  var start = inkOf('MM', 'start', 'middle'), end = inkOf('MM', 'end', 'middle');
  near(runtimeForm(start.left, start.right), 32, 3, 'start under rtl: the ink starts (runtime) or ends at x');
  near(runtimeForm(end.right, end.left), 32, 3, 'end under rtl: the ink ends (runtime) or starts at x');
});

test('textBaseline: each baseline moves the text by the font\'s metrics', function() {
  var tops = {};
  ['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom'].forEach(function(baseline) {
    tops[baseline] = inkOf('M', 'left', baseline);
  });
  // The runtime places a run from its rendered height and the font size, so
  // the letter may stand a pixel or two off the alphabetic baseline, and the
  // ideographic baseline is the alphabetic one.
  near(tops.alphabetic.bottom, 31, runtimeForm(2, 1), 'alphabetic: the letter stands on y');
  eq(tops.top.top >= 32, true, 'top: the letter hangs below y, its top ' + tops.top.top);
  eq(tops.bottom.bottom < 32 - 2, true, 'bottom: the letter ends above y, with room for descenders, its bottom ' +
                                           tops.bottom.bottom);
  near((tops.middle.top + tops.middle.bottom) / 2, 32, 4, 'middle: the letter around y');
  eq(tops.top.top >= tops.hanging.top, true, 'hanging is not lower than top');
  eq(tops.hanging.top > tops.middle.top, true, 'middle is above hanging');
  eq(tops.middle.top > tops.alphabetic.top, true, 'alphabetic is above middle');
  eq(tops.alphabetic.top > tops.ideographic.top, runtimeForm(false, true), 'ideographic is above alphabetic');
  eq(tops.alphabetic.top === tops.ideographic.top, runtimeForm(true, false), 'ideographic is alphabetic');
  eq(tops.ideographic.top >= tops.bottom.top, true, 'bottom is not lower than ideographic');
  eq(tops.alphabetic.top > tops.bottom.top, true, 'bottom is above alphabetic');
});

test('measureText fields', function() {
  c.font = '20px sans-serif';
  var m = c.measureText('Mg');
  eq(m.width > 0, true, 'a positive width');
  near(m.width, c.measureText('M').width + c.measureText('g').width, 1, 'widths add up');
  // The runtime answers a plain object with width and height, and hands out
  // the same object again for the same font and text.
  eq(typeof m.height, runtimeForm('number', 'undefined'), 'height');
  eq(typeof m.actualBoundingBoxAscent, runtimeForm('undefined', 'number'), 'actualBoundingBoxAscent');
  if (IN_BROWSER) {
    eq(m.actualBoundingBoxAscent > 0 && m.actualBoundingBoxDescent > 0, true, 'ascent and descent of Mg');
  } else {
    eq(m.height > 0 && m.height <= 40, true, 'a height within the line, got ' + m.height);
  }
  eq(c.measureText('Mg') === m, runtimeForm(true, false), 'the same object again');
  c.font = '40px sans-serif';
  near(c.measureText('Mg').width, 2 * m.width, 1, 'twice the size, twice the width');
});
