precision lowp float;

uniform sampler2D texture0;
uniform vec4 color;
uniform highp vec2 coordBounds;

varying highp vec2 v_texCoord;

void main() {
  // One copy at the origin: outside it, on any side, nothing shows (clamped
  // edge texels would otherwise smear outwards).
  vec2 inside = step(vec2(0.0), v_texCoord) * (vec2(1.0) - step(coordBounds, v_texCoord));
  gl_FragColor = texture2D(texture0, v_texCoord) * (color * (inside.x * inside.y));
}
