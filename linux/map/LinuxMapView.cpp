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

void addPoints(OsmGpsMapTrack* track, const std::vector<Coordinate2D>& points) {
  for (const Coordinate2D& point : points) {
    OsmGpsMapPoint* at =
        osm_gps_map_point_new_degrees(static_cast<float>(point.latitude), static_cast<float>(point.longitude));
    osm_gps_map_track_add_point(track, at);
    osm_gps_map_point_free(at);
  }
}

void setStroke(OsmGpsMapTrack* track, GdkRGBA colour, float width) {
  osm_gps_map_track_set_color(track, &colour);
  g_object_set(track, "line-width", static_cast<gfloat>(width), "alpha", static_cast<gfloat>(colour.alpha), nullptr);
}

// Where the coordinate is in the widget; false when the widget has no size
// yet.
bool screenPointOf(OsmGpsMap* widget, const Coordinate2D& coordinate, int& x, int& y) {
  if (gtk_widget_get_allocated_width(GTK_WIDGET(widget)) <= 1) return false;
  OsmGpsMapPoint* point =
      osm_gps_map_point_new_degrees(static_cast<float>(coordinate.latitude), static_cast<float>(coordinate.longitude));
  osm_gps_map_convert_geographic_to_screen(widget, point, &x, &y);
  osm_gps_map_point_free(point);
  return true;
}

const char* const CALLOUT_MARKER_KEY = "mirethjs-map-marker";

MapViewMarker* calloutOf(GtkWidget* callout) {
  return static_cast<MapViewMarker*>(g_object_get_data(G_OBJECT(callout), CALLOUT_MARKER_KEY));
}

// The callout of a marker: its title (bold) over its subtitle, and the
// detail button beside them when the marker asks for one.
GtkWidget* newCallout(GtkWidget* map, MapViewMarker& marker) {
  GtkWidget* popover = gtk_popover_new(map);
  gtk_popover_set_modal(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_TOP);
  g_object_set_data(G_OBJECT(popover), CALLOUT_MARKER_KEY, &marker);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* title = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped("<b>%s</b>", marker.getTitle().c_str());
  gtk_label_set_markup(GTK_LABEL(title), markup);
  g_free(markup);
  gtk_widget_set_name(title, "title");
  gtk_widget_set_halign(title, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(texts), title, FALSE, FALSE, 0);
  if (!marker.getSubtitle().empty()) {
    GtkWidget* subtitle = gtk_label_new(marker.getSubtitle().c_str());
    gtk_widget_set_name(subtitle, "subtitle");
    gtk_widget_set_halign(subtitle, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(texts), subtitle, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);
  if (marker.hasDetailButton()) {
    GtkWidget* detail = gtk_button_new_from_icon_name("dialog-information-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_name(detail, "detail");
    gtk_widget_set_valign(detail, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row), detail, FALSE, FALSE, 0);
  }
  gtk_container_set_border_width(GTK_CONTAINER(row), 6);
  gtk_container_add(GTK_CONTAINER(popover), row);
  gtk_widget_show_all(row);
  return popover;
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
  // Clicks select markers; the widget then handles them as before (a drag
  // moves the map).
  pressHandler = g_signal_connect(widget, "button-press-event", G_CALLBACK(&LinuxMapView::onButtonPress), this);
  releaseHandler = g_signal_connect(widget, "button-release-event", G_CALLBACK(&LinuxMapView::onButtonRelease), this);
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
  if (g_signal_handler_is_connected(widget, pressHandler)) g_signal_handler_disconnect(widget, pressHandler);
  if (g_signal_handler_is_connected(widget, releaseHandler)) g_signal_handler_disconnect(widget, releaseHandler);
  closeCallout();
  osm_gps_map_image_remove_all(widget);
  for (auto& entry : overlays) removeShapes(entry.second);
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
  const float yAlign = pin ? 1.0f : 0.5f;
  OsmGpsMapImage* image = osm_gps_map_image_add_with_alignment(
      widget, static_cast<float>(where.latitude), static_cast<float>(where.longitude), pixbuf, 0.5f, yAlign);
  markers[marker.get()] =
      Marker{marker, image, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), yAlign};
  markerOrder.push_back(marker.get());
  g_object_unref(pixbuf);
}

void LinuxMapView::removeMarker(const SPMapViewMarker& marker) {
  auto found = markers.find(marker.get());
  if (found == markers.end()) return;
  if (selected == marker.get()) selectMarker(SPMapViewMarker());
  osm_gps_map_image_remove(widget, found->second.image);
  markerOrder.erase(std::find(markerOrder.begin(), markerOrder.end(), marker.get()));
  markers.erase(found);
}

