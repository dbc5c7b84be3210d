/*
 * Collects paths and has each one append its fill and stroke to a single container, redone only
 * after an addition.
 */
#include "tarvo/path/Shape.h"

#include "tarvo/Exception.h"

namespace tarvo {
namespace path {

Shape::Shape() : dirty(true) {}

void Shape::addPath(const SPPath& path) {
  if (!path) VREK_THROW(NullPointerException, "path is null");
  paths.push_back(path);
  dirty = true;
}

SPTessellationData& Shape::getTessellation() {
  if (tessellation && !dirty) {
    tessellation->setChanged(false);
    return tessellation;
  }
  // Emptying keeps the same object for whoever holds the pointer, and clear marks it changed.
  if (tessellation) {
    tessellation->clear();
  } else {
    tessellation = std::make_shared<TessellationData>();
  }
  for (const SPPath& path : paths) path->tessellateInto(*tessellation);
  dirty = false;
  return tessellation;
}

}  // namespace path
}  // namespace tarvo
