#include "tarvo/graphics/GradientTextureCache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "tarvo/Log.h"
#include "tarvo/graphics/GradientTextureStore.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/gles2/Device.h"

namespace tarvo {
namespace graphics {

namespace {

typedef Gradient::ColorStop ColorStop;
// The current graphics device's gradient textures; null when no device
// lives.
GradientTextureStore* currentStore() {
  gles2::Device* device = gles2::Device::getCurrent();
  return device != nullptr ? &device->getGradientCache() : nullptr;
}

// -1, 0 or 1; every NaN after the numbers and equal to any other NaN.
int compareFloats(float a, float b) {
  const bool aNaN = std::isnan(a);
  const bool bNaN = std::isnan(b);
  if (aNaN || bNaN) return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compareColors(const Color4<float>& a, const Color4<float>& b) {
  int order = compareFloats(a.r, b.r);
  if (order == 0) order = compareFloats(a.g, b.g);
  if (order == 0) order = compareFloats(a.b, b.b);
  if (order == 0) order = compareFloats(a.a, b.a);
  return order;
}

int compareGradients(const Gradient& a, const Gradient& b) {
  if (a.isRadial() != b.isRadial()) return a.isRadial() ? 1 : -1;
  const float first[] = {a.getStartPoint().x, a.getStartPoint().y, a.getEndPoint().x,
                         a.getEndPoint().y,   a.getStartRadius(),   a.getEndRadius()};
  const float second[] = {b.getStartPoint().x, b.getStartPoint().y, b.getEndPoint().x,
                          b.getEndPoint().y,   b.getStartRadius(),   b.getEndRadius()};
  for (size_t i = 0; i < sizeof(first) / sizeof(first[0]); ++i) {
    const int order = compareFloats(first[i], second[i]);
    if (order != 0) return order;
  }
  const std::vector<ColorStop>& aStops = a.getColorStops();
  const std::vector<ColorStop>& bStops = b.getColorStops();
  if (aStops.size() != bStops.size()) return aStops.size() < bStops.size() ? -1 : 1;
  for (size_t i = 0; i < aStops.size(); ++i) {
    int order = compareFloats(aStops[i].offset, bStops[i].offset);
    if (order == 0) order = compareColors(aStops[i].color, bStops[i].color);
    if (order != 0) return order;
  }
  return 0;
}

float clampUnit(float value) {
  if (!(value >= 0.0f)) return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

// The colour at t of normalised stops (sorted, from 0 to 1, at least two):
// between the last stop at or before t and the first after it, so the two
// offsets always differ; the first colour before 0 and the last from 1 on.
Color4<float> colorAt(const std::vector<ColorStop>& stops, double t) {
  const std::vector<ColorStop>::const_iterator after = std::upper_bound(
      stops.begin(), stops.end(), t, [](double value, const ColorStop& stop) { return value < stop.offset; });
  if (after == stops.begin()) return stops.front().color;
  if (after == stops.end()) return stops.back().color;
  const ColorStop& start = *(after - 1);
  const ColorStop& end = *after;
  const double f = (t - start.offset) / (static_cast<double>(end.offset) - start.offset);
  const auto mix = [f](float from, float to) {
    return static_cast<float>(from + (static_cast<double>(to) - from) * f);
  };
  return Color4<float>(mix(start.color.r, end.color.r), mix(start.color.g, end.color.g),
                       mix(start.color.b, end.color.b), mix(start.color.a, end.color.a));
}

// Premultiplied bytes r, g, b, a, truncated.
void pack(const Color4<float>& color, uint8_t* texel) {
  const float a = clampUnit(color.a);
  texel[0] = static_cast<uint8_t>(a * clampUnit(color.r) * 255.0f);
  texel[1] = static_cast<uint8_t>(a * clampUnit(color.g) * 255.0f);
  texel[2] = static_cast<uint8_t>(a * clampUnit(color.b) * 255.0f);
  texel[3] = static_cast<uint8_t>(a * 255.0f);
}

bool isFlat(const Rect& bounds) {
  return !(bounds.width != 0.0f && bounds.height != 0.0f && std::isfinite(bounds.width) &&
           std::isfinite(bounds.height));
}

// The point of the bounds at texel (i, j): its texture coordinate is
// (i / 63, j / 63), so the outer texels lie on the bounds' edges.
void texelPoint(const Rect& bounds, uint32_t i, uint32_t j, double& x, double& y) {
  const double last = GradientTextureCache::TEXTURE_SIZE - 1;
  x = bounds.x + static_cast<double>(bounds.width) * (i / last);
  y = bounds.y + static_cast<double>(bounds.height) * (j / last);
}

// The largest w with a radius r0 + w dr of at least 0 whose circle, centred
// at c0 + w (c1 - c0), passes through the point; false when there is none.
// The point is given relative to c0.
bool radialPosition(double px, double py, double cdx, double cdy, double r0, double dr, double& w) {
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = px * cdx + py * cdy + r0 * dr;
  const double c = px * px + py * py - r0 * r0;
  const auto radiusAt = [r0, dr](double value) { return r0 + value * dr; };
  if (std::fabs(a) <= 1e-12 * (cdx * cdx + cdy * cdy + dr * dr)) {
    // One circle touches the other from inside: a linear equation.
    if (b == 0.0) return false;
    w = c / (2.0 * b);
    return radiusAt(w) >= 0.0;
  }
  const double discriminant = b * b - a * c;
  if (!(discriminant >= 0.0)) return false;
  const double root = std::sqrt(discriminant);
  const double high = std::max((b + root) / a, (b - root) / a);
  const double low = std::min((b + root) / a, (b - root) / a);
  if (radiusAt(high) >= 0.0) {
    w = high;
    return true;
  }
  if (radiusAt(low) >= 0.0) {
    w = low;
    return true;
  }
  return false;
}

}  // namespace

bool GradientTextureCache::Key::operator<(const Key& other) const {
  const int order = compareGradients(gradient, other.gradient);
  if (order != 0) return order < 0;
  const float first[] = {area.x, area.y, area.width, area.height};
  const float second[] = {other.area.x, other.area.y, other.area.width, other.area.height};
  for (size_t i = 0; i < 4; ++i) {
    const int areaOrder = compareFloats(first[i], second[i]);
    if (areaOrder != 0) return areaOrder < 0;
  }
  return false;
}

Rect GradientTextureCache::textureArea(const Gradient& gradient, const Rect& drawn) {
  if (!gradient.isRadial()) return gradient.getBounds();
  const double cdx = static_cast<double>(gradient.getEndPoint().x) - gradient.getStartPoint().x;
  const double cdy = static_cast<double>(gradient.getEndPoint().y) - gradient.getStartPoint().y;
  const double dr = static_cast<double>(gradient.getEndRadius()) - gradient.getStartRadius();
  // The circles nest (one lies inside the other) when the centres are no
  // farther apart than the radii differ; then every point of the plane has
  // a colour and the bounds' edges hold the padded one.
  if (cdx * cdx + cdy * cdy <= dr * dr) return gradient.getBounds();
  return drawn;
}

std::vector<ColorStop> GradientTextureCache::normalizedColorStops(const Gradient& gradient) {
  std::vector<ColorStop> stops = gradient.getColorStops();
  if (stops.empty()) return stops;
  for (ColorStop& stop : stops) stop.offset = clampUnit(stop.offset);
  std::stable_sort(stops.begin(), stops.end(),
                   [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
  if (stops.front().offset != 0.0f) {
    ColorStop first = stops.front();
    first.offset = 0.0f;
    stops.insert(stops.begin(), first);
  }
  if (stops.back().offset != 1.0f) {
    ColorStop last = stops.back();
    last.offset = 1.0f;
    stops.push_back(last);
  }
  return stops;
}

void GradientTextureCache::renderLinearGradient(const Gradient& gradient, uint8_t* rgba) {
  std::memset(rgba, 0, TEXTURE_BYTES);
  const std::vector<ColorStop> stops = normalizedColorStops(gradient);
  const Rect bounds = gradient.getBounds();
  const double sx = gradient.getStartPoint().x;
  const double sy = gradient.getStartPoint().y;
  const double dx = gradient.getEndPoint().x - sx;
  const double dy = gradient.getEndPoint().y - sy;
  const double lengthSquared = dx * dx + dy * dy;
  if (stops.empty() || isFlat(bounds) || !(lengthSquared > 0.0) || !std::isfinite(lengthSquared)) return;
  for (uint32_t j = 0; j < TEXTURE_SIZE; ++j) {
    for (uint32_t i = 0; i < TEXTURE_SIZE; ++i) {
      double x;
      double y;
      texelPoint(bounds, i, j, x, y);
      const double t = (dx * (x - sx) + dy * (y - sy)) / lengthSquared;
      pack(colorAt(stops, t), rgba + (j * TEXTURE_SIZE + i) * 4);
    }
  }
}

void GradientTextureCache::renderRadialGradient(const Gradient& gradient, uint8_t* rgba) {
  renderRadialGradient(gradient, gradient.getBounds(), rgba);
}

void GradientTextureCache::renderRadialGradient(const Gradient& gradient, const Rect& bounds, uint8_t* rgba) {
  std::memset(rgba, 0, TEXTURE_BYTES);
  const std::vector<ColorStop> stops = normalizedColorStops(gradient);
  if (stops.empty() || isFlat(bounds)) return;
  const double sx = gradient.getStartPoint().x;
  const double sy = gradient.getStartPoint().y;
  const double cdx = gradient.getEndPoint().x - sx;
  const double cdy = gradient.getEndPoint().y - sy;
  const double r0 = gradient.getStartRadius();
  const double dr = gradient.getEndRadius() - r0;
  for (uint32_t j = 0; j < TEXTURE_SIZE; ++j) {
    for (uint32_t i = 0; i < TEXTURE_SIZE; ++i) {
      double x;
      double y;
      texelPoint(bounds, i, j, x, y);
      double w;
      if (radialPosition(x - sx, y - sy, cdx, cdy, r0, dr, w)) pack(colorAt(stops, w), rgba + (j * TEXTURE_SIZE + i) * 4);
    }
  }
}

SPTexture2D GradientTextureCache::createGradientTexture(const uint8_t* rgba) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  const bool made = texture->initWithData(rgba, Texture2D::RGBA8888, TEXTURE_SIZE, TEXTURE_SIZE,
                                          Dimension2D(TEXTURE_SIZE, TEXTURE_SIZE));
  // The upload bound the new texture behind the batch renderer's back.
  GraphicsContext::notifyTextureDirty();
  if (!made) {
    VREK_LOG_ERROR("The gradient texture could not be made.");
    return SPTexture2D();
  }
  return texture;
}

SPTexture2D GradientTextureCache::getGradientTexture(const Gradient& gradient) {
  return getGradientTexture(gradient, gradient.getBounds());
}

SPTexture2D GradientTextureCache::getGradientTexture(const Gradient& gradient, const Rect& area) {
  GradientTextureStore* store = currentStore();
  return store != nullptr ? store->getGradientTexture(gradient, area) : SPTexture2D();
}

void GradientTextureCache::clear() {
  GradientTextureStore* store = currentStore();
  if (store != nullptr) store->clear();
}

size_t GradientTextureCache::getSize() {
  const GradientTextureStore* store = currentStore();
  return store != nullptr ? store->getSize() : 0;
}

}  // namespace graphics
}  // namespace tarvo
