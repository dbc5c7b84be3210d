#include "linux/map/LinuxMapView.h"

#include <glib/gstdio.h>
#include <osm-gps-map.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Exception.h"
#include "tarvo/PixelConversion.h"

namespace tarvo {
namespace gui {

namespace {

const int TILE_SIZE = 256;

std::string makeTileFolder(const std::string& given) {
  if (!given.empty()) {
    if (g_mkdir_with_parents(given.c_str(), 0700) != 0) {
      VREK_THROW(IllegalStateException, "The map's tile folder '" + given + "' cannot be made: " + g_strerror(errno));
    }
    return given;
  }
  GError* error = nullptr;
  gchar* made = g_dir_make_tmp("mirethjs-map-XXXXXX", &error);
  if (!made) {
    const std::string reason = error ? error->message : "unknown";
    if (error) g_error_free(error);
    VREK_THROW(IllegalStateException, "The map's tile folder cannot be made: " + reason);
  }
  std::string folder(made);
  g_free(made);
  return folder;
}

// Removes the folder the view made: its zoom, column and row folders and
// the tiles in them, nothing else.
void removeTileFolder(const std::string& folder, int depth) {
  GDir* directory = g_dir_open(folder.c_str(), 0, nullptr);
  if (directory) {
    while (const gchar* name = g_dir_read_name(directory)) {
      const std::string path = folder + "/" + name;
      if (depth < 2 && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
          !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        removeTileFolder(path, depth + 1);
      } else {
        g_unlink(path.c_str());
      }
    }
    g_dir_close(directory);
  }
  g_rmdir(folder.c_str());
}

// A straight-alpha pixbuf of the image's pixels; null for an empty image.
GdkPixbuf* pixbufOfImage(const Image& image) {
  if (!image.getPixels() || image.getWidth() <= 0 || image.getHeight() <= 0) return nullptr;
  const int width = image.getWidth();
  const int height = image.getHeight();
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (!pixbuf) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guint8* target = gdk_pixbuf_get_pixels(pixbuf);
  const int sourceBytes = image.hasAlphaChannel() ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.getPixels() + static_cast<size_t>(y) * width * sourceBytes;
    guint8* out = target + static_cast<size_t>(y) * stride;
    if (sourceBytes == 4 && image.isPremultiplied()) {
      unpremultiplyRGBA(row, out, static_cast<size_t>(width));
    } else {
      for (int x = 0; x < width; ++x) {
        out[x * 4] = row[x * sourceBytes];
        out[x * 4 + 1] = row[x * sourceBytes + 1];
        out[x * 4 + 2] = row[x * sourceBytes + 2];
        out[x * 4 + 3] = sourceBytes == 4 ? row[x * 4 + 3] : 255;
      }
    }
  }
  return pixbuf;
}

// The red pin of markers without an image: 15 x 24 pixels, its tip at the
// middle of the bottom row.
GdkPixbuf* newPin() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 15, 24);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
  cairo_arc(cr, 7.5, 7.5, 7, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_move_to(cr, 2, 11);
  cairo_line_to(cr, 7.5, 24);
  cairo_line_to(cr, 13, 11);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, 15, 24);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace

LinuxMapView::LinuxMapView(const std::string& tileSource, const std::string& folder)
    : tileFolder(makeTileFolder(folder)), ownsTileFolder(folder.empty()), loader(*this, tileFolder) {
  loader.setSource(tileSource);
  // The widget only draws the tiles in the folder; the view fetches them.
  widget = OSM_GPS_MAP(g_object_new(OSM_TYPE_GPS_MAP, "repo-uri", tileSource.c_str(), "tile-cache",
                                    tileFolder.c_str(), "image-format", "png", "auto-download", FALSE, nullptr));
  g_object_ref_sink(widget);
  changedHandler = g_signal_connect(widget, "changed", G_CALLBACK(&LinuxMapView::onChanged), this);
  sizeHandler = g_signal_connect_after(widget, "size-allocate", G_CALLBACK(&LinuxMapView::onSizeAllocate), this);
  // osm-gps-map redraws from an idle source of its own, which holds neither
  // the widget nor is withdrawn when the widget is destroyed: run on a
  // destroyed widget it draws freed tiles. It goes with the widget here
  // (this handler is never disconnected, so it also serves a widget that
  // outlives the view in the host's window).
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* destroyed, gpointer) {
                     while (g_idle_remove_by_data(destroyed)) {
                     }
                   }),
                   nullptr);
}

LinuxMapView::~LinuxMapView() {
  // Destroying the widget's window removes its handlers already.
  if (g_signal_handler_is_connected(widget, changedHandler)) g_signal_handler_disconnect(widget, changedHandler);
  if (g_signal_handler_is_connected(widget, sizeHandler)) g_signal_handler_disconnect(widget, sizeHandler);
  osm_gps_map_image_remove_all(widget);
  osm_gps_map_track_remove_all(widget);
  for (auto& entry : overlays) g_object_unref(entry.second.second);
  // Removing them asked for a redraw; a widget that goes with this last
  // reference must not be redrawn (see the destroy handler).
  if (G_OBJECT(widget)->ref_count == 1) {
    while (g_idle_remove_by_data(widget)) {
    }
  }
  g_object_unref(widget);
  if (ownsTileFolder) removeTileFolder(tileFolder, 0);
}

GtkWidget* LinuxMapView::getWidget() const { return GTK_WIDGET(widget); }

