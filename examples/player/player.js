// The application extension, ext.VREK_APP: a text dialog asks the player's
// name, the page greets the player, and the greeting is captured to a PNG
// in the temporary storage. Headless, the host's dialog responder answers
// the dialog (by default it cancels, and the player stays "Player").
var app = ext.VREK_APP;
var ctx = document.getElementById('screen').getContext('2d');
var name = 'Player';

function greet() {
  ctx.fillStyle = '#203040';
  ctx.fillRect(0, 0, 320, 120);
  ctx.fillStyle = '#ffd040';
  ctx.font = '24px sans-serif';
  ctx.fillText('Hello, ' + name + '!', 20, 70);
  // The capture is taken once the greeting has been drawn on the screen.
  requestAnimationFrame(function() {
    app.makeCallAsync('captureScreen', 'player.png', 'TEMPORARY_STORAGE', 1, false, function(path, error) {
      if (error) {
        console.error('The capture failed:', error.message);
      } else {
        console.log('Captured the greeting of ' + name + ' to ' + path.split('/').pop());
      }
    });
  });
}

app.addEventListener('ontextdialogfinish', function(text) {
  if (text) name = text;
  greet();
});
app.addEventListener('ontextdialogcancel', function() {
  greet();
});
app.makeCall('showTextDialog', 'Your name', 'Who is playing?', name, 'text', 'Skip', 'Play');
