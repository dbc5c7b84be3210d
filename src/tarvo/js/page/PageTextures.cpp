/*
 * Keeps the set of a page's texture nodes, adds up the memory they hold and, under a cap, unloads
 * what was used longest ago. Nodes enter and leave through add and remove, which keep the node's
 * page pointer, the set and the source cache in step; with a cap set both also recount the total,
 * but neither enforces the cap. That is done in enforceMaxMemory, which ranks by each node's
 * lastUse, so the stamps must be current when it runs.
 */
#include "tarvo/js/page/PageTextures.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "tarvo/Log.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

namespace {

// Four bytes a pixel of the allocated storage.
uint64_t textureBytes(const Texture2D* texture) {
  if (texture == nullptr) return 0;
  // Widened before multiplying: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits.
  return static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * 4u;
}

uint64_t imageBytes(const Image* image) {
  if (image == nullptr) return 0;
  // A negative size counts as 0; cast as it is, it would become a huge unsigned number.
  return static_cast<uint64_t>(std::max<int32_t>(image->getWidth(), 0)) *
         static_cast<uint64_t>(std::max<int32_t>(image->getHeight(), 0)) * 4u;
}

const Texture2D* textureOf(const SPTextureFrame& frame) { return frame ? frame->getTexture().get() : nullptr; }

// A factor, not a size: bytes are multiplied by it, so 4194304 * MB is 4.
const float MB = 1.0f / (1024.0f * 1024.0f);

}  // namespace

uint64_t PageTextures::bytesOf(const WebKitTexture& node) {
  const uint64_t bytes = textureBytes(textureOf(node.textureFrame));
  // A texture of zero bytes counts as none here. A node with both a texture and a kept image
  // reports the texture alone, while recountMemory adds both.
  return bytes != 0 ? bytes : imageBytes(node.keptImage.get());
}

PageTextures& PageTextures::of(JSContextRef ctx) { return PageRealm::of(ctx).state<PageTextures>(); }

PageTextures& PageTextures::of(PageRuntime& page) { return page.getRealm().state<PageTextures>(); }

PageTextures* PageTextures::ofCurrentPage() {
  PageRuntime* page = PageRuntime::getExistingInstance();
  return page != nullptr ? &page->getRealm().state<PageTextures>() : nullptr;
}

PageTextures::PageTextures() {}

PageTextures::~PageTextures() {
  // A node may outlive this object, so its pointer back is cleared before the cache is unloaded.
  for (WebKitTexture* node : nodes) node->page = nullptr;
  nodes.clear();
  clearSourceCache();
}

void PageTextures::add(WebKitTexture* node) {
  // A node is in one page's set at a time: leaving the old page first also takes it out of that
  // page's cache and total.
  if (node->page != nullptr && node->page != this) node->page->remove(node);
  node->page = this;
  nodes.insert(node);
  if (maxMemory != 0) recountMemory();
}

void PageTextures::remove(WebKitTexture* node) {
  const bool counted = nodes.erase(node) > 0;
  if (node->page == this) node->page = nullptr;
  // A node that leaves (when it ends, or as it is destroyed) takes its cache
  // entry along: a page whose every image has a new source would otherwise
  // keep an entry, its address and the gone node's memory for each.
  forgetCachedNode(node);
  if (counted && maxMemory != 0) recountMemory();
}

void PageTextures::forgetCachedNode(const WebKitTexture* node) {
  // The lookup goes by the node's current src, so the node is found only under that source.
  const auto entry = sources.find(node->src);
  if (entry == sources.end()) return;
  std::vector<std::weak_ptr<WebKitTexture>>& list = entry->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [node](const std::weak_ptr<WebKitTexture>& weak) {
                              // A node already being destroyed can no longer be locked, so it is
                              // dropped as a gone one and not by the pointer comparison.
                              const std::shared_ptr<WebKitTexture> held = weak.lock();
                              return !held || held.get() == node;
                            }),
             list.end());
  if (list.empty()) sources.erase(entry);
}

// Distinct textures and images are told apart by pointer: two nodes over one 256 x 256 texture add
// 262144 bytes once.
void PageTextures::recountMemory() {
  std::unordered_set<const Texture2D*> textures;
  std::unordered_set<const Image*> images;
  uint64_t total = 0;
  for (const WebKitTexture* node : nodes) {
    const Texture2D* texture = textureOf(node->textureFrame);
    if (texture != nullptr && textures.insert(texture).second) total += textureBytes(texture);
    if (node->keptImage && images.insert(node->keptImage.get()).second) total += imageBytes(node->keptImage.get());
  }
  totalMemory = total;
}

void PageTextures::setMaxMemory(uint64_t bytes) {
  maxMemory = bytes;
  recountMemory();
  enforceMaxMemory();
}

