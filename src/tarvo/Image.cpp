/*
 * Keeps one image's pixels in a buffer it owns, fills it from raw bytes, encoded data or rendered
 * text, and converts and saves it. Decoding, text rendering and encoding go through a codec shared
 * by the process, which has to be installed first; raw pixels need none. Decoded and rendered
 * bitmaps both enter through takeBitmap. The hasAlpha and premultiplied flags say how the buffer
 * is laid out, so each conversion changes buffer and flag together, and saving reads them to
 * choose what to convert.
 */
#include "tarvo/Image.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/PixelConversion.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {

namespace {

// Process-wide registry: the codec the platform layer installs for every
// image of the process; any thread, under the mutex.
std::mutex& codecMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference without locking, so the caller must hold codecMutex for as long as it uses
// the reference.
SPImageCodec& installedCodec() {
  static SPImageCodec codec;
  return codec;
}

// Must pass before a side is narrowed to int16_t. Zero counts as valid here; callers that need a
// non-empty image test for it themselves.
bool isValidSide(int64_t side) { return side >= 0 && side <= Image::MAX_DIMENSION; }

// Runs call on the main thread through scheduler, later; at once when there
// is no scheduler to defer it.
void deliverOnMainThread(const util::SPScheduler& scheduler, const std::function<void()>& call) {
  if (scheduler) {
    scheduler->scheduleFunctionCallAfterDelay(call, 0);
  } else {
    call();
  }
}

void reportGalleryError(const util::SPScheduler& scheduler, const Image::SaveToGalleryErrorCallback& error,
                        const std::string& reason) {
  // The lambda captures the callback and the reason by value because it may run after the caller's
  // own strings are gone.
  if (error) deliverOnMainThread(scheduler, [error, reason]() { error(reason); });
}

}  // namespace

ImageCodec::~ImageCodec() {}

bool ImageCodec::layoutTextGlyphs(const std::string&, const SPFont&, TextGlyphLayout&) { return false; }

bool ImageCodec::rasterizeGlyph(const SPFont&, uint64_t, uint32_t, uint32_t, uint32_t, GlyphCoverage&) {
  return false;
}

Image::Image() {}

Image::~Image() {}

void Image::setCodec(const SPImageCodec& codec) {
  std::lock_guard<std::mutex> lock(codecMutex());
  installedCodec() = codec;
}

// Returns a copy, so the mutex is released before the codec is used and a long decode or encode
// does not block other threads here.
SPImageCodec Image::getCodec() {
  std::lock_guard<std::mutex> lock(codecMutex());
  return installedCodec();
}

// Both checks come before the first assignment, so a throw leaves the image as it was. The
// buffer's length cannot be checked: it must hold width * height pixels of 4 bytes with alpha, or
// 3 without.
void Image::setRawData(std::unique_ptr<uint8_t[]> buffer, int32_t newWidth, int32_t newHeight, bool newHasAlpha,
                       bool newPremultiplied) {
  if (!isValidSide(newWidth) || !isValidSide(newHeight)) {
    VREK_THROW(IllegalArgumentException, "The image size " + std::to_string(newWidth) + "x" +
                                             std::to_string(newHeight) + " is out of range (0 to " +
                                             std::to_string(MAX_DIMENSION) + " a side).");
  }
  if (!buffer && newWidth != 0 && newHeight != 0) {
    VREK_THROW(IllegalArgumentException, "The pixels of a non-empty image cannot be null.");
  }
  pixels = std::move(buffer);
  width = static_cast<int16_t>(newWidth);
  height = static_cast<int16_t>(newHeight);
  hasAlpha = newHasAlpha;
  premultiplied = newPremultiplied;
  bitsPerComponent = 8;
  format = IMAGE_FORMAT_RAW;
}

