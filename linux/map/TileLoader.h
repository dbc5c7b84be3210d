// Fetches map tiles over HTTP(S) into a tile folder, on the main loop.
//
// A tile source is an address with the placeholders #Z, #X and #Y (zoom,
// column, row); each tile is stored as <folder>/<z>/<x>/<y>.png, where the
// map widget reads it. A tile is fetched once: one that is stored, in
// flight or failed is not asked for again until the source changes.
//
// The loader tells its owner when a batch starts (the first fetch while
// none is in flight), and when the last fetch in flight ends: finished, or
// failed with the first failure of the batch. A fetch fails when the
// transfer fails, when the server answers another status than 200, when the
// body exceeds MAX_TILE_BYTES or is no image that GdkPixbuf reads, or when
// the tile cannot be stored. Only http and https are fetched (redirects
// too), and a fetch gives up after TIMEOUT_SECONDS.
//
// Main thread only; transfers run through the process's libcurl driver.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "tarvo/Error.h"

namespace tarvo {
namespace map {

class TileLoader {
 public:
  static constexpr size_t MAX_TILE_BYTES = 4 * 1024 * 1024;
  static constexpr long TIMEOUT_SECONDS = 30;

  typedef std::tuple<int, int, int> Tile;  // zoom, column, row

  struct Owner {
    virtual ~Owner() {}
    virtual void tilesWillStartLoading() = 0;
    // A tile has been stored.
    virtual void tileStored() = 0;
    // failure is null when every fetch of the batch succeeded.
    virtual void tilesDidEndLoading(const SPError& failure) = 0;
  };

  TileLoader(Owner& owner, const std::string& folder);
  // Stops the fetches in flight; the owner hears nothing more.
  ~TileLoader();

  TileLoader(const TileLoader&) = delete;
  TileLoader& operator=(const TileLoader&) = delete;

  // Sets the source; forgets which tiles failed.
  void setSource(const std::string& source);
  const std::string& getSource() const { return source; }
  // Fetches the tile unless it is stored, in flight or failed; tiles
  // outside the zoom's grid are ignored.
  void request(const Tile& tile);
  // Where the tile is stored.
  std::string tilePath(const Tile& tile) const;
  // The tile's address from the source.
  std::string tileAddress(const Tile& tile) const;
  bool isLoading() const { return !inFlight.empty(); }

  class Fetch;

 private:
  friend class Fetch;
  void fetchEnded(Fetch* fetch, const SPError& failure);

  Owner& owner;
  const std::string folder;
  std::string source;
  std::map<Tile, std::unique_ptr<Fetch>> inFlight;
  std::set<Tile> failed;
  SPError batchFailure;
};

}  // namespace map
}  // namespace tarvo