void LinuxMapView::setTileSource(const std::string& tileSource) {
  loader.setSource(tileSource);
  requestVisibleTiles();
}

void LinuxMapView::setCenter(const Coordinate2D& center, int zoom) {
  // The widget moves the centre and then zooms, telling of each: tiles are
  // asked for once both have changed.
  centred = false;
  osm_gps_map_set_center_and_zoom(widget, static_cast<float>(center.latitude), static_cast<float>(center.longitude),
                                  zoom);
  centred = true;
  requestVisibleTiles();
}

void LinuxMapView::addMarker(const SPMapViewMarker& marker) {
  if (!marker) throw NullPointerException("The given marker cannot be null.");
  if (markers.count(marker.get()) != 0) return;
  GdkPixbuf* pixbuf = marker->getImage() ? pixbufOfImage(*marker->getImage()) : nullptr;
  const bool pin = pixbuf == nullptr;
  if (pin) pixbuf = newPin();
  const Coordinate2D& where = marker->getCoordinate();
  OsmGpsMapImage* image = osm_gps_map_image_add_with_alignment(
      widget, static_cast<float>(where.latitude), static_cast<float>(where.longitude), pixbuf, 0.5f, pin ? 1.0f : 0.5f);
  g_object_unref(pixbuf);
  markers[marker.get()] = std::make_pair(marker, image);
}

void LinuxMapView::removeMarker(const SPMapViewMarker& marker) {
  auto found = markers.find(marker.get());
  if (found == markers.end()) return;
  osm_gps_map_image_remove(widget, found->second.second);
  markers.erase(found);
}

void LinuxMapView::addOverlay(const SPMapViewOverlay& overlay) {
  if (!overlay) throw NullPointerException("The given overlay cannot be null.");
  if (overlays.count(overlay.get()) != 0) return;
  OsmGpsMapTrack* track = osm_gps_map_track_new();
  for (const Coordinate2D& point : overlay->getPoints()) {
    OsmGpsMapPoint* at =
        osm_gps_map_point_new_degrees(static_cast<float>(point.latitude), static_cast<float>(point.longitude));
    osm_gps_map_track_add_point(track, at);
    osm_gps_map_point_free(at);
  }
  GdkRGBA colour;
  PlatformObjectUtils::fromColor4ToGdkRGBA(overlay->getStrokeColor(), &colour);
  osm_gps_map_track_set_color(track, &colour);
  g_object_set(track, "line-width", static_cast<gfloat>(overlay->getLineWidth()), "alpha",
               static_cast<gfloat>(colour.alpha), nullptr);
  osm_gps_map_track_add(widget, track);
  overlays[overlay.get()] = std::make_pair(overlay, track);
}

void LinuxMapView::removeOverlay(const SPMapViewOverlay& overlay) {
  auto found = overlays.find(overlay.get());
  if (found == overlays.end()) return;
  osm_gps_map_track_remove(widget, found->second.second);
  g_object_unref(found->second.second);
  overlays.erase(found);
}

void LinuxMapView::setTouchesEnabled(bool enabled) { gtk_widget_set_sensitive(GTK_WIDGET(widget), enabled); }

void LinuxMapView::tilesWillStartLoading() {
  const SPMapView keep = getSPThis<MapView>();  // a listener may drop the last reference
  notifyMapViewWillStartLoading();
}

void LinuxMapView::tileStored() { osm_gps_map_map_redraw_idle(widget); }

void LinuxMapView::tilesDidEndLoading(const SPError& failure) {
  const SPMapView keep = getSPThis<MapView>();
  if (failure) {
    notifyMapViewDidFailLoading(failure);
  } else {
    notifyMapViewDidFinishLoading();
  }
}

void LinuxMapView::requestVisibleTiles() {
  // Until the host has placed the map it shows the widget's own default.
  if (!centred) return;
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(widget), &allocation);
  if (allocation.width <= 1 || allocation.height <= 1) return;
  gint zoom = 0;
  gint left = 0;
  gint top = 0;
  g_object_get(widget, "zoom", &zoom, "map-x", &left, "map-y", &top, nullptr);
  if (zoom < 0 || zoom > 30) return;
  const int64_t side = int64_t(1) << zoom;
  const int64_t firstColumn = static_cast<int64_t>(std::floor(left / double(TILE_SIZE)));
  const int64_t lastColumn = static_cast<int64_t>(std::floor((left + allocation.width - 1) / double(TILE_SIZE)));
  const int64_t firstRow = std::max<int64_t>(0, static_cast<int64_t>(std::floor(top / double(TILE_SIZE))));
  const int64_t lastRow =
      std::min<int64_t>(side - 1, static_cast<int64_t>(std::floor((top + allocation.height - 1) / double(TILE_SIZE))));
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    for (int64_t column = firstColumn; column <= lastColumn && column - firstColumn < side; ++column) {
      const int64_t wrapped = ((column % side) + side) % side;
      loader.request(map::TileLoader::Tile(zoom, static_cast<int>(wrapped), static_cast<int>(row)));
    }
  }
}

void LinuxMapView::onChanged(OsmGpsMap*, void* self) { static_cast<LinuxMapView*>(self)->requestVisibleTiles(); }

void LinuxMapView::onSizeAllocate(GtkWidget*, void*, void* self) {
  static_cast<LinuxMapView*>(self)->requestVisibleTiles();
}

}  // namespace gui
}  // namespace tarvo
