precision highp float;

// The most stops a ramp holds (BatchRenderer::GRADIENT_MAX_STOPS).
#define MAX_STOPS 16

// The global alpha on every channel.
uniform vec4 color;
// The start point, then for a linear gradient its direction divided by its
// squared length (t is the projection on it), for a radial one the vector
// from the start centre to the end centre.
uniform vec4 gradientPoints;
// Radial only: the start radius, the radii's difference, and the quadratic
// term |centres' vector|^2 - difference^2 (0 when one circle touches the
// other from inside). The last component is 1 for a radial gradient.
uniform vec4 gradientShape;
uniform int stopCount;
// Sorted offsets from 0 to 1 and their colours, straight.
uniform float stopOffsets[MAX_STOPS];
uniform vec4 stopColors[MAX_STOPS];

varying highp vec2 v_point;

// The colour at t: between the last stop at or before t and the first after
// it, so stops at one offset make a hard step to the last of them.
vec4 ramp(float t) {
  vec4 result = stopColors[0];
  for (int i = 1; i < MAX_STOPS; ++i) {
    if (i >= stopCount) break;
    float from = stopOffsets[i - 1];
    float to = stopOffsets[i];
    if (t >= to) {
      result = stopColors[i];
    } else if (t >= from) {
      result = mix(stopColors[i - 1], stopColors[i], (t - from) / (to - from));
    }
  }
  return result;
}

// The largest w whose circle (centre start + w * centres' vector, radius
// start radius + w * difference, not negative) passes through the point;
// false where no circle does (outside a cone).
bool radialPosition(vec2 p, out float w) {
  vec2 cd = gradientPoints.zw;
  float r0 = gradientShape.x;
  float dr = gradientShape.y;
  float a = gradientShape.z;
  float b = dot(p, cd) + r0 * dr;
  float c = dot(p, p) - r0 * r0;
  w = 0.0;
  if (a == 0.0) {
    if (b == 0.0) return false;
    w = c / (2.0 * b);
    return r0 + w * dr >= 0.0;
  }
  float discriminant = b * b - a * c;
  if (discriminant < 0.0) return false;
  float root = sqrt(discriminant);
  float high = max((b + root) / a, (b - root) / a);
  float low = min((b + root) / a, (b - root) / a);
  if (r0 + high * dr >= 0.0) {
    w = high;
    return true;
  }
  w = low;
  return r0 + low * dr >= 0.0;
}

void main() {
  vec2 p = v_point - gradientPoints.xy;
  float t;
  if (gradientShape.w > 0.5) {
    if (!radialPosition(p, t)) {
      gl_FragColor = vec4(0.0);
      return;
    }
  } else {
    t = dot(p, gradientPoints.zw);
  }
  vec4 straight = ramp(t);
  gl_FragColor = vec4(straight.rgb * straight.a, straight.a) * color;
}
