/*
 * Keeps one OpenGL ES texture per object and fills it from raw texels, a decoded image or rendered
 * text. Text becomes an image, an image becomes a padded buffer with premultiplied alpha, and the
 * buffer reaches GL through initWithData, which creates the name and sets the sides, content size
 * and format that later calls rely on. updateRegion, storeAsRGBA8888 and extendEdges then change
 * texels in place; the last two read them back through a temporary framebuffer. Objects also enter
 * a process-wide set on construction and leave it on destruction, which the memory log walks.
 * Uploads, readbacks and the deletion of a name need the texture's GL context to be current.
 */
#include "tarvo/graphics/Texture2D.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Font.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/PixelConversion.h"
#include "tarvo/graphics/RenderDefaults.h"
#include "tarvo/util/MathUtils.h"

namespace tarvo {

namespace {

// Doubles as the mark of a texture without a label: the init methods replace the description only
// while it still equals this text. The first label therefore wins, and a "STRING ..." label
// survives the image and data steps that run after it.
const char* const INITIAL_DESCRIPTION = "NOT INITIALIZED YET";

// Bits per pixel and GL upload of each format code, indexed by code. A row
// with uploadable false cannot be given to glTexImage2D.
struct FormatRow {
  // The size reported for the format code, which can differ from what GL stores: BGRA8888 has 0
  // here, and getStoredBitsPerPixel corrects it to 32.
  int32_t bitsPerPixel;
  bool uploadable;
  GLenum internalFormat;
  GLenum format;
  GLenum type;
};

const FormatRow FORMATS[] = {
    {0, false, 0, 0, 0},                                                 // 0: not initialised
    {32, true, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},                      // 1: RGBA8888
    // GL_EXT_texture_format_BGRA8888 requires the internal format to be
    // GL_BGRA_EXT as well; the texels are stored as RGBA all the same.
    {0, true, GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE},               // 2: BGRA8888
    {24, true, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},                        // 3: RGB888
    {16, true, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},                 // 4: RGB565
    {8, true, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},                     // 5: A8
    {8, false, 0, 0, 0},                                                 // 6: L8
    {16, true, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},  // 7: AI88
    {16, true, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},             // 8: RGBA4444
    {16, true, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},             // 9: RGB5A1
    {4, false, 0, 0, 0},                                                 // 10: PVRTC4
    {2, false, 0, 0, 0},                                                 // 11: PVRTC2
};
constexpr int32_t FORMAT_COUNT = sizeof(FORMATS) / sizeof(FORMATS[0]);

// Null for code 0, negative codes and codes past the table, so callers need a single null check.
// With 12 rows, codes 1 to 11 give a row; that row may still not be uploadable, which is a
// separate test.
const FormatRow* formatRow(int32_t pixelFormat) {
  return pixelFormat > 0 && pixelFormat < FORMAT_COUNT ? &FORMATS[pixelFormat] : nullptr;
}

// Rests on nextPot giving a power of two back unchanged: 64 stays 64, while 100 becomes 128 and so
// fails the comparison.
bool isPowerOfTwo(uint32_t value) { return util::MathUtils::nextPot(value) == value; }

// False, logged, when a side exceeds what the current context can hold. No
// context current reads a maximum of 0, so nothing fits.
bool fitsMaxTextureSize(uint32_t pixelsWide, uint32_t pixelsHigh) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const uint32_t limit = maxSize > 0 ? static_cast<uint32_t>(maxSize) : 0;
  if (pixelsWide <= limit && pixelsHigh <= limit) return true;
  VREK_LOG_WARNING("Texture2D: refused a %ux%u texture; the largest side OpenGL ES allows is %d.", pixelsWide,
                   pixelsHigh, maxSize);
  return false;
}

// Maps 0..1 to 0..255, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128. The negated test also
// sends NaN to 0, which a plain "fraction <= 0" would let through to the cast.
uint8_t toByte(float fraction) {
  if (!(fraction > 0)) return 0;
  if (fraction >= 1) return 255;
  return static_cast<uint8_t>(fraction * 255.0f + 0.5f);
}

// Process-wide state. The set is never destroyed, so textures that static
// caches release at exit can still leave it.
std::set<const Texture2D*>& liveTextures() {
  static std::set<const Texture2D*>* textures = new std::set<const Texture2D*>();
  return *textures;
}

}  // namespace

// Makes no GL call, so an object can be constructed before there is storage for it; the GL name is
// generated by the first initWithData that passes its checks.
Texture2D::Texture2D() : description(INITIAL_DESCRIPTION) { liveTextures().insert(this); }

