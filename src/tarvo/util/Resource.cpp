/*
 * Gives a new resource its default update schedule and a package its bounds-checked lookup by
 * position.
 */
#include "tarvo/util/Resource.h"

#include "tarvo/Exception.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

const char* const Resource::ALWAYS = "{* * * * * *}";

Resource::Resource() : update(ALWAYS) {}

Resource* Package::getResource(int32_t index) const {
  // Tested while signed: cast to size_t, -1 would become a huge index.
  if (index < 0 || index >= size()) {
    throw ResourceManagerException(
        StringUtils::format("Package::getResource = no index [%d] (size = %d)", index, size()));
  }
  return resources[static_cast<size_t>(index)];
}

}  // namespace util
}  // namespace tarvo