// Gathers the candidates, orders them by last use, sets the latest aside and unloads from the
// oldest on. With a cap of 10 MB and separate kept images of 6, 3 and 4 MB used in that order, the
// total is 13: the first goes, 7 remain, and the other two stay.
void PageTextures::enforceMaxMemory() {
  if (maxMemory == 0) return;
  recountMemory();
  if (totalMemory <= maxMemory) return;

  // A texture is one candidate whoever holds it; its use is the latest of
  // its nodes. A texture that a render target draws into is never one.
  struct Candidate {
    const Texture2D* texture = nullptr;
    WebKitTexture* keptOwner = nullptr;
    uint64_t lastUse = 0;
  };
  std::map<const Texture2D*, Candidate> byTexture;
  std::set<const Texture2D*> renderTargets;
  std::vector<Candidate> candidates;
  for (WebKitTexture* node : nodes) {
    const Texture2D* texture = textureOf(node->textureFrame);
    if (node->framebuffer != 0) {
      if (texture != nullptr) renderTargets.insert(texture);
      // Leaves out this node's kept image too, though recountMemory still counts it.
      continue;
    }
    // A texture without storage would free nothing.
    if (texture != nullptr && texture->getPixelsWide() > 0) {
      Candidate& candidate = byTexture[texture];
      candidate.texture = texture;
      // Nodes with uses 5 and 9 over one texture give it 9, so an idle sharer doesn't get it
      // unloaded early.
      candidate.lastUse = std::max(candidate.lastUse, node->lastUse);
    }
    if (node->keptImage) {
      Candidate kept;
      kept.keptOwner = node;
      kept.lastUse = node->lastUse;
      candidates.push_back(kept);
    }
  }
  for (const auto& entry : byTexture) {
    // Filtered only now because the set has no fixed order: a plain node sharing a render target's
    // texture may have been visited before the node that draws into it.
    if (renderTargets.count(entry.first) == 0) candidates.push_back(entry.second);
  }
  // On equal use the kept images stay ahead of the textures, as they were appended first. A node's
  // decoded image therefore goes before its own texture.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.lastUse < b.lastUse; });
  // The most recent use is never unloaded.
  if (!candidates.empty()) candidates.pop_back();

  for (const Candidate& candidate : candidates) {
    if (totalMemory < maxMemory) break;
    if (candidate.keptOwner != nullptr) {
      // The owner is a raw pointer gathered earlier, so it is looked up in the set before it is
      // followed.
      if (nodes.count(candidate.keptOwner) != 0) candidate.keptOwner->keptImage.reset();
    } else {
      // Every frame over the texture loses it, shared frames included; a
      // node with a source loads it again when next used.
      const std::vector<WebKitTexture*> held(nodes.begin(), nodes.end());
      // Walks a copy, so a change to the set during the loop can't invalidate the iteration.
      for (WebKitTexture* node : held) {
        if (textureOf(node->textureFrame) == candidate.texture) {
          node->textureFrame->setTexture(std::make_shared<Texture2D>());
          if (!node->src.empty()) node->reloadable = true;
        }
      }
    }
    // Counted anew, not subtracted: an image that another node also keeps is still in memory after
    // this node's reset.
    recountMemory();
  }
}

void PageTextures::logMemoryInfo() const {
  for (const WebKitTexture* node : nodes) {
    if (node->keptImage) {
      VREK_LOG_INFO_TAG("JS", "KeptImage %.2f MB", static_cast<double>(imageBytes(node->keptImage.get()) * MB));
    }
  }
  // Ordered by size, so the largest textures are logged last; a multimap keeps textures of equal
  // size apart.
  std::multimap<uint64_t, std::string> lines;
  uint64_t totalBytes = 0;
  uint64_t totalWasted = 0;
  const std::set<const Texture2D*>& live = Texture2D::getLiveTextures();
  for (const Texture2D* texture : live) {
    std::string name = texture->getDescription() + " - ";
    for (const WebKitTexture* node : nodes) {
      if (textureOf(node->textureFrame) == texture) {
        name += node->src.empty() ? std::string("CANVAS") : node->src;
        break;
      }
    }
    const uint64_t bytesPerPixel = texture->getStoredBytesPerPixel();
    const uint64_t memory = static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * bytesPerPixel;
    const Dimension2D content = texture->getContentSize();
    const uint64_t used = static_cast<uint64_t>(static_cast<uint32_t>(content.width)) *
                          static_cast<uint32_t>(content.height) * bytesPerPixel;
    // Storage of 128 x 128 with content of 100 x 100 at 4 bytes a pixel wastes 65536 - 40000 =
    // 25536 bytes. Content larger than the storage gives 0 instead of wrapping.
    const uint64_t wasted = memory > used ? memory - used : 0;
    totalBytes += memory;
    totalWasted += wasted;
    if (memory == 0) continue;
    char line[1024];
    // A long source is cut to what fits the buffer.
    snprintf(line, sizeof(line), "Texture %u size %dx%d (%dx%d) Memory: %.2f MB (wasted %.2f MB) src: %s",
             texture->getName(), static_cast<int>(content.width), static_cast<int>(content.height),
             static_cast<int>(texture->getPixelsWide()), static_cast<int>(texture->getPixelsHigh()),
             static_cast<double>(memory * MB), static_cast<double>(wasted * MB), name.c_str());
    lines.emplace(memory, line);
  }
  VREK_LOG_INFO_TAG("JS", "-----------------------");
  for (const auto& entry : lines) VREK_LOG_INFO_TAG("JS", "%s", entry.second.c_str());
  VREK_LOG_INFO_TAG("JS", "Total Textures: %d Memory: %.2f MB (wasted %.2f MB)", static_cast<int>(live.size()),
                    static_cast<double>(totalBytes * MB), static_cast<double>(totalWasted * MB));
  VREK_LOG_INFO_TAG("JS", "-----------------------");
}

void PageTextures::clearSourceCache() {
  // Taken out first: unloading may reach the cache again.
  SourceCache doomed;
  doomed.swap(sources);
  for (auto& entry : doomed) {
    for (const std::weak_ptr<WebKitTexture>& weak : entry.second) {
      // The locked pointer keeps the node alive through the call; nodes already gone are skipped.
      if (const SPWebKitTexture node = weak.lock()) node->unloadTexture();
    }
  }
}

}  // namespace js
}  // namespace tarvo
