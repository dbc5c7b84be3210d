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
