precision lowp float;

uniform sampler2D texture0;

varying mediump vec2 v_texCoord;

void main() {
  gl_FragColor = texture2D(texture0, v_texCoord);
}
