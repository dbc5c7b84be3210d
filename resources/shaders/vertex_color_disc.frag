// Full precision where the fragment stage offers it: the unit point decides
// which pixels a large disc covers, to a fraction of a pixel.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

varying vec4 v_color;
// The fragment's point in the disc's unit square.
varying vec2 v_texCoord;

void main() {
  if (dot(v_texCoord, v_texCoord) > 1.0) discard;
  gl_FragColor = v_color;
}
