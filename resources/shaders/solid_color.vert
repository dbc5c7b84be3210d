attribute vec4 position;

uniform mat4 projection;

void main() {
  gl_Position = projection * position;
}
