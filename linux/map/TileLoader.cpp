/*
 * Turns a tile's zoom, column and row into a download and a stored file, and tracks which tiles
 * are in flight or have failed. A request that passes the filters becomes a Fetch owned by
 * inFlight and runs on the process's curl driver. The driver reports the end to transferDone,
 * which checks and stores the body and passes the outcome to fetchEnded, where the Fetch is
 * destroyed and the owner told. inFlight is also the batch state: filling it from empty starts a
 * batch, emptying it ends one.
 */
#include "linux/map/TileLoader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cerrno>

#include "linux/net/CurlMultiDriver.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace map {

namespace {

// The search resumes behind the inserted text, so a replacement is never itself replaced. from
// must not be empty, or the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Whether bytes hold an image that GdkPixbuf reads (and so the widget).
bool isReadableImage(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool readable = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Close stands before the && so that it runs even after a failed write: GdkPixbuf wants a loader
  // closed before its last reference goes.
  readable = gdk_pixbuf_loader_close(loader, nullptr) && readable;
  readable = readable && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  g_object_unref(loader);
  return readable;
}

}  // namespace

// One tile's transfer.
class TileLoader::Fetch : public net::CurlTransfer {
 public:
  Fetch(TileLoader& loader, const Tile& tile, const std::string& address)
      : loader(loader), tile(tile), address(address), easy(curl_easy_init()) {
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, TIMEOUT_SECONDS);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Fetch::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // The driver casts this pointer straight back to CurlTransfer*, so it is stored as that base
    // type.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
  }
  ~Fetch() override {
    if (started) net::CurlMultiDriver::instance().remove(easy, this);
    curl_easy_cleanup(easy);
  }
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;

  void start() {
    started = true;
    net::CurlMultiDriver::instance().add(easy, this);
  }

  // Nothing to deliver midway: write never marks the transfer pending, and the body is read only
  // in transferDone.
  void deliverPending() override {}

  void transferDone(CURLcode result) override {
    started = false;  // the driver has already let go of the handle
    SPError failure;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Asked first, because a transfer that write cut short also ends with a curl error, which
    // would hide the real reason.
    if (tooLarge) {
      failure = fail("the tile is larger than " + std::to_string(MAX_TILE_BYTES) + " bytes", 0);
    } else if (result != CURLE_OK) {
      failure = fail(curl_easy_strerror(result), 0);
    } else if (status != 200) {
      failure = fail("the server responded with status " + std::to_string(status), static_cast<int32_t>(status));
    } else if (!isReadableImage(body)) {
      failure = fail("the answer is no image", 0);
    } else {
      const std::string path = loader.tilePath(tile);
      gchar* parent = g_path_get_dirname(path.c_str());
      GError* error = nullptr;
      if (g_mkdir_with_parents(parent, 0700) != 0 ||
          !g_file_set_contents(path.c_str(), body.data(), static_cast<gssize>(body.size()), &error)) {
        failure = fail(std::string("the tile could not be stored: ") + (error ? error->message : g_strerror(errno)), 0);
      }
      if (error) g_error_free(error);
      g_free(parent);
    }
    // The loader destroys this fetch.
    loader.fetchEnded(this, failure);
  }

  const Tile& getTile() const { return tile; }

 private:
  static size_t write(char* bytes, size_t size, size_t count, void* self) {
    Fetch* fetch = static_cast<Fetch*>(self);
    const size_t length = size * count;
    // Checked before appending, so body never exceeds the limit: with 4194000 bytes held, a chunk
    // of 304 still fits 4194304, one of 305 does not.
    if (fetch->body.size() + length > MAX_TILE_BYTES) {
      fetch->tooLarge = true;
      return 0;  // ends the transfer
    }
    fetch->body.append(bytes, length);
    return length;
  }

  SPError fail(const std::string& reason, int32_t code) const {
    return Error::New("The map tile " + address + " could not be loaded: " + reason, code);
  }

  TileLoader& loader;
  const Tile tile;
  const std::string address;
  CURL* const easy;
  std::string body;
  bool tooLarge = false;
  bool started = false;
};

TileLoader::TileLoader(Owner& owner, const std::string& folder) : owner(owner), folder(folder) {}

// Destroying each Fetch takes its handle off the driver, so no transferDone can arrive later.
TileLoader::~TileLoader() { inFlight.clear(); }

// Fetches already in flight keep the address they were started with.
void TileLoader::setSource(const std::string& value) {
  source = value;
  failed.clear();
}

std::string TileLoader::tilePath(const Tile& tile) const {
  return folder + "/" + std::to_string(std::get<0>(tile)) + "/" + std::to_string(std::get<1>(tile)) + "/" +
         std::to_string(std::get<2>(tile)) + ".png";
}

// For zoom 3, column 4, row 2, "#Z/#X/#Y.png" becomes "3/4/2.png".
std::string TileLoader::tileAddress(const Tile& tile) const {
  std::string address = source;
  replaceAll(address, "#Z", std::to_string(std::get<0>(tile)));
  replaceAll(address, "#X", std::to_string(std::get<1>(tile)));
  replaceAll(address, "#Y", std::to_string(std::get<2>(tile)));
  return address;
}

void TileLoader::request(const Tile& tile) {
  const int zoom = std::get<0>(tile);
  if (source.empty() || zoom < 0 || zoom > 30) return;
  // The grid has 2^zoom tiles a side: at zoom 2, columns and rows run from 0 to 3.
  const int64_t side = int64_t(1) << zoom;
  if (std::get<1>(tile) < 0 || std::get<1>(tile) >= side || std::get<2>(tile) < 0 || std::get<2>(tile) >= side) return;
  if (inFlight.count(tile) != 0 || failed.count(tile) != 0) return;
  if (g_file_test(tilePath(tile).c_str(), G_FILE_TEST_EXISTS)) return;
  const bool starting = inFlight.empty();
  if (starting) batchFailure.reset();
  auto fetch = std::make_unique<Fetch>(*this, tile, tileAddress(tile));
  Fetch* started = fetch.get();
  inFlight[tile] = std::move(fetch);
  // The tile is already in inFlight here, so isLoading() is true and a request made from this call
  // joins the batch. The owner must not destroy the loader in it, as started is used next.
  if (starting) owner.tilesWillStartLoading();
  started->start();
}

void TileLoader::fetchEnded(Fetch* fetch, const SPError& failure) {
  // A copy, since the erase below destroys the fetch that holds the original.
  const Tile tile = fetch->getTile();
  if (failure) {
    VREK_LOG_WARNING("%s", failure->getMessage().c_str());
    failed.insert(tile);
    if (!batchFailure) batchFailure = failure;
  }
  inFlight.erase(tile);  // destroys fetch
  Owner& told = owner;
  if (!failure) told.tileStored();
  if (inFlight.empty()) {
    SPError ended = batchFailure;
    batchFailure.reset();
    told.tilesDidEndLoading(ended);
  }
}

}  // namespace map
}  // namespace tarvo