// A texture that holds no GL name makes no GL call here, so it can be destroyed without a context.
// One that still has a name must go while its own context is current, or the delete would hit
// whatever texture has that name in another context.
Texture2D::~Texture2D() {
  VREK_LOG_DEBUG("deallocing Texture2D %u.", name);
  if (name != 0) glDeleteTextures(1, &name);
  liveTextures().erase(this);
}

// Both checks come before any change, so a refused call leaves an earlier texture and its fields
// as they were. A repeated call reuses the GL name and replaces its storage. size is the part of
// the wide x high texels that holds content, and may be smaller than the storage. By the rules of
// glTexImage2D, null data allocates storage with undefined texels.
bool Texture2D::initWithData(const void* data, int32_t format, uint32_t wide, uint32_t high,
                             const Dimension2D& size) {
  const FormatRow* row = formatRow(format);
  if (row == nullptr || !row->uploadable) {
    VREK_LOG_WARNING("Texture2D: pixel format %d cannot be uploaded.", format);
    return false;
  }
  if (!fitsMaxTextureSize(wide, high)) return false;

  if (description == INITIAL_DESCRIPTION) description = "DATA";
  // Rows are tightly packed. With GL's default alignment of 4, an RGB888 row of 5 pixels (15
  // bytes) would be read as 16, and each following row would start a byte further off.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (name == 0) glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);

  // The storage is set first so that the parameters below judge the new
  // sides.
  pixelsWide = wide;
  pixelsHigh = high;
  // Needs the name generated above, since setTexParameters returns early without one. Clamping
  // both ways also means it cannot throw here, whatever the sides are. A call on a texture that
  // was set to nearest filtering puts it back to linear.
  setTexParameters(TexParams{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
  antialiased = true;

  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(row->internalFormat), static_cast<GLsizei>(wide),
               static_cast<GLsizei>(high), 0, row->format, row->type, data);

  contentSize = size;
  pixelFormat = format;
  // The texture coordinates at which the content ends: content 100 wide in a texture 128 wide
  // gives 100 / 128 = 0.78125. A zero side gives 0 instead of a division by zero.
  maxS = wide != 0 ? size.width / static_cast<float>(wide) : 0.0f;
  maxT = high != 0 ? size.height / static_cast<float>(high) : 0.0f;
  // Raw texels are taken as not premultiplied. A caller whose texels are premultiplied has to set
  // the flag after this method returns, as initPremultipliedATextureWithImage does.
  premultipliedAlpha = false;
  return true;
}

bool Texture2D::initWithImage(const SPImage& image) { return initWithImage(image, graphics::RenderDefaults::current()); }

bool Texture2D::initWithImage(const SPImage& image, const graphics::RenderDefaults& defaults) {
  if (!image) {
    VREK_LOG_DEBUG("Texture2D. Can't create Texture. UIImage is nil");
    return false;
  }
  // Negative sides become 0 before the cast, which would otherwise turn them into huge unsigned
  // sides.
  uint32_t wide = static_cast<uint32_t>(std::max<int32_t>(image->getWidth(), 0));
  uint32_t high = static_cast<uint32_t>(std::max<int32_t>(image->getHeight(), 0));
  // Without non-power-of-two textures the storage grows to the next powers of two, so a 100x30
  // image goes into 128x32. The image keeps its own size, and the rest becomes padding.
  if (!defaults.npotTextures) {
    wide = static_cast<uint32_t>(util::MathUtils::nextPot(wide));
    high = static_cast<uint32_t>(util::MathUtils::nextPot(high));
  }
  return initPremultipliedATextureWithImage(image, wide, high);
}

// wide and high are the sides of the storage and must be at least the image's. The texels are
// built in a buffer on the CPU first, so the source image is not modified.
bool Texture2D::initPremultipliedATextureWithImage(const SPImage& image, uint32_t wide, uint32_t high) {
  if (!image) {
    VREK_LOG_WARNING("Texture2D: no image to upload.");
    return false;
  }
  const uint32_t imageWide = static_cast<uint32_t>(std::max<int32_t>(image->getWidth(), 0));
  const uint32_t imageHigh = static_cast<uint32_t>(std::max<int32_t>(image->getHeight(), 0));
  const uint8_t* source = image->getPixels();
  // Missing pixels are an error only for an image that has an area; an empty image passes, and its
  // texture is filled with zeros.
  if (source == nullptr && imageWide != 0 && imageHigh != 0) {
    VREK_LOG_WARNING("Texture2D: the %ux%u image has no pixels.", imageWide, imageHigh);
    return false;
  }
  // The copy and padding loops below depend on this: a smaller side would make them write past the
  // buffer.
  if (wide < imageWide || high < imageHigh) {
    VREK_LOG_WARNING("Texture2D: a %ux%u texture cannot hold a %ux%u image.", wide, high, imageWide, imageHigh);
    return false;
  }
  if (!fitsMaxTextureSize(wide, high)) return false;

  if (description == INITIAL_DESCRIPTION) description = "IMAGE";

  int32_t format = IMAGE_WITH_ALPHA_PIXEL_FORMAT;
  if (!image->hasAlphaChannel()) {
    if (image->getBitsPerComponent() >= 8) {
      format = RGB888;
    } else {
      VREK_LOG_DEBUG("Texture2D: Using RGB565 texture since image has no alpha");
      format = RGB565;
    }
  }
  // Follows the source pixels, not the upload format: an image bound for RGB565 is still read at
  // three bytes a pixel and packed at the end.
  const size_t bytesPerPixel = image->hasAlphaChannel() ? 4 : 3;
  const bool premultiply = image->hasAlphaChannel() && !image->isPremultiplied();

  // The image in the top-left corner; padding columns repeat each row's last
  // pixel and padding rows repeat the last row.
  const size_t sourceStride = imageWide * bytesPerPixel;
  const size_t stride = wide * bytesPerPixel;
  const size_t bufferSize = stride * high;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]());
  if (imageWide != 0 && imageHigh != 0) {
    for (uint32_t y = 0; y < imageHigh; ++y) {
      uint8_t* row = buffer.get() + y * stride;
      std::memcpy(row, source + y * sourceStride, sourceStride);
      if (premultiply) premultiplyRGBA(row, row, imageWide);
      // Taken after premultiplication, so the padding repeats the colour actually stored. Linear
      // filtering at the content's edge blends in the neighbouring texel, and zeroed padding would
      // show there as a dark or transparent fringe.
      const uint8_t* edge = row + sourceStride - bytesPerPixel;
      for (uint8_t* pixel = row + sourceStride; pixel < row + stride; pixel += bytesPerPixel) {
        std::memcpy(pixel, edge, bytesPerPixel);
      }
    }
    // This row already has its padding columns, so copying whole strides fills the bottom-right
    // corner too.
    const uint8_t* lastRow = buffer.get() + (imageHigh - 1) * stride;
    for (uint32_t y = imageHigh; y < high; ++y) std::memcpy(buffer.get() + y * stride, lastRow, stride);
  }

  if (format == RGB565) {
    const size_t count = static_cast<size_t>(wide) * high;
    std::unique_ptr<uint8_t[]> packed(new uint8_t[count * 2]);
    uint16_t* to = reinterpret_cast<uint16_t*>(packed.get());
    const uint8_t* from = buffer.get();
    for (size_t i = 0; i < count; ++i, from += 3) {
      // Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) gives 31 << 11 | 32 <<
      // 5 | 0 = 0xFC00. The value is written as a native 16-bit integer, which is how GL reads
      // GL_UNSIGNED_SHORT_5_6_5.
      to[i] = static_cast<uint16_t>(((from[0] >> 3) << 11) | ((from[1] >> 2) << 5) | (from[2] >> 3));
    }
    buffer = std::move(packed);
  }

  const Dimension2D size(static_cast<float>(imageWide), static_cast<float>(imageHigh));
  if (!initWithData(buffer.get(), format, wide, high, size)) return false;
  // Has to follow initWithData, which resets the flag to false.
  premultipliedAlpha = true;
  return true;
}

