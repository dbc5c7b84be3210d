/*
 * Broadcasts a map's loading progress to its listeners. The map's own shared pointer is taken
 * before the loop, so a listener that drops the last outside reference cannot destroy the map
 * mid-broadcast.
 */
#include "tarvo/gui/MapView.h"

namespace tarvo {
namespace gui {

void MapView::notifyMapViewWillStartLoading() {
  const SPMapView self = getSPThis<MapView>();
  const std::vector<SPMapViewListener> copy = listeners.items();
  for (const auto& listener : copy) listener->onMapWillStartLoading(self);
}

void MapView::notifyMapViewDidFinishLoading() {
  const SPMapView self = getSPThis<MapView>();
  // The copy also owns its listeners, so one removed during the loop stays alive and is still
  // called.
  const std::vector<SPMapViewListener> copy = listeners.items();
  for (const auto& listener : copy) listener->onMapDidFinishLoading(self);
}

void MapView::notifyMapViewDidFailLoading(const SPError& error) {
  const SPMapView self = getSPThis<MapView>();
  const std::vector<SPMapViewListener> copy = listeners.items();
  for (const auto& listener : copy) listener->onMapDidFailLoading(self, error);
}

}  // namespace gui
}  // namespace tarvo
