precision lowp float;

uniform sampler2D texture0;
uniform vec4 color;
uniform highp vec2 coordBounds;
// The frame's size in texels.
uniform highp vec2 pattern;
// 1.0 where the texture filters linearly, 0.0 where it takes the nearest
// texel.
uniform float smoothing;

varying highp vec2 v_texCoord;

void main() {
  // One row of copies: nothing shows above or below it, on either side of 0.
  float inside = step(0.0, v_texCoord.y) * (1.0 - step(coordBounds.y, v_texCoord.y));
  // The four texels around the point, wrapped across (so that copies meet
  // without a seam) and clamped to the frame down, blended here.
  highp vec2 texel = coordBounds / pattern;
  highp vec2 t = v_texCoord / texel - 0.5;
  highp vec2 base = floor(t);
  vec2 f = mix(step(0.5, t - base), t - base, smoothing);
  highp vec2 c0 = (vec2(mod(base.x, pattern.x), clamp(base.y, 0.0, pattern.y - 1.0)) + 0.5) * texel;
  highp vec2 c1 = (vec2(mod(base.x + 1.0, pattern.x), clamp(base.y + 1.0, 0.0, pattern.y - 1.0)) + 0.5) * texel;
  vec4 top = mix(texture2D(texture0, c0), texture2D(texture0, vec2(c1.x, c0.y)), f.x);
  vec4 bottom = mix(texture2D(texture0, vec2(c0.x, c1.y)), texture2D(texture0, c1), f.x);
  gl_FragColor = mix(top, bottom, f.y) * (color * inside);
}