void LinuxMapView::addOverlay(const SPMapViewOverlay& overlay) {
  if (!overlay) throw NullPointerException("The given overlay cannot be null.");
  if (overlays.count(overlay.get()) != 0) return;
  const std::vector<Coordinate2D>& points = overlay->getPoints();
  GdkRGBA stroke;
  PlatformObjectUtils::fromColor4ToGdkRGBA(overlay->getStrokeColor(), &stroke);
  Overlay shown{overlay, nullptr, nullptr, nullptr};
  // Fewer than three points enclose nothing.
  if (overlay->getFillColor().a == 0 || points.size() < 3) {
    shown.line = osm_gps_map_track_new();
    addPoints(shown.line, points);
    setStroke(shown.line, stroke, overlay->getLineWidth());
    osm_gps_map_track_add(widget, shown.line);
  } else {
    // The widget draws lines before shapes, so a filled overlay is two
    // shapes: the fill without an outline, then the line over it. The
    // widget closes a shape's outline, so the line's shape runs along the
    // points and back (its closing edge has no length); a stroke covers
    // each pixel once however often its path passes there.
    shown.fill = osm_gps_map_polygon_new();
    // A shape's own track: one set in its place would not be freed.
    OsmGpsMapTrack* area = osm_gps_map_polygon_get_track(shown.fill);
    addPoints(area, points);
    GdkRGBA fill;
    PlatformObjectUtils::fromColor4ToGdkRGBA(overlay->getFillColor(), &fill);
    setStroke(area, fill, 0.0f);
    g_object_set(shown.fill, "shaded", TRUE, "shade-alpha", static_cast<gfloat>(fill.alpha), "editable", FALSE,
                 nullptr);
    osm_gps_map_polygon_add(widget, shown.fill);
    shown.outline = osm_gps_map_polygon_new();
    OsmGpsMapTrack* outline = osm_gps_map_polygon_get_track(shown.outline);
    std::vector<Coordinate2D> thereAndBack(points);
    thereAndBack.insert(thereAndBack.end(), points.rbegin() + 1, points.rend());
    addPoints(outline, thereAndBack);
    setStroke(outline, stroke, overlay->getLineWidth());
    g_object_set(shown.outline, "shaded", FALSE, "editable", FALSE, nullptr);
    osm_gps_map_polygon_add(widget, shown.outline);
  }
  overlays[overlay.get()] = shown;
}

void LinuxMapView::removeOverlay(const SPMapViewOverlay& overlay) {
  auto found = overlays.find(overlay.get());
  if (found == overlays.end()) return;
  removeShapes(found->second);
  overlays.erase(found);
}

void LinuxMapView::removeShapes(const Overlay& shown) {
  if (shown.line) {
    osm_gps_map_track_remove(widget, shown.line);
    g_object_unref(shown.line);
  }
  for (OsmGpsMapPolygon* shape : {shown.fill, shown.outline}) {
    if (!shape) continue;
    osm_gps_map_polygon_remove(widget, shape);
    g_object_unref(shape);
  }
}

void LinuxMapView::selectMarker(const SPMapViewMarker& marker) {
  selected = marker && markers.count(marker.get()) != 0 ? marker.get() : nullptr;
  updateCallout();
}

SPMapViewMarker LinuxMapView::getSelectedMarker() const {
  return selected ? markers.at(selected).marker : SPMapViewMarker();
}

MapViewMarker* LinuxMapView::markerAt(double x, double y) const {
  for (auto it = markerOrder.rbegin(); it != markerOrder.rend(); ++it) {
    const Marker& shown = markers.at(*it);
    int centreX = 0;
    int anchorY = 0;
    if (!screenPointOf(widget, shown.marker->getCoordinate(), centreX, anchorY)) continue;
    const double left = centreX - shown.width * 0.5;
    const double top = anchorY - shown.height * shown.yAlign;
    if (x >= left && x < left + shown.width && y >= top && y < top + shown.height) return *it;
  }
  return nullptr;
}

void LinuxMapView::updateCallout() {
  if (!selected || !selected->canShowCallout()) {
    closeCallout();
    return;
  }
  const Marker& shown = markers.at(selected);
  int centreX = 0;
  int anchorY = 0;
  if (!screenPointOf(widget, selected->getCoordinate(), centreX, anchorY)) {
    closeCallout();
    return;
  }
  if (!callout || calloutOf(callout) != selected) {
    closeCallout();
    callout = newCallout(GTK_WIDGET(widget), *selected);
    // The popover goes with the widget's window if that goes first.
    g_signal_connect(callout, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<LinuxMapView*>(self)->callout = nullptr;
                     }),
                     this);
  }
  // The callout points at the top of the marker's image.
  const GdkRectangle top = {centreX - shown.width / 2, static_cast<int>(anchorY - shown.height * shown.yAlign),
                            shown.width, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(callout), &top);
  gtk_widget_show(callout);
}

void LinuxMapView::closeCallout() {
  if (callout) gtk_widget_destroy(callout);  // its destroy handler forgets it
}

int LinuxMapView::onButtonPress(GtkWidget*, GdkEventButton* event, void* self) {
  LinuxMapView* view = static_cast<LinuxMapView*>(self);
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
    view->pressed = true;
    view->pressX = event->x;
    view->pressY = event->y;
  }
  return FALSE;  // the widget goes on (a drag starts there)
}

int LinuxMapView::onButtonRelease(GtkWidget*, GdkEventButton* event, void* self) {
  LinuxMapView* view = static_cast<LinuxMapView*>(self);
  if (event->button != 1 || !view->pressed) return FALSE;
  view->pressed = false;
  // A press and release further apart than this moved the map.
  const double CLICK_SLOP = 4.0;
  if (std::fabs(event->x - view->pressX) > CLICK_SLOP || std::fabs(event->y - view->pressY) > CLICK_SLOP) {
    return FALSE;
  }
  MapViewMarker* hit = view->markerAt(event->x, event->y);
  view->selectMarker(hit ? view->markers.at(hit).marker : SPMapViewMarker());
  return FALSE;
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

void LinuxMapView::onChanged(OsmGpsMap*, void* self) {
  LinuxMapView* view = static_cast<LinuxMapView*>(self);
  view->requestVisibleTiles();
  // The map moved under the selected marker.
  if (view->callout) view->updateCallout();
}

void LinuxMapView::onSizeAllocate(GtkWidget*, void*, void* self) {
  static_cast<LinuxMapView*>(self)->requestVisibleTiles();
}

}  // namespace gui
}  // namespace tarvo
