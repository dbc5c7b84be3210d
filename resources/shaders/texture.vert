attribute vec4 position;
attribute vec2 texCoord;

uniform mat4 projection;

varying vec2 v_texCoord;

void main() {
  gl_Position = projection * position;
  v_texCoord = texCoord;
}
