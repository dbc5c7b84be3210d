attribute vec4 position;
// The drawn point in the gradient's own space (the canvas's user space).
attribute highp vec2 texCoord;

uniform mat4 projection;

varying highp vec2 v_point;

void main() {
  gl_Position = projection * position;
  v_point = texCoord;
}
