// The texture nodes of one page (WebKitTexture: images, canvases, textures
// of extensions) and what is kept for them: the cap on their texture memory
// with its accounting and the order of their uses, the reducer's rules, and
// the image cache (JSImage: the nodes that finished loading each source, by
// weak reference, so that images of one source share one frame).
//
// Each page's realm (PageRealm) owns one, so a page's cap, its counters
// and its cache reach neither another page alive at the same time nor the
// page's next global context. A node joins its own page's when it is
// made and keeps a pointer to it; when the page's realm goes, every node
// still alive (held by the collector until it finalizes) is let go of and
// belongs to no page from then on, and the cached images are unloaded.
//
// With a cap set, the accounted total is the memory of every distinct
// texture the page's nodes hold, each counted once however many nodes share
// it, at four bytes a pixel of its allocated size, plus the kept decoded
// images at four bytes a pixel. The total is recounted from the nodes at
// every change, so it never drifts from what is held. When it exceeds the
// cap, the least recently used textures are unloaded (never a canvas's
// render target, never the most recently used texture); a texture's use is
// the latest use of any node that holds it.
//
// Main thread only, inside the OpenGL ES context.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tarvo/js/page/TextureReducerRules.h"

namespace tarvo {
namespace js {

class PageRuntime;
class WebKitTexture;

class PageTextures {
 public:
  // A node's memory at four bytes a pixel: its texture's allocated storage,
  // else its kept decoded image; 0 with neither.
  static uint64_t bytesOf(const WebKitTexture& node);

  typedef std::map<std::string, std::vector<std::weak_ptr<WebKitTexture>>> SourceCache;

  // The page's that ctx belongs to (PageRealm::of): what bindings use.
  static PageTextures& of(JSContextRef ctx);
  // The page's.
  static PageTextures& of(PageRuntime& page);
  // Host entry point: the current page's; null when no page exists.
  static PageTextures* ofCurrentPage();

  PageTextures();
  // Lets go of every node and unloads the cached images.
  ~PageTextures();
  PageTextures(const PageTextures&) = delete;
  PageTextures& operator=(const PageTextures&) = delete;

  // The node belongs to this page from now on, until remove. remove also
  // takes the node (and the gone nodes of its source) out of the cache.
  void add(WebKitTexture* node);
  void remove(WebKitTexture* node);
  const std::unordered_set<WebKitTexture*>& getNodes() const { return nodes; }

  // The cap in bytes; 0 removes it. The total is recounted and the cap
  // enforced at once.
  void setMaxMemory(uint64_t bytes);
  uint64_t getMaxMemory() const { return maxMemory; }
  // The accounted texture memory; kept only while a cap is set.
  uint64_t getTotalMemory() const { return totalMemory; }
  void recountMemory();
  // Unloads least recently used textures while the total exceeds the cap.
  void enforceMaxMemory();
  // A stamp later than every one given before.
  uint64_t nextUse() { return ++useCounter; }
  // Logs the page's kept images and every live texture (named by the
  // page's node that holds it) at info level.
  void logMemoryInfo() const;

  void setTextureReducerRules(const SPTextureReducerRules& rules) { reducerRules = rules; }
  const SPTextureReducerRules& getTextureReducerRules() const { return reducerRules; }

  // The image cache; JSImage keeps it.
  SourceCache& getSourceCache() { return sources; }
  // Unloads every cached node and empties the cache.
  void clearSourceCache();

 private:
  std::unordered_set<WebKitTexture*> nodes;
  uint64_t maxMemory = 0;
  uint64_t totalMemory = 0;
  uint64_t useCounter = 0;
  SPTextureReducerRules reducerRules;
  SourceCache sources;

  // Drops the node and the gone nodes from the entry of the node's source,
  // and the entry when none is left.
  void forgetCachedNode(const WebKitTexture* node);
};

}  // namespace js
}  // namespace tarvo
