precision lowp float;

uniform sampler2D texture0;
uniform vec4 color;
uniform highp vec2 coordBounds;

varying highp vec2 v_texCoord;

void main() {
  // One column of copies: nothing shows left or right of it, on either side
  // of 0.
  float inside = step(0.0, v_texCoord.x) * (1.0 - step(coordBounds.x, v_texCoord.x));
  gl_FragColor = texture2D(texture0, vec2(v_texCoord.x, mod(v_texCoord.y, coordBounds.y))) * (color * inside);
}
