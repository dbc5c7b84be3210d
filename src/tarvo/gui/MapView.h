// A native map that a host shows beside the game: the portable map view with
// its markers and polyline overlays, and the listeners that hear how its
// tiles load.
//
// A platform implements MapView over its own map widget and tells the
// listeners through the notifiers: will-start when the map begins to load
// what it shows, did-finish when all of it has loaded, did-fail (with the
// reason) when some of it could not. Each notifier calls the listeners of a
// copy of the list, so a listener may add or remove listeners.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Error.h"
#include "tarvo/Image.h"
#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace gui {

// A place on the earth in degrees: longitude first, then latitude.
struct Coordinate2D {
  Coordinate2D() : longitude(0), latitude(0) {}
  Coordinate2D(double longitude, double latitude) : longitude(longitude), latitude(latitude) {}
  double longitude;
  double latitude;
};

class MapView;
class MapViewMarker;
class MapViewOverlay;
class MapViewListener;
typedef std::shared_ptr<MapView> SPMapView;
typedef std::shared_ptr<MapViewMarker> SPMapViewMarker;
typedef std::shared_ptr<MapViewOverlay> SPMapViewOverlay;
typedef std::shared_ptr<MapViewListener> SPMapViewListener;

class MapViewListener {
 public:
  virtual ~MapViewListener() {}
  virtual void onMapWillStartLoading(const SPMapView& mapView) = 0;
  virtual void onMapDidFinishLoading(const SPMapView& mapView) = 0;
  virtual void onMapDidFailLoading(const SPMapView& mapView, const SPError& error) = 0;
};

// A marker at a coordinate: drawn as its image, centred on the coordinate,
// or as a red pin whose tip is the coordinate when it has none. The title
// and subtitle name it in the callout that the platform shows while the
// marker is selected, unless it may show none; that callout has a detail
// button when the marker asks for one.
class MapViewMarker : public Object {
 public:
  MapViewMarker(const Coordinate2D& coordinate, const std::string& title, const std::string& subtitle)
      : coordinate(coordinate), title(title), subtitle(subtitle) {}

  const Coordinate2D& getCoordinate() const { return coordinate; }
  const std::string& getTitle() const { return title; }
  const std::string& getSubtitle() const { return subtitle; }
  bool canShowCallout() const { return showsCallout; }
  void setCanShowCallout(bool value) { showsCallout = value; }
  bool hasDetailButton() const { return detailButton; }
  void setHasDetailButton(bool value) { detailButton = value; }
  // Null for a pin.
  const SPImage& getImage() const { return image; }
  void setImage(const SPImage& value) { image = value; }

 private:
  Coordinate2D coordinate;
  std::string title;
  std::string subtitle;
  bool showsCallout = true;
  bool detailButton = false;
  SPImage image;
};

// A line through its points, drawn with the stroke colour and line width;
// the shape the points enclose is filled with the fill colour (a fully
// transparent one fills nothing).
class MapViewOverlay : public Object {
 public:
  MapViewOverlay(const std::vector<Coordinate2D>& points, const Color4<uint8_t>& strokeColor,
                 const Color4<uint8_t>& fillColor, float lineWidth)
      : points(points), strokeColor(strokeColor), fillColor(fillColor), lineWidth(lineWidth) {}

  const std::vector<Coordinate2D>& getPoints() const { return points; }
  const Color4<uint8_t>& getStrokeColor() const { return strokeColor; }
  const Color4<uint8_t>& getFillColor() const { return fillColor; }
  float getLineWidth() const { return lineWidth; }

 private:
  std::vector<Coordinate2D> points;
  Color4<uint8_t> strokeColor;
  Color4<uint8_t> fillColor;
  float lineWidth;
};

class MapView : public Object {
 public:
  // No duplicates; null is ignored.
  void addMapViewListener(const SPMapViewListener& listener) { listeners.add(listener); }
  void removeMapViewListener(const SPMapViewListener& listener) { listeners.remove(listener); }

  // Shows the coordinate in the middle at the zoom level (0 the whole
  // earth in one tile, each level doubling the scale).
  virtual void setCenter(const Coordinate2D& center, int zoom) = 0;
  // NullPointerException for null; a marker or overlay already shown is
  // not added again.
  virtual void addMarker(const SPMapViewMarker& marker) = 0;
  virtual void removeMarker(const SPMapViewMarker& marker) = 0;
  virtual void addOverlay(const SPMapViewOverlay& overlay) = 0;
  virtual void removeOverlay(const SPMapViewOverlay& overlay) = 0;
  // false: the map takes no input (the user cannot move it).
  virtual void setTouchesEnabled(bool enabled) = 0;

 protected:
  void notifyMapViewWillStartLoading();
  void notifyMapViewDidFinishLoading();
  void notifyMapViewDidFailLoading(const SPError& error);

 private:
  ListenerList<MapViewListener> listeners;
};

}  // namespace gui
}  // namespace tarvo
