precision lowp float;

uniform sampler2D texture0;
uniform vec4 color;
uniform highp vec2 coordBounds;

varying highp vec2 v_texCoord;

void main() {
  gl_FragColor = texture2D(texture0, mod(v_texCoord, coordBounds)) * color;
}
