attribute vec4 position;

uniform mat4 projection;
// Maps the drawn position into pattern space (pixels of the pattern's frame).
uniform mat4 modelMatrix;
// The frame's size in pixels.
uniform highp vec2 pattern;
// The texture coordinates at the frame's far edges.
uniform highp vec2 coordBounds;

varying highp vec2 v_texCoord;

void main() {
  gl_Position = projection * position;
  v_texCoord = (modelMatrix * position).xy * coordBounds / pattern;
}
