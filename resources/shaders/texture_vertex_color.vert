attribute vec4 position;
attribute lowp vec4 color;
attribute vec2 texCoord;

uniform mat4 projection;

varying vec4 v_color;
varying vec2 v_texCoord;

void main() {
  gl_Position = projection * position;
  v_color = color;
  v_texCoord = texCoord;
}
