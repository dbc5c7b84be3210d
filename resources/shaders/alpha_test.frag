precision lowp float;

uniform sampler2D texture0;
// Texels whose alpha is at or below this are discarded.
uniform float alphaValue;

varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;

void main() {
  vec4 texel = texture2D(texture0, v_texCoord);
  if (texel.a <= alphaValue) discard;
  gl_FragColor = texel * v_color;
}
