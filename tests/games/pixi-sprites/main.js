// Coloured sprites drawn with the WebGL 1 renderer; frames are counted, not
// timed, so both runtimes draw the same scene after the same number of frames.
//
// In this runtime a WebGL canvas draws onto the screen itself (its drawing
// buffer is the whole screen and the GL viewport's origin is the screen's
// bottom left), so the 256x256 scene covers the same pixels as in the
// browser's 256x256 window when the host's screen is 256x256 too.
PIXI.settings.PREFER_ENV = PIXI.ENV.WEBGL;
var app = new PIXI.Application({ width: 256, height: 256, backgroundColor: 0x203040, autoStart: false, antialias: false });
document.body.appendChild(app.view);
var squares = [];
for (var i = 0; i < 4; ++i) {
  var s = new PIXI.Sprite(PIXI.Texture.WHITE);
  s.width = 40; s.height = 40;
  s.tint = [0xff0000, 0x00ff00, 0x0000ff, 0xffff00][i];
  s.x = 20 + i * 56; s.y = 20;
  app.stage.addChild(s);
  squares.push(s);
}
var frame = 0;
function step() {
  frame++;
  for (var i = 0; i < squares.length; ++i) squares[i].y = 20 + Math.min(frame, 30) * 4;
  app.renderer.render(app.stage);
  if (frame < 30) requestAnimationFrame(step);
  else console.log('done');
}
requestAnimationFrame(step);