// Renders the text on the CPU, then takes the same path as any image, with the current render
// defaults. When rendering fails no GL call has been made, though the label is already set.
bool Texture2D::initWithString(const std::string& text, const SPFont& font, const Color4<float>& color,
                               float strokeWidth) {
  if (!font) {
    VREK_LOG_WARNING("Texture2D: no font to render the text with.");
    return false;
  }
  if (description == INITIAL_DESCRIPTION) {
    description = "STRING " + font->toCSSString() + ", " + Dimension2D(0, 0).toString() + ": " + text;
  }
  const SPImage image = std::make_shared<Image>();
  const Color4<uint8_t> bytes(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
  if (!image->initWithString(text, 0, 0, 51, font, bytes, strokeWidth)) return false;
  return initWithImage(image);
}

// For a run that is rendered already: text and font serve the label alone, so a null font merely
// leaves the labelling to the image step.
bool Texture2D::initWithRenderedString(const SPImage& image, const std::string& text, const SPFont& font) {
  if (description == INITIAL_DESCRIPTION && font) {
    description = "STRING " + font->toCSSString() + ", " + Dimension2D(0, 0).toString() + ": " + text;
  }
  return initWithImage(image);
}

// Replaces a rectangle of existing storage. data must be tightly packed in the texture's current
// pixelFormat, which storeAsRGBA8888 may have changed. Empty rectangles and textures without
// storage return false before any GL call.
bool Texture2D::updateRegion(const void* data, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const FormatRow* row = formatRow(pixelFormat);
  if (name == 0 || row == nullptr || !row->uploadable || data == nullptr || width == 0 || height == 0) return false;
  // Compares by subtraction because x + width can wrap: 10 + 0xFFFFFFFF is 9 and would seem to
  // fit. Testing x first keeps pixelsWide - x from going below zero.
  if (x > pixelsWide || width > pixelsWide - x || y > pixelsHigh || height > pixelsHigh - y) return false;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), row->format, row->type, data);
  return true;
}

