// The map view of the Linux platform: the GTK map widget of osm-gps-map,
// whose tiles come from a configurable tile source.
//
// The view fetches the tiles it shows itself (TileLoader) into a tile
// folder from which the widget draws them, so that it can tell its listeners
// when loading starts, ends and fails; the widget downloads nothing of its
// own. Each time the widget shows another part of the map (a new centre,
// zoom or size, or the user dragging it) the missing tiles are fetched.
//
// Markers are images on the map (a red pin when the marker has none);
// overlays are lines of the overlay's stroke colour and line width.
//
// Nothing is fetched until setCenter has placed the map. The widget is the
// host's to place in a window; the view holds a reference to it. GTK must be initialised. Main thread only. osm-gps-map links
// libsoup 2.4, which cannot share a process with libsoup 3 (WebKitGTK 4.1):
// a program that shows a web view cannot show this map.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "linux/map/TileLoader.h"
#include "tarvo/gui/MapView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _OsmGpsMap OsmGpsMap;
typedef struct _OsmGpsMapImage OsmGpsMapImage;
typedef struct _OsmGpsMapTrack OsmGpsMapTrack;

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

 private:
  void tilesWillStartLoading() override;
  void tileStored() override;
  void tilesDidEndLoading(const SPError& failure) override;

  // Asks for the tiles of what the widget shows.
  void requestVisibleTiles();
  static void onChanged(OsmGpsMap* widget, void* self);
  static void onSizeAllocate(GtkWidget* widget, void* allocation, void* self);

  OsmGpsMap* widget = nullptr;
  std::string tileFolder;
  bool ownsTileFolder = false;
  map::TileLoader loader;
  std::map<MapViewMarker*, std::pair<SPMapViewMarker, OsmGpsMapImage*>> markers;
  std::map<MapViewOverlay*, std::pair<SPMapViewOverlay, OsmGpsMapTrack*>> overlays;
  unsigned long changedHandler = 0;
  unsigned long sizeHandler = 0;
  bool centred = false;
};

}  // namespace gui
}  // namespace tarvo
