// A tiled ground (TilingSprite of a 32x32 tile, scrolled a step a frame),
// Graphics shapes (a panel, a path, a circle moved along an eased tween) and
// sprites of a texture rendered from a Graphics into a render texture. The
// tween is counted in frames, so both runtimes draw the same scene after the
// same number of frames.
//
// The tile is loaded by an Image element handed to Texture.from: with the
// file's name Pixi would tell the image's cross-origin mode with the global
// URL class, which this runtime has not.
//
// In this runtime a WebGL canvas draws onto the screen itself (its drawing
// buffer is the whole screen and the GL viewport's origin is the screen's
// bottom left), so the 256x256 scene covers the same pixels as in the
// browser's 256x256 window when the host's screen is 256x256 too.
PIXI.settings.PREFER_ENV = PIXI.ENV.WEBGL;
var app = new PIXI.Application({ width: 256, height: 256, backgroundColor: 0x000000, autoStart: false, antialias: false });
document.body.appendChild(app.view);

var FRAMES = 40;
var frame = 0;
var ground, ball;

function easeInOutQuad(t) { return t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2; }

function step() {
  frame++;
  ground.tilePosition.x = -frame * 2;
  ground.tilePosition.y = frame;
  var t = easeInOutQuad(Math.min(frame / FRAMES, 1));
  ball.x = 40 + t * 176;
  ball.y = 200 - t * 120;
  app.renderer.render(app.stage);
  if (frame < FRAMES) requestAnimationFrame(step);
  else console.log('done');
}

function start(tile) {
  ground = new PIXI.TilingSprite(tile, 256, 256);
  app.stage.addChild(ground);

  var panel = new PIXI.Graphics();
  panel.beginFill(0x202840, 0.75);
  panel.lineStyle(2, 0xffffff, 1);
  panel.drawRect(12, 12, 120, 56);
  panel.endFill();
  panel.lineStyle(4, 0xff4060, 1);
  panel.moveTo(24, 56).lineTo(56, 24).lineTo(88, 56).lineTo(120, 24);
  app.stage.addChild(panel);

  var star = new PIXI.Graphics();
  star.beginFill(0xffd040);
  star.drawPolygon([16, 0, 20, 12, 32, 12, 22, 20, 26, 32, 16, 24, 6, 32, 10, 20, 0, 12, 12, 12]);
  star.endFill();
  var starTexture = app.renderer.generateTexture(star);
  for (var i = 0; i < 4; ++i) {
    var s = new PIXI.Sprite(starTexture);
    s.x = 144 + (i % 2) * 48;
    s.y = 16 + Math.floor(i / 2) * 40;
    s.alpha = 1 - i * 0.2;
    app.stage.addChild(s);
  }

  ball = new PIXI.Graphics();
  ball.beginFill(0x40c0ff);
  ball.drawCircle(0, 0, 14);
  ball.endFill();
  app.stage.addChild(ball);
  requestAnimationFrame(step);
}

var image = new Image();
image.onload = function () { start(PIXI.Texture.from(image)); };
image.onerror = function () { console.error('tile.png did not load'); };
image.src = 'tile.png';
