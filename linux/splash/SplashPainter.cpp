/*
 * Renders the splash in memory with cairo. The background goes down first, then the embedded PNG
 * is decoded from its byte array through a small read callback, and the computed layout decides
 * where it is painted. Drawing is done in points, while limits are checked in pixels. If the
 * picture cannot be decoded or placed, the surface is still returned with the background alone.
 */
#include "linux/splash/SplashPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "linux/splash/SplashColor.h"
#include "linux/splash/SplashLayout.h"

// Declared outside the namespaces, because the array and its size are global symbols defined
// elsewhere.
extern const unsigned char splashImagePNG[];
extern const unsigned int splashImagePNG_size;

namespace tarvo {
namespace splash {

namespace {

// The largest side of a cairo image surface.
const double kLargestSide = 32767;

// cairo holds device coordinates as 24.8 fixed-point numbers: a picture
// reaching beyond this many pixels from the origin cannot be placed (its
// matrix would put the context in an error state).
const double kLargestCoordinate = 8388607;

// Checks both corners in pixels, since the limit applies after scaling: an edge at 5000000 points
// fails at scale 2. The negated comparison also rejects NaN.
bool isPlaceable(const SplashLayout& layout, double scale) {
  for (double coordinate : {layout.x, layout.y, layout.x + layout.width, layout.y + layout.height}) {
    if (!(std::fabs(coordinate * scale) <= kLargestCoordinate)) return false;
  }
  return true;
}

struct PNGReader {
  const unsigned char* data;
  size_t size;
  size_t offset;
};

// Must deliver exactly length bytes or report an error. Comparing with the bytes left, instead of
// adding to offset, cannot overflow, and keeps offset from passing size.
cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
  PNGReader* reader = static_cast<PNGReader*>(closure);
  if (length > reader->size - reader->offset) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->data + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The reader may live on the stack because cairo finishes reading before it returns. A failed
// decode yields a surface in an error state, so callers check its status.
cairo_surface_t* decodeSplashImage() {
  PNGReader reader = {splashImagePNG, splashImagePNG_size, 0};
  return cairo_image_surface_create_from_png_stream(readPNG, &reader);
}

cairo_surface_t* drawSplash(const SplashSettings& settings, double width, double height, double scale) {
  if (!(width > 0 && height > 0 && scale > 0)) return nullptr;
  // Rounds up so that a fractional size is fully covered: 333 points at scale 1.5 are 499.5 pixels
  // and get 500.
  const double pixelWidth = std::ceil(width * scale);
  const double pixelHeight = std::ceil(height * scale);
  // Has to precede the casts below, as converting a double beyond the range of int is undefined.
  if (!(pixelWidth <= kLargestSide && pixelHeight <= kLargestSide)) return nullptr;

  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixelWidth),
                                                       static_cast<int>(pixelHeight));
  // cairo reports failure through an error surface, not null.
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(target);
    return nullptr;
  }
  cairo_surface_set_device_scale(target, scale, scale);

  cairo_t* cr = cairo_create(target);
  const SplashColor color = colorFromHTMLColor(settings.backgroundColor);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);

  cairo_surface_t* image = decodeSplashImage();
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const int imageWidth = cairo_image_surface_get_width(image);
    const int imageHeight = cairo_image_surface_get_height(image);
    const SplashLayout layout =
        SplashLayout::compute(imageWidth, imageHeight, width, height, settings.scaleMode, settings.padding);
    if (layout.width > 0 && layout.height > 0 && isPlaceable(layout, scale)) {
      cairo_save(cr);
      // The path is fixed in device space when it is added, so the translate and scale that follow
      // move the picture but not this rectangle.
      cairo_rectangle(cr, layout.x, layout.y, layout.width, layout.height);
      cairo_translate(cr, layout.x, layout.y);
      // Maps picture pixels to points: a picture 200 pixels wide laid out at 400 points is scaled
      // by 2.
      cairo_scale(cr, layout.width / imageWidth, layout.height / imageHeight);
      cairo_set_source_surface(cr, image, 0, 0);
      // Padded, so that a magnified picture keeps sharp edges instead of
      // fading into the background.
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  }
  cairo_surface_destroy(image);
  cairo_destroy(cr);
  // Completes pending drawing, so that the caller may read the pixels directly.
  cairo_surface_flush(target);
  return target;
}

}  // namespace splash
}  // namespace tarvo
