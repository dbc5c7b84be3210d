// The JavaScript class "Image": the image element, published as `Image` and
// `HTMLImageElement` (one working constructor) and made for "img" elements
// of the page. Its parent class is Node; its private data is the heap-held
// SPWebKitNode of a WebKitTexture, like every node object's. Every member
// first checks that `this` is an Image object (a canvas is one); any other
// receiver finds nothing and the member does nothing.
//
// Assigning `src` starts a load on the virtual timeline's next deferred
// call (one load starts per frame): a `data:image/...;base64,` source is
// decoded in place (Base64 with the forgiving rules of the web: ASCII white
// space skipped, padding optional, anything else an error); a source that
// another image has loaded already adopts that image's frame; any other goes
// through the document context's asynchronous loader (local files, ciphered
// twins, remote URLs). The bytes are decoded (PNG, JPEG, the first frame of a
// GIF) and uploaded into the node's texture, then `load` or `error` fires
// once. The object is protected from collection from the assignment until
// that event.
//
// The image cache of each page (PageTextures, in the page's realm) maps a
// source to the page's nodes that finished loading it, by weak reference,
// so an entry never points at a node that is gone; a node's entries are
// its own page's, and images of another page never share its frames. An image
// that gets another source leaves its old entry and gets a frame of its
// own, so the images it shared a frame with keep their picture; a
// completion that arrives for a source the image no longer has is dropped.
//
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Data.h"
#include "tarvo/Error.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitTexture.h"

namespace tarvo {
namespace js {
namespace core {

class JSImage : public JSClassSingleton<JSImage> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  // A new element: a node over a frame of a new, empty texture.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "img"; }
  // `Image` and `HTMLImageElement`: one working constructor.
  void exposeConstructor(JSContextRef ctx) override;
  // Empties the current page's cache, drops its WebGL snapshot and reducer
  // rules and the image-source resolver, then releases the engine class.
  void end() override;

  // The texture node of an Image object (or of a class built on it); null
  // for any other value.
  static SPWebKitTexture textureOf(JSContextRef ctx, JSValueRef value);

  // The bytes of a data-image source (a fragment is not part of them);
  // format receives 100 (jpg, jpeg), 101 (png) or 102 (gif) and is left
  // alone for other names.
  // IllegalArgumentException for a source that is not Base64 or whose
  // Base64 is broken.
  static SPData parseBase64Image(const std::string& src, io::FileSystem::FileFormat* format);

  // The steps of a load (see the header comment); every node is an image's.
  static void ImageSrcCallback(const SPWebKitTexture& node);
  static void imageWebCallback(const SPWebKitTexture& node, const std::string& requestedSrc, const SPData& data,
                               const SPError& error);
  static void loadImageFromSPData(const SPData& data, const SPWebKitTexture& node, io::FileSystem::FileFormat format);
  static void loadImageFromCachedTextureFrame(const SPWebKitTexture& node, const SPTextureFrame& frame);
  static void onImageLoaded(const SPWebKitTexture& node);
  static void onImageError(const SPWebKitTexture& node);
  static void addToTextureCache(const SPWebKitTexture& node);
  // The node's own page's cache: takes the node out of the list of its
  // current source.
  static void removeFromTextureCache(const SPWebKitTexture& node);
  // The node's texture is emptied and its source's cache entry erased.
  static void disposeTexture(const SPWebKitTexture& node);
  // For hosts and tests, the current page's cache (a node's own calls use
  // its page's): unloads every image the cache holds and empties it.
  static void clearTextureCache();
  // The live nodes the current page's cache holds for src, in the order
  // they loaded.
  static std::vector<SPWebKitTexture> cachedNodes(const std::string& src);
  // The number of sources with an entry in the current page's cache.
  static size_t getTextureCacheSize();
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