// Attaches the texture to a temporary framebuffer, since OpenGL ES 2 has no call that reads a
// texture directly. read runs only when the framebuffer is complete, and its row 0 is the
// texture's first uploaded row, so nothing is flipped. The earlier framebuffer binding is restored
// either way, so a caller can be in the middle of drawing to another target.
bool Texture2D::readThroughFramebuffer(const std::function<void()>& read) const {
  GLint previousFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  GLuint reader = 0;
  glGenFramebuffers(1, &reader);
  glBindFramebuffer(GL_FRAMEBUFFER, reader);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    read();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glDeleteFramebuffers(1, &reader);
  return complete;
}

// Reads the texels back as RGBA and specifies the same GL name anew, so the name and its filter
// and wrap parameters stay valid. True also means there was nothing to convert; after a failed
// read the storage and the format are unchanged. Once converted, the texture is eligible for
// extendEdges, and updateRegion expects RGBA data.
bool Texture2D::storeAsRGBA8888() {
  if (pixelFormat != BGRA8888 || name == 0) return true;
  std::vector<uint8_t> texels(static_cast<size_t>(pixelsWide) * pixelsHigh * 4u);
  const bool read = readThroughFramebuffer([&]() {
    glReadPixels(0, 0, static_cast<GLsizei>(pixelsWide), static_cast<GLsizei>(pixelsHigh), GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
  });
  if (!read) {
    VREK_LOG_WARNING("Texture2D: the texels of texture %u could not be read to store them as RGBA.", name);
    return false;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(pixelsWide), static_cast<GLsizei>(pixelsHigh), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  pixelFormat = RGBA8888;
  return true;
}

// Copies the content's last column and row one texel outward into the padding. One texel is enough
// for linear filtering, which reads at most the next texel at the content's edge. With content 100
// wide in 128, column 100 becomes a copy of column 99 and columns 101 to 127 are left alone.
bool Texture2D::extendEdges() {
  if (!edgesStale) return true;
  // The content's texels: a supersampled canvas may end inside a texel.
  const uint32_t wide = std::min(pixelsWide, static_cast<uint32_t>(std::ceil(std::max(contentSize.width, 0.0f))));
  const uint32_t high = std::min(pixelsHigh, static_cast<uint32_t>(std::ceil(std::max(contentSize.height, 0.0f))));
  const bool column = wide < pixelsWide;
  const bool row = high < pixelsHigh;
  // No storage, no content or no padding on either side leaves nothing to extend, so the edges
  // count as up to date.
  if (name == 0 || wide == 0 || high == 0 || (!column && !row)) {
    edgesStale = false;
    return true;
  }
  // The flag stays set here and after a failed read, so a later call tries again.
  if (pixelFormat != RGBA8888) return false;
  // The last column, the last row and, after it, the corner texel.
  std::vector<uint8_t> lastColumn(static_cast<size_t>(high) * 4u);
  std::vector<uint8_t> lastRow((static_cast<size_t>(wide) + 1u) * 4u);
  const bool read = readThroughFramebuffer([&]() {
    if (column) {
      glReadPixels(static_cast<GLint>(wide - 1), 0, 1, static_cast<GLsizei>(high), GL_RGBA, GL_UNSIGNED_BYTE,
                   lastColumn.data());
    }
    if (row) {
      glReadPixels(0, static_cast<GLint>(high - 1), static_cast<GLsizei>(wide), 1, GL_RGBA, GL_UNSIGNED_BYTE,
                   lastRow.data());
      // Repeats the last content texel into the spare slot for the corner. With wide = 3 the row
      // has 16 bytes, and bytes 8 to 11 are copied to 12 to 15.
      std::copy(lastRow.end() - 8, lastRow.end() - 4, lastRow.end() - 4);
    }
  });
  if (!read) {
    VREK_LOG_WARNING("Texture2D: the edges of texture %u could not be read to extend them.", name);
    return false;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, name);
  if (column) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(wide), 0, 1, static_cast<GLsizei>(high), GL_RGBA,
                    GL_UNSIGNED_BYTE, lastColumn.data());
  }
  if (row) {
    // The corner texel goes along only when there is a padding column to hold it; otherwise wide
    // is the full side, and one more texel would make GL reject the upload.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(high), static_cast<GLsizei>(column ? wide + 1 : wide), 1,
                    GL_RGBA, GL_UNSIGNED_BYTE, lastRow.data());
  }
  edgesStale = false;
  return true;
}

