// The map view of the Linux platform: the GTK map widget of osm-gps-map,
// whose tiles come from a configurable tile source.
//
// The view fetches the tiles it shows itself (TileLoader) into a tile
// folder from which the widget draws them, so that it can tell its listeners
// when loading starts, ends and fails; the widget downloads nothing of its
// own. Each time the widget shows another part of the map (a new centre,
// zoom or size, or the user dragging it) the missing tiles are fetched.
//
// Markers are images on the map (a red pin when the marker has none). A
// click on a marker selects it (a click elsewhere on the map ends the
// selection); a selected marker that may show a callout shows one: a
// popover pointing at the marker with its title and subtitle, and a detail
// button when the marker asks for one (the portable map view has no
// listener for that button, so pressing it does nothing). Overlays are
// lines of the overlay's stroke colour and line width; an overlay whose
// fill colour is not fully transparent also fills the shape its points
// enclose, under its line.
//
// Nothing is fetched until setCenter has placed the map. The widget is the
// host's to place in a window; the view holds a reference to it. GTK must be initialised. Main thread only. osm-gps-map links
// libsoup 2.4, which cannot share a process with libsoup 3 (WebKitGTK 4.1):
// a program that shows a web view cannot show this map.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/map/TileLoader.h"
#include "tarvo/gui/MapView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _OsmGpsMap OsmGpsMap;
typedef struct _OsmGpsMapImage OsmGpsMapImage;
typedef struct _OsmGpsMapTrack OsmGpsMapTrack;
typedef struct _OsmGpsMapPolygon OsmGpsMapPolygon;
typedef struct _GdkEventButton GdkEventButton;

namespace tarvo {
namespace gui {

class LinuxMapView : public MapView, private map::TileLoader::Owner {
 public:
  // tileSource: an http(s) address with #Z, #X and #Y in place of the zoom,
  // column and row. tileFolder: where tiles are kept; empty for a new
  // folder under the temporary folder that is removed with the view.
  // IllegalStateException when the tile folder cannot be made.
  explicit LinuxMapView(const std::string& tileSource, const std::string& tileFolder = std::string());
  ~LinuxMapView() override;

  LinuxMapView(const LinuxMapView&) = delete;
  LinuxMapView& operator=(const LinuxMapView&) = delete;

  GtkWidget* getWidget() const;

  // Fetches from another source from now on (tiles already kept stay).
  void setTileSource(const std::string& tileSource);
  bool isLoading() const { return loader.isLoading(); }

  void setCenter(const Coordinate2D& center, int zoom) override;
  void addMarker(const SPMapViewMarker& marker) override;
  void removeMarker(const SPMapViewMarker& marker) override;
  void addOverlay(const SPMapViewOverlay& overlay) override;
  void removeOverlay(const SPMapViewOverlay& overlay) override;
  void setTouchesEnabled(bool enabled) override;

  // Selects a marker shown on the map, as a click on it does (null, or a
  // marker not shown, ends the selection).
  void selectMarker(const SPMapViewMarker& marker);
  // The selected marker; null when none is.
  SPMapViewMarker getSelectedMarker() const;
  // The callout shown (a GtkPopover on the widget); null when none is.
  GtkWidget* getCallout() const { return callout; }

 private:
  struct Marker {
    SPMapViewMarker marker;
    OsmGpsMapImage* image;
    int width;
    int height;
    float yAlign;
  };
  // An overlay without a fill is a line; one with a fill is two shapes,
  // the fill and its outline.
  struct Overlay {
    SPMapViewOverlay overlay;
    OsmGpsMapTrack* line;
    OsmGpsMapPolygon* fill;
    OsmGpsMapPolygon* outline;
  };

  void tilesWillStartLoading() override;
  void tileStored() override;
  void tilesDidEndLoading(const SPError& failure) override;

  // Asks for the tiles of what the widget shows.
  void requestVisibleTiles();
  static void onChanged(OsmGpsMap* widget, void* self);
  static void onSizeAllocate(GtkWidget* widget, void* allocation, void* self);
  static int onButtonPress(GtkWidget* widget, GdkEventButton* event, void* self);
  static int onButtonRelease(GtkWidget* widget, GdkEventButton* event, void* self);
  // The topmost marker drawn at the widget's point x, y; null for none.
  MapViewMarker* markerAt(double x, double y) const;
  // Shows, moves or hides the callout for the selected marker.
  void updateCallout();
  void closeCallout();
  // Takes the overlay's line or shapes off the widget and lets them go.
  void removeShapes(const Overlay& shown);

  OsmGpsMap* widget = nullptr;
  std::string tileFolder;
  bool ownsTileFolder = false;
  map::TileLoader loader;
  std::map<MapViewMarker*, Marker> markers;
  // The order the markers were added in: the last is drawn on top.
  std::vector<MapViewMarker*> markerOrder;
  std::map<MapViewOverlay*, Overlay> overlays;
  MapViewMarker* selected = nullptr;
  GtkWidget* callout = nullptr;
  // Where the last press of the first button was, to tell a click from a
  // drag.
  double pressX = 0;
  double pressY = 0;
  bool pressed = false;
  unsigned long changedHandler = 0;
  unsigned long sizeHandler = 0;
  unsigned long pressHandler = 0;
  unsigned long releaseHandler = 0;
  bool centred = false;
};

}  // namespace gui
}  // namespace tarvo
