// A set of paths drawn together, each with its own fill colour, stroke colour
// and line width given as CSS texts (the path's fillStyle, strokeStyle and
// lineWidth), tessellated into one cached result of coloured vertices.
//
// Each path adds a coat for its fill and one for its stroke, in path order,
// so later paths blend over earlier ones (see TessellationData). The shape
// holds the paths it was given, not copies, but it rebuilds its tessellation
// only after addPath: later changes of a path's geometry or styles show once
// a path is added again. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "tarvo/path/Path.h"
#include "tarvo/path/TessellationData.h"

namespace tarvo {
namespace path {

class Shape;
typedef std::shared_ptr<Shape> SPShape;

class Shape {
 public:
  Shape();

  // Appends the path and marks the tessellation for rebuilding.
  // NullPointerException for a null path.
  void addPath(const SPPath& path);
  const std::vector<SPPath>& getPaths() const { return paths; }

  // The tessellation of every path in order, rebuilt when a path was added
  // since the last request; an unchanged one has its changed flag cleared.
  SPTessellationData& getTessellation();

 private:
  std::vector<SPPath> paths;
  SPTessellationData tessellation;
  bool dirty;
};

}  // namespace path
}  // namespace tarvo