static_assert(GL_LINEAR == 0x2601 && GL_CLAMP_TO_EDGE == 0x812F, "the initial parameters in Texture2D.h");

// OpenGL ES 2 cannot sample a texture with other sides under a repeating wrap, so that combination
// throws before anything changes. The sides must therefore be current before the call. Without a
// GL name the check still runs, but the parameters are not remembered.
void Texture2D::setTexParameters(const TexParams& parameters) {
  const bool clamped = parameters.wrapS == GL_CLAMP_TO_EDGE && parameters.wrapT == GL_CLAMP_TO_EDGE;
  if (!clamped && !(isPowerOfTwo(pixelsWide) && isPowerOfTwo(pixelsHigh))) {
    VREK_THROW(IllegalArgumentException, "A texture whose sides are not powers of two can only clamp to the edge.");
  }
  if (name == 0) return;
  texParams = parameters;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(parameters.minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(parameters.magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(parameters.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(parameters.wrapT));
}

// Call it after the texture is filled, because initWithData sets linear filtering and antialiased
// again.
void Texture2D::setAliasTexParameters() {
  setTexParameters(TexParams{GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
  antialiased = false;
}

int32_t Texture2D::bitsPerPixelForFormat() const { return bitsPerPixelForFormat(pixelFormat); }

// 0 stands for an unknown code and also for BGRA8888, so it is no basis for memory sizes;
// getStoredBitsPerPixel is.
int32_t Texture2D::bitsPerPixelForFormat(int32_t format) {
  const FormatRow* row = formatRow(format);
  return row != nullptr ? row->bitsPerPixel : 0;
}

uint32_t Texture2D::getStoredBitsPerPixel() const {
  return pixelFormat == BGRA8888 ? 32u : static_cast<uint32_t>(bitsPerPixelForFormat());
}

uint32_t Texture2D::getStoredBytesPerPixel() const { return getStoredBitsPerPixel() / 8u; }

// Widened to 64 bits before multiplying: 16384 x 16384 at 32 bits is 2^33 bits, too many for
// 32-bit arithmetic, though only 1 GiB. Dividing last keeps formats below one byte a pixel from
// rounding to 0.
uint64_t Texture2D::getMemoryBytes() const {
  return static_cast<uint64_t>(pixelsWide) * pixelsHigh * getStoredBitsPerPixel() / 8;
}

// Changes the current render defaults, not any texture: it takes effect when initWithImage next
// chooses storage sides from them.
void Texture2D::setNPOTEnabled(bool enabled) { graphics::RenderDefaults::current().npotTextures = enabled; }

bool Texture2D::isNPOTEnabled() { return graphics::RenderDefaults::current().npotTextures; }

// The live set itself, not a copy: creating or destroying a texture while iterating over it
// changes the set underneath the loop.
const std::set<const Texture2D*>& Texture2D::getLiveTextures() { return liveTextures(); }

// Sizes come from the storage sides, so padding counts: a 100x30 image stored as RGBA in 128x32 is
// logged as 16384 bytes, not 12000.
void Texture2D::logMemoryInfo() {
  uint64_t total = 0;
  for (const Texture2D* texture : liveTextures()) {
    const uint64_t bytes = texture->getMemoryBytes();
    total += bytes;
    VREK_LOG_INFO("Texture %u %ux%u Memory: %" PRIu64 " bytes: %s", texture->getName(), texture->getPixelsWide(),
                  texture->getPixelsHigh(), bytes, texture->getDescription().c_str());
  }
  VREK_LOG_INFO("Total Textures: %zu Memory: %" PRIu64 " bytes", liveTextures().size(), total);
}

}  // namespace tarvo
