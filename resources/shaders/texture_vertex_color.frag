precision lowp float;

uniform sampler2D texture0;

varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;

void main() {
  gl_FragColor = v_color * texture2D(texture0, v_texCoord);
}
