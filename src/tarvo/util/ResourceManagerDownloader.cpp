#include "tarvo/util/ResourceManagerDownloader.h"

namespace tarvo {
namespace util {

ResourceManagerDownloader::~ResourceManagerDownloader() = default;

}  // namespace util
}  // namespace tarvo
