attribute vec4 position;
attribute lowp vec4 color;

uniform mat4 projection;

varying lowp vec4 v_color;

void main() {
  gl_Position = projection * position;
  v_color = color;
}
