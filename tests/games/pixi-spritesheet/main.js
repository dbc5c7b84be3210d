// A sprite sheet cut with Spritesheet, played as AnimatedSprites at two
// speeds, with a Text (drawn on a 2D canvas and uploaded) that counts the
// frames. The sprites are stepped by hand (autoUpdate off, update(1) per
// frame), so both runtimes show the same animation frame after the same
// number of frames.
//
// The sheet is loaded by an Image element handed to BaseTexture.from. Not
// Assets.load: Assets first probes the video formats with
// document.createElement('video'), which is null in this runtime (it has no
// video element). Nor BaseTexture.from with the file's name: Pixi then tells
// the image's cross-origin mode with the global URL class, which this
// runtime has not.
//
// In this runtime a WebGL canvas draws onto the screen itself (its drawing
// buffer is the whole screen and the GL viewport's origin is the screen's
// bottom left), so the 256x256 scene covers the same pixels as in the
// browser's 256x256 window when the host's screen is 256x256 too.
PIXI.settings.PREFER_ENV = PIXI.ENV.WEBGL;
var app = new PIXI.Application({ width: 256, height: 256, backgroundColor: 0x102030, autoStart: false, antialias: false });
document.body.appendChild(app.view);

var atlas = {
  frames: {
    'walk0.png': { frame: { x: 0, y: 0, w: 32, h: 32 }, sourceSize: { w: 32, h: 32 }, spriteSourceSize: { x: 0, y: 0, w: 32, h: 32 } },
    'walk1.png': { frame: { x: 32, y: 0, w: 32, h: 32 }, sourceSize: { w: 32, h: 32 }, spriteSourceSize: { x: 0, y: 0, w: 32, h: 32 } },
    'walk2.png': { frame: { x: 64, y: 0, w: 32, h: 32 }, sourceSize: { w: 32, h: 32 }, spriteSourceSize: { x: 0, y: 0, w: 32, h: 32 } },
    'walk3.png': { frame: { x: 96, y: 0, w: 32, h: 32 }, sourceSize: { w: 32, h: 32 }, spriteSourceSize: { x: 0, y: 0, w: 32, h: 32 } }
  },
  animations: { walk: ['walk0.png', 'walk1.png', 'walk2.png', 'walk3.png'] },
  meta: { image: 'sheet.png', format: 'RGBA8888', size: { w: 128, h: 32 }, scale: '1' }
};

var FRAMES = 45;
var frame = 0;
var sprites = [];
var label;

function step() {
  frame++;
  for (var i = 0; i < sprites.length; ++i) sprites[i].update(1);
  sprites[0].x = 16 + frame * 2;
  label.text = 'Frame ' + frame;
  app.renderer.render(app.stage);
  if (frame < FRAMES) requestAnimationFrame(step);
  else console.log('done');
}

function start(texture) {
  var sheet = new PIXI.Spritesheet(texture, atlas);
  sheet.parse().then(function () {
    var speeds = [0.25, 0.1];
    for (var i = 0; i < speeds.length; ++i) {
      var sprite = new PIXI.AnimatedSprite(sheet.animations.walk, false);
      sprite.animationSpeed = speeds[i];
      sprite.x = 16;
      sprite.y = 40 + i * 64;
      sprite.scale.set(i + 1);
      sprite.play();
      app.stage.addChild(sprite);
      sprites.push(sprite);
    }
    var still = new PIXI.Sprite(sheet.textures['walk2.png']);
    still.x = 200; still.y = 200;
    app.stage.addChild(still);
    label = new PIXI.Text('Frame 0', { fontFamily: 'DejaVu Sans', fontSize: 20, fill: 0xffffff });
    label.x = 16; label.y = 8;
    app.stage.addChild(label);
    requestAnimationFrame(step);
  }).catch(function (e) { console.error('parse failed: ' + e); });
}

var image = new Image();
image.onload = function () { start(PIXI.BaseTexture.from(image)); };
image.onerror = function () { console.error('sheet.png did not load'); };
image.src = 'sheet.png';