// Clearing the flag makes a second call do nothing; dividing the colours by alpha twice would
// spoil them.
void Image::unpremultiplyAlpha() {
  if (!hasAlpha || !premultiplied) return;
  if (pixels && width > 0 && height > 0) {
    unpremultiplyRGBA(pixels.get(), pixels.get(), static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  premultiplied = false;
}

// Packs RGBA into RGB by skipping each fourth byte, without blending: a 2x2 image goes from 16
// bytes to 12. The old buffer is replaced only after the loop, which still reads from it.
void Image::removeAlphaChannel() {
  if (!hasAlpha) return;
  const int64_t count = pixels && width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
  std::unique_ptr<uint8_t[]> converted(new uint8_t[count * 3]);
  const uint8_t* from = pixels.get();
  uint8_t* to = converted.get();
  for (int64_t i = 0; i < count; ++i, from += 4, to += 3) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
  pixels = std::move(converted);
  hasAlpha = false;
}

void Image::addAlphaChannel() {
  if (hasAlpha) return;
  const int64_t count = pixels && width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
  std::unique_ptr<uint8_t[]> converted(new uint8_t[count * 4]);
  const uint8_t* from = pixels.get();
  uint8_t* to = converted.get();
  for (int64_t i = 0; i < count; ++i, from += 3, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    // Opaque alpha makes straight and premultiplied colour identical, so the premultiplied flag
    // can stay as it is.
    to[3] = 255;
  }
  pixels = std::move(converted);
  hasAlpha = true;
}

void Image::flipVertically() {
  if (!pixels || width <= 0 || height <= 1) return;
  const size_t rowLength = static_cast<size_t>(width) * bytesPerPixel();
  std::unique_ptr<uint8_t[]> row(new uint8_t[rowLength]);
  // Swaps rows from the outside in. With a height of 5 it swaps rows 0 and 4, then 1 and 3, and
  // the middle row stays in place.
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = pixels.get() + rowLength * i;
    uint8_t* bottom = pixels.get() + rowLength * (height - 1 - i);
    memcpy(row.get(), top, rowLength);
    memcpy(top, bottom, rowLength);
    memcpy(bottom, row.get(), rowLength);
  }
}

Image::ImageFormat Image::getImageFormat(const SPData& data) {
  switch (io::AbstractFileSystem::getFileFormat(data)) {
    case io::FileSystem::FILE_FORMAT_JPEG:
      return IMAGE_FORMAT_JPEG;
    case io::FileSystem::FILE_FORMAT_PNG:
      return IMAGE_FORMAT_PNG;
    case io::FileSystem::FILE_FORMAT_GIF:
      return IMAGE_FORMAT_GIF;
    default:
      return IMAGE_FORMAT_OTHER;
  }
}

// The format is stored first and so changes even when the call fails; the pixels, size and flags
// change only on success. The input bytes are copied or decoded, never kept.
bool Image::initWithBytes(const void* bytes, int64_t length, ImageFormat newFormat, int32_t rawWidth,
                          int32_t rawHeight, int32_t newBitsPerComponent) {
  format = newFormat;
  if (bytes == nullptr || length <= 0) return false;
  if (newFormat == IMAGE_FORMAT_RAW) {
    if (rawWidth == 0 || rawHeight == 0) return false;
    if (!isValidSide(rawWidth) || !isValidSide(rawHeight)) {
      VREK_LOG_ERROR("Refused raw pixels of %dx%d: a side is out of range (1 to %d).", rawWidth, rawHeight,
                     MAX_DIMENSION);
      return false;
    }
    // Widened to 64 bits before multiplying, so the product cannot overflow. 100x50 needs 20000
    // bytes; a longer input is accepted and its tail ignored.
    const int64_t size = static_cast<int64_t>(rawWidth) * rawHeight * 4;
    if (length < size) {
      VREK_LOG_ERROR("Refused raw pixels of %dx%d: %lld bytes given, %lld needed.", rawWidth, rawHeight,
                     static_cast<long long>(length), static_cast<long long>(size));
      return false;
    }
    // The non-throwing form turns a failed allocation into a logged false, like the other refusals
    // here.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
    if (!copy) {
      VREK_LOG_ERROR("No memory for raw pixels of %dx%d.", rawWidth, rawHeight);
      return false;
    }
    memcpy(copy.get(), bytes, size);
    pixels = std::move(copy);
    width = static_cast<int16_t>(rawWidth);
    height = static_cast<int16_t>(rawHeight);
    bitsPerComponent = newBitsPerComponent;
    // Raw input is taken as RGBA with straight alpha, unlike the codec's bitmaps, which takeBitmap
    // marks as premultiplied.
    hasAlpha = true;
    premultiplied = false;
    return true;
  }
  SPImageCodec codec = getCodec();
  if (!codec) {
    VREK_LOG_ERROR("No image codec is installed; cannot decode %lld bytes.", static_cast<long long>(length));
    return false;
  }
  ImageBitmap bitmap;
  if (!codec->decode(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length), bitmap)) return false;
  return takeBitmap(bitmap);
}

bool Image::initWithData(const SPData& data, ImageFormat newFormat) {
  if (!data) {
    format = newFormat;
    return false;
  }
  // Passing a size of 0x0 means IMAGE_FORMAT_RAW is refused here; raw pixels need initWithBytes
  // with their real size.
  return initWithBytes(data->getData(), data->getSize(), newFormat, 0, 0, 8);
}

bool Image::initWithString(const std::string& text, int32_t fixedWidth, int32_t fixedHeight, int32_t alignment,
                           const SPFont& font, const Color4<uint8_t>& color, float strokeWidth) {
  if (text.empty()) return false;
  SPImageCodec codec = getCodec();
  if (!codec) {
    VREK_LOG_ERROR("No image codec is installed; cannot render text.");
    return false;
  }
  ImageBitmap bitmap;
  if (!codec->rasterizeText(text, fixedWidth, fixedHeight, alignment, font, color, strokeWidth, bitmap)) return false;
  if (!takeBitmap(bitmap)) return false;
  // Set only after the bitmap is accepted, so a failed call leaves the previous image and its
  // format in place.
  format = IMAGE_FORMAT_PNG;
  return true;
}

