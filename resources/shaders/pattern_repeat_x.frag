precision lowp float;

uniform sampler2D texture0;
uniform vec4 color;
uniform highp vec2 coordBounds;

varying highp vec2 v_texCoord;

void main() {
  // One row of copies: nothing shows above or below it, on either side of 0.
  float inside = step(0.0, v_texCoord.y) * (1.0 - step(coordBounds.y, v_texCoord.y));
  gl_FragColor = texture2D(texture0, vec2(mod(v_texCoord.x, coordBounds.x), v_texCoord.y)) * (color * inside);
}
