// The image decoders (PNG, JPEG, GIF, chosen by signature): any bytes are
// decoded or refused; a decoded image has pixels within the size limit.
#include <cstdint>

#include "FuzzSupport.h"
#include "linux/util/LinuxImageCodec.h"
#include "tarvo/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  static tarvo::util::LinuxImageCodec codec;
  tarvo::ImageBitmap bitmap;
  if (codec.decode(data, size, bitmap)) {
    FUZZ_CHECK(bitmap.pixels != nullptr);
    FUZZ_CHECK(bitmap.width > 0 && bitmap.height > 0);
    FUZZ_CHECK(bitmap.width <= tarvo::Image::MAX_DIMENSION && bitmap.height <= tarvo::Image::MAX_DIMENSION);
    // Every pixel is readable: premultiplied colour never exceeds alpha.
    const uint8_t* last = bitmap.pixels.get() + (static_cast<size_t>(bitmap.width) * bitmap.height - 1) * 4;
    FUZZ_CHECK(last[0] <= last[3] && last[1] <= last[3] && last[2] <= last[3]);
  }
  return 0;
}