// Moves the pixels out of bitmap, leaving it without a buffer. A refused bitmap keeps its pixels
// and the image stays unchanged.
bool Image::takeBitmap(ImageBitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || !isValidSide(bitmap.width) || !isValidSide(bitmap.height) ||
      !bitmap.pixels) {
    VREK_LOG_ERROR("Refused a platform bitmap of %dx%d.", bitmap.width, bitmap.height);
    return false;
  }
  pixels = std::move(bitmap.pixels);
  width = static_cast<int16_t>(bitmap.width);
  height = static_cast<int16_t>(bitmap.height);
  bitsPerComponent = 8;
  hasAlpha = true;
  premultiplied = true;
  return true;
}

bool Image::saveToFile(const std::string& path, bool ignoreAlpha, bool saveToGallery,
                       const SaveToGallerySuccessCallback& success, const SaveToGalleryErrorCallback& error) {
  const framework::SPApplication application = framework::Application::getInstance();
  // Without an application the scheduler is null, and the gallery callbacks then run inside this
  // call.
  return saveToFile(path, ignoreAlpha, saveToGallery, success, error,
                    application ? application->getScheduler() : util::SPScheduler());
}

// Encodes, writes the file, then adds it to the album if asked. The result speaks for the file
// alone: an album failure reaches the log and the error callback, yet the call still returns true.
bool Image::saveToFile(const std::string& path, bool ignoreAlpha, bool saveToGallery,
                       const SaveToGallerySuccessCallback& success, const SaveToGalleryErrorCallback& error,
                       const util::SPScheduler& scheduler) {
  std::string failure;
  SPData encoded;
  SPImageCodec codec = getCodec();
  const bool png = path.find(".png") != std::string::npos;
  if (!pixels || width <= 0 || height <= 0) {
    failure = "The image is empty.";
  } else if (!codec) {
    failure = "No image codec is installed.";
  } else {
    const size_t count = static_cast<size_t>(width) * height;
    const uint8_t* source = pixels.get();
    std::unique_ptr<uint8_t[]> converted;
    int32_t channels = 3;
    // Only a PNG that keeps its alpha is written with 4 channels. Every other case writes 3,
    // dropping the alpha byte if there is one.
    if (png && hasAlpha && !ignoreAlpha) {
      channels = 4;
      if (premultiplied) {
        // PNG stores straight colour.
        converted.reset(new (std::nothrow) uint8_t[count * 4]);
        if (converted) unpremultiplyRGBA(source, converted.get(), count);
      }
    } else if (hasAlpha) {
      converted.reset(new (std::nothrow) uint8_t[count * 3]);
      // The loop also tests converted, so a failed allocation skips the copy and is reported
      // below.
      for (size_t i = 0; converted && i < count; ++i) memcpy(&converted[i * 3], source + i * 4, 3);
    }
    // True exactly where a branch above had to convert, which separates a failed allocation from a
    // source that can be encoded directly.
    const bool needsCopy = channels == 4 ? premultiplied : hasAlpha;
    if (needsCopy && !converted) {
      failure = "No memory to convert the pixels.";
    } else {
      const uint8_t* rows = needsCopy ? converted.get() : source;
      encoded = png ? codec->encodePNG(rows, width, height, channels)
                    : codec->encodeJPEG(rows, width, height, JPEG_SAVE_QUALITY);
      if (!encoded) failure = png ? "The PNG encoder failed." : "The JPEG encoder failed.";
    }
  }
  // encoded is null after any earlier failure, so nothing is written and the first reason is kept.
  if (encoded) {
    try {
      io::AbstractFileSystem::saveFile(path, encoded);
    } catch (const std::exception& e) {
      // Strips the class name and throw site, because this text may be passed to the error
      // callback.
      failure = Exception::reasonOf(e.what());
    }
  }
  if (!failure.empty()) {
    VREK_LOG_ERROR("Cannot save the image to %s: %s", path.c_str(), failure.c_str());
    if (saveToGallery) reportGalleryError(scheduler, error, failure);
    return false;
  }
  // Reached only once the file is written, so codec and encoded are both set here. The album
  // receives the same encoded bytes under the path's file name.
  if (saveToGallery) {
    std::string albumError;
    if (codec->saveToPhotoAlbum(encoded, io::AbstractFileSystem::getFileName(path), albumError)) {
      if (success) deliverOnMainThread(scheduler, success);
    } else {
      VREK_LOG_ERROR("Cannot add %s to the photo album: %s", path.c_str(), albumError.c_str());
      reportGalleryError(scheduler, error, albumError);
    }
  }
  return true;
}

}  // namespace tarvo
