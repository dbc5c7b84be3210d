// Every frame the page makes and drops what games make and drop: an image
// whose load handler draws the image itself, a request whose handler reads
// the request itself, and elements with children and markup. Nothing is kept,
// so memory must level off once the collector has caught up. Every 1000
// frames it prints "frame N"; run-churn.sh adds the process's RSS to it.
var ctx = document.getElementById('screen').getContext('2d');
var frame = 0, drawn = 0, parsed = 0;

function churn() {
  var img = new Image();
  img.onload = function () { ctx.drawImage(img, frame % 256, 0); drawn++; };
  img.addEventListener('error', function () { img.failed = true; });
  img.src = 'sprite.png';

  var request = new XMLHttpRequest();
  request.onload = function () { parsed += JSON.parse(request.responseText).tiles.length; };
  request.open('GET', 'level.json');
  request.send();

  var list = document.createElement('div');
  for (var i = 0; i < 20; ++i) {
    var item = document.createElement('span');
    item.onclick = function () { return item; };
    item.textContent = 'item ' + i + ' of frame ' + frame;
    list.appendChild(item);
  }
  var markup = document.createElement('div');
  markup.innerHTML = '<p>frame <b>' + frame + '</b></p><ul><li>a</li><li>b</li><li>c</li></ul>';
  document.body.appendChild(list);
  document.body.removeChild(list);
}

function step() {
  churn();
  ++frame;
  if (frame % 1000 === 0) console.log('frame ' + frame + ' drawn ' + drawn + ' parsed ' + parsed);
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
