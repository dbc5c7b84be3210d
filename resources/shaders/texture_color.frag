// Full precision where the fragment stage offers it: Mesa's software
// rasteriser computes lowp and mediump arithmetic in half floats and pays a
// conversion each way per fragment; highp avoids both and rounds the 8-bit
// texels and colours no worse.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
precision highp sampler2D;
#else
precision mediump float;
#endif

uniform sampler2D texture0;
uniform vec4 color;

varying vec2 v_texCoord;

void main() {
  gl_FragColor = texture2D(texture0, v_texCoord) * color;
}
