// A small game scene in the accelerated runtime: balls bouncing under the
// greeting that the native Greeter plug-in sends once the device is ready.
var canvas = document.getElementById("game");
var g = canvas.getContext("2d");
var greeting = "waiting for the device...";
var balls = [];
for (var i = 0; i < 12; ++i) {
  balls.push({ x: 40 + i * 34, y: 80 + (i % 4) * 40, dx: 1.5 + (i % 3), dy: 1 + (i % 2),
               colour: "hsl(" + (i * 30) + ", 80%, 55%)" });
}

function frame() {
  g.fillStyle = "#1c2023";
  g.fillRect(0, 0, canvas.width, canvas.height);
  for (var i = 0; i < balls.length; ++i) {
    var ball = balls[i];
    ball.x += ball.dx;
    ball.y += ball.dy;
    if (ball.x < 10 || ball.x > canvas.width - 10) ball.dx = -ball.dx;
    if (ball.y < 60 || ball.y > canvas.height - 10) ball.dy = -ball.dy;
    g.fillStyle = ball.colour;
    g.beginPath();
    g.arc(ball.x, ball.y, 10, 0, Math.PI * 2);
    g.fill();
  }
  g.fillStyle = "#ffffff";
  g.font = "20px sans-serif";
  g.fillText(greeting, 16, 34);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);

document.addEventListener("deviceready", function () {
  mirethContainer.exec(function (answer) {
    greeting = answer;
    // Tells the native side what the page now shows.
    mirethContainer.exec(null, null, "Greeter", "shown", [answer]);
  }, function (error) {
    greeting = "no greeting: " + error;
  }, "Greeter", "greet", ["player"]);
}, false);
