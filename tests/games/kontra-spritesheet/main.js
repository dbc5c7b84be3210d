// A sprite sheet's walk animation on three sprites at different rates, with
// text drawn by kontra.Text, on kontra's game loop. The loop's time step and
// the animations follow the page's clock, so on a fixed clock both runtimes
// reach the same animation frames; the scene freezes after UPDATES updates
// (counted rather than rendered frames: the image may load in a different
// frame in each runtime, and the loop's first frame updates or not depending
// on it) and the page logs "done".
var UPDATES = 30;
var game = kontra.init('game');
// An Image element rather than kontra.loadImage, which resolves the asset's
// address with the URL constructor: see docs/limitations.md.
var image = new Image();
image.onerror = function() { console.error('walker.png did not load'); };
image.onload = function() {
  var sheet = kontra.SpriteSheet({
    image: image,
    frameWidth: 32,
    frameHeight: 32,
    animations: {
      walk: { frames: '0..3', frameRate: 8 },
      fast: { frames: [0, 1, 2, 3], frameRate: 15 },
      idle: { frames: 0 }
    }
  });
  var walkers = [
    kontra.Sprite({ x: 10, y: 40, dx: 2, animations: sheet.animations }),
    kontra.Sprite({ x: 10, y: 100, dx: 3, animations: sheet.animations }),
    kontra.Sprite({ x: 200, y: 160, animations: sheet.animations })
  ];
  walkers[0].playAnimation('walk');
  walkers[1].playAnimation('fast');
  walkers[2].playAnimation('idle');
  var title = kontra.Text({
    text: 'Walkers', font: 'bold 20px DejaVu Sans', color: '#ffffff',
    x: 128, y: 12, anchor: { x: 0.5, y: 0 }, textAlign: 'center'
  });
  var counter = kontra.Text({ text: '', font: '16px DejaVu Sans', color: '#ffe080', x: 10, y: 220 });
  var updates = 0;
  var loop = kontra.GameLoop({
    update: function() {
      updates++;
      walkers.forEach(function(w) { w.update(); });
      counter.text = 'updates ' + updates;
    },
    render: function() {
      game.context.fillStyle = '#203040';
      game.context.fillRect(0, 0, 256, 256);
      title.render();
      walkers.forEach(function(w) { w.render(); });
      counter.render();
      if (updates === UPDATES) {
        loop.stop();
        console.log('done');
      }
    }
  });
  loop.start();
};
image.src = 'walker.png';
