// A small scene drawn every frame: a gradient sky, sprites made on an
// offscreen canvas, paths, text and a rotating shape. The last frame is
// what `mirethjs run examples/demo --screenshot <file.png>` saves.
var screen = document.getElementById('screen');
var ctx = screen.getContext('2d');

// The sprite: drawn once on an offscreen canvas, then drawn many times.
var sprite = document.createElement('canvas');
sprite.width = 32;
sprite.height = 32;
var s = sprite.getContext('2d');
var glow = s.createRadialGradient(16, 16, 2, 16, 16, 16);
glow.addColorStop(0, '#fff8c0');
glow.addColorStop(0.5, '#ffb000');
glow.addColorStop(1, 'rgba(255, 80, 0, 0)');
s.fillStyle = glow;
s.fillRect(0, 0, 32, 32);

var frame = 0;
function draw() {
  frame++;
  var sky = ctx.createLinearGradient(0, 0, 0, 600);
  sky.addColorStop(0, '#0b1d3a');
  sky.addColorStop(1, '#3a6ea5');
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, 800, 600);

  // Hills as filled paths with curves.
  ctx.fillStyle = '#1f4d2b';
  ctx.beginPath();
  ctx.moveTo(0, 480);
  ctx.bezierCurveTo(200, 380, 400, 560, 800, 440);
  ctx.lineTo(800, 600);
  ctx.lineTo(0, 600);
  ctx.closePath();
  ctx.fill();

  // A ring of sprites.
  for (var i = 0; i < 24; i++) {
    var a = i / 24 * Math.PI * 2 + frame * 0.02;
    ctx.drawImage(sprite, 400 + Math.cos(a) * 180 - 16, 260 + Math.sin(a) * 120 - 16);
  }

  // A rotating star, stroked.
  ctx.save();
  ctx.translate(400, 260);
  ctx.rotate(frame * 0.03);
  ctx.beginPath();
  for (var p = 0; p < 10; p++) {
    var r = p % 2 ? 30 : 70;
    var b = p / 10 * Math.PI * 2;
    ctx.lineTo(Math.cos(b) * r, Math.sin(b) * r);
  }
  ctx.closePath();
  ctx.fillStyle = 'rgba(255, 255, 255, 0.85)';
  ctx.fill();
  ctx.lineWidth = 4;
  ctx.strokeStyle = '#ff4060';
  ctx.stroke();
  ctx.restore();

  ctx.font = 'bold 36px sans-serif';
  ctx.fillStyle = '#ffffff';
  ctx.fillText('MirethJS', 30, 60);
  ctx.font = '18px sans-serif';
  ctx.fillText('frame ' + frame, 30, 90);

  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
console.log('demo page loaded');
