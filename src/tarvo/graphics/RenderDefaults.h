// The values the 2D engine takes where its owner leaves one to the default:
// antialiasing, sample count and supersampling factor of texture targets,
// the path tolerance new contexts start with, the image reducer's threshold
// and whether images keep sizes that are not powers of two.
//
// A host or a page sets them for its own page: the page runtime keeps one
// set per page (js::PageSettings), so two pages alive at once keep their
// own values. What a page makes follows its own page's set, whichever page
// is current: a graphics context keeps a copy of the set it was made with
// (GraphicsContext::setRenderDefaults, given by its maker from the page of
// the call), and an image node uploads with its page's set
// (Texture2D::initWithImage). current() answers for the host's entry
// points only: GraphicsContext's and Texture2D's static default entry
// points are thin wrappers onto it, and a context made without a set takes
// a copy of it. The page runtime installs a source that answers the
// current page's set; where no page is current (the engine used without a
// page runtime, or before the first page), the process's set is in force.
// A new page starts from a copy of the process's set, so what a host sets
// before it makes its page holds for the page. Main thread only.
#pragma once

#include <cstdint>

namespace tarvo {
namespace graphics {

struct RenderDefaults {
  // Antialiasing of texture targets.
  bool antialias = true;
  // Sample count of texture targets; kept even by GraphicsContext's setter.
  int32_t multiSampling = 0;
  // Supersampling factor of texture targets; 0 until set.
  float superSampling = 0.0f;
  // The path tolerance every new context starts with.
  float renderQuality = 20.0f;
  // Read by the image node; 0 or less disables the reducer.
  int32_t textureReducerThreshold = -1;
  // Whether images keep sizes that are not powers of two.
  bool npotTextures = false;

  // Answers the current page's set, or null when no page is current.
  typedef RenderDefaults* (*Source)();

  // The set in force: the source's answer, else the process's.
  static RenderDefaults& current();
  // The process's set: in force where no page is current, and the values a
  // new page starts from.
  static RenderDefaults& process();
  // Installed by the page runtime; null removes it. Process-wide: the
  // host's entry points name no page, so they act on the current one, as
  // the GL device is asked for the page being drawn.
  static void setSource(Source source);
};

}  // namespace graphics
}  // namespace tarvo
