// Every frame the page loads an image whose source it never used before, as
// games do with generated pictures and cache-busting addresses: on even
// frames a new data: URL (a tiny canvas with the frame number drawn into
// it), on odd frames the sprite under a new query string. (The runtime
// starts one image load a frame, so one image a frame keeps up.) Each
// image is drawn once loaded and dropped, so memory must level off once the
// collector has caught up.
// Every 1000 frames it prints "frame N"; run-churn.sh adds the process's
// RSS to it.
var ctx = document.getElementById('screen').getContext('2d');
var tiny = document.createElement('canvas');
tiny.width = 8;
tiny.height = 8;
var tinyContext = tiny.getContext('2d');
var frame = 0, loaded = 0, failed = 0;

function load(src) {
  var img = new Image();
  img.onload = function () { ctx.drawImage(img, frame % 256, 0); loaded++; };
  img.onerror = function () { failed++; };
  img.src = src;
}

function step() {
  if (frame % 2 === 0) {
    tinyContext.fillStyle = 'rgb(' + (frame & 255) + ',' + ((frame >> 8) & 255) + ',' + ((frame >> 16) & 255) + ')';
    tinyContext.fillRect(0, 0, 8, 8);
    load(tiny.toDataURL());
  } else {
    load('sprite.png?' + frame);
  }
  ++frame;
  if (frame % 1000 === 0) console.log('frame ' + frame + ' loaded ' + loaded + ' failed ' + failed);
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
