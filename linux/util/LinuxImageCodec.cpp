#include "linux/util/LinuxImageCodec.h"

#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "linux/util/LinuxPhotoAlbum.h"
#include "linux/util/LinuxTextRasterizer.h"
#include "tarvo/Log.h"
#include "tarvo/PixelConversion.h"

// Every decoder and encoder below follows one pattern around the C
// libraries' error exits, which longjmp out of library code: all state that
// must survive the jump (library structures, buffers, the message) lives in a
// state object owned by the caller's frame, whose destructor releases it;
// the function that calls setjmp keeps no local that it reads after the
// jump and holds no object with a destructor; the callbacks that jump hold
// none either.

namespace tarvo {
namespace util {

namespace {

const size_t MESSAGE_LENGTH = 256;
// What one decoding may hold: the pixels of the largest image.
const uint64_t MAX_DECODING_BYTES = static_cast<uint64_t>(Image::MAX_DIMENSION) * Image::MAX_DIMENSION * 4;
// The most scans a JPEG may have.
const int MAX_JPEG_SCANS = 500;
const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPNG(const uint8_t* bytes, size_t length) {
  return length >= sizeof(PNG_SIGNATURE) && memcmp(bytes, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) == 0;
}

bool isJPEG(const uint8_t* bytes, size_t length) {
  return length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool isGIF(const uint8_t* bytes, size_t length) {
  return length >= 6 && (memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0);
}

bool isAcceptableSize(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= static_cast<uint64_t>(Image::MAX_DIMENSION) &&
         height <= static_cast<uint64_t>(Image::MAX_DIMENSION);
}

// ---- PNG ----

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  size_t offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::unique_ptr<uint8_t[]> pixels;
  std::unique_ptr<png_bytep[]> rows;
  char message[MESSAGE_LENGTH] = "";

  ~PngReader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint8_t* buffer = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  std::unique_ptr<png_bytep[]> rows;
  char message[MESSAGE_LENGTH] = "";

  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    free(buffer);
  }
};

// The error callbacks keep the message and jump back to the setjmp of the
// operation; the read and write callbacks raise errors through png_error.
void onPngReadError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  snprintf(reader->message, sizeof(reader->message), "%s", message);
  png_longjmp(png, 1);
}

void onPngWriteError(png_structp png, png_const_charp message) {
  auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
  snprintf(writer->message, sizeof(writer->message), "%s", message);
  png_longjmp(png, 1);
}

// Warnings (unknown chunks, damaged ancillary chunks, odd profiles) do not
// stop decoding and are not worth a log line per image.
void onPngWarning(png_structp, png_const_charp) {}

void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > reader->length - reader->offset) png_error(png, "The PNG data ends early.");
  memcpy(out, reader->bytes + reader->offset, count);
  reader->offset += count;
}

void writePngBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (count > writer->capacity - writer->size) {
    size_t capacity = writer->capacity == 0 ? 4096 : writer->capacity;
    while (capacity - writer->size < count) {
      if (capacity > SIZE_MAX / 2) png_error(png, "The PNG file is too large.");
      capacity *= 2;
    }
    auto* grown = static_cast<uint8_t*>(realloc(writer->buffer, capacity));
    if (grown == nullptr) png_error(png, "No memory for the PNG file.");
    writer->buffer = grown;
    writer->capacity = capacity;
  }
  memcpy(writer->buffer + writer->size, data, count);
  writer->size += count;
}

void flushPngBytes(png_structp) {}

// Reads the whole image into reader.pixels as straight RGBA.
bool readPng(PngReader& reader) {
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onPngReadError, onPngWarning);
  if (reader.png == nullptr) {
    snprintf(reader.message, sizeof(reader.message), "libpng could not start.");
    return false;
  }
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) {
    snprintf(reader.message, sizeof(reader.message), "libpng could not start.");
    return false;
  }
  if (setjmp(png_jmpbuf(reader.png))) return false;

  png_set_user_limits(reader.png, Image::MAX_DIMENSION, Image::MAX_DIMENSION);
  png_set_read_fn(reader.png, &reader, readPngBytes);
  png_read_info(reader.png, reader.info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  png_get_IHDR(reader.png, reader.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (!isAcceptableSize(width, height)) png_error(reader.png, "The PNG image size is out of range.");

  const bool transparency = png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(reader.png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(reader.png);
  if (transparency) png_set_tRNS_to_alpha(reader.png);
  if (bitDepth == 16) png_set_scale_16(reader.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(reader.png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
    png_set_filler(reader.png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  if (png_get_rowbytes(reader.png, reader.info) != static_cast<size_t>(width) * 4) {
    png_error(reader.png, "The PNG layout did not expand to RGBA.");
  }

  reader.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
  reader.rows.reset(new (std::nothrow) png_bytep[height]);
  if (!reader.pixels || !reader.rows) png_error(reader.png, "No memory for the PNG pixels.");
  for (png_uint_32 row = 0; row < height; ++row) {
    reader.rows[row] = reader.pixels.get() + static_cast<size_t>(row) * width * 4;
  }
  png_read_image(reader.png, reader.rows.get());
  reader.width = width;
  reader.height = height;
  return true;
}

bool writePng(PngWriter& writer, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, onPngWriteError, onPngWarning);
  if (writer.png == nullptr) {
    snprintf(writer.message, sizeof(writer.message), "libpng could not start.");
    return false;
  }
  writer.info = png_create_info_struct(writer.png);
  writer.rows.reset(new (std::nothrow) png_bytep[height]);
  if (writer.info == nullptr || !writer.rows) {
    snprintf(writer.message, sizeof(writer.message), "libpng could not start.");
    return false;
  }
  for (int32_t row = 0; row < height; ++row) {
    writer.rows[row] = const_cast<png_bytep>(pixels) + static_cast<size_t>(row) * width * channels;
  }
  if (setjmp(png_jmpbuf(writer.png))) return false;

  png_set_write_fn(writer.png, &writer, writePngBytes, flushPngBytes);
  png_set_IHDR(writer.png, writer.info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png, writer.info);
  png_write_image(writer.png, writer.rows.get());
  png_write_end(writer.png, nullptr);
  return true;
}

// ---- JPEG ----

// The library's error manager first, so that the library's pointer to it
// is a pointer to the whole.
struct JpegErrorManager {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct JpegReader {
  jpeg_decompress_struct info;
  JpegErrorManager error;
  jpeg_progress_mgr progress;
  bool created = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::unique_ptr<uint8_t[]> pixels;

  JpegReader() { error.message[0] = '\0'; }
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

struct JpegWriter {
  jpeg_compress_struct info;
  JpegErrorManager error;
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;

  JpegWriter() { error.message[0] = '\0'; }
  ~JpegWriter() {
    if (created) jpeg_destroy_compress(&info);
    free(buffer);
  }
};

void onJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  if (info->err->msg_code == JERR_NO_BACKING_STORE) {
    // libjpeg asks for a backing store when its memory limit is reached.
    snprintf(error->message, sizeof(error->message), "The JPEG needs more than the %ld bytes of memory left to decode it.",
             info->mem->max_memory_to_use);
  } else {
    (*info->err->format_message)(info, error->message);
  }
  longjmp(error->jump, 1);
}

// Warnings of damaged data are counted and decoding goes on, except the one
// saying that the data ended before the image did: a truncated file is
// refused. Trace messages (levels 0 and above) are dropped.
void onJpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF) onJpegError(info);
  info->err->num_warnings++;
}

// Every scan of a progressive JPEG passes over all of its coefficients; a
// file has a few to a few dozen, and more than MAX_JPEG_SCANS only cost
// time. libjpeg calls this as it reads the file, between scans and rows.
void onJpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
  if (scan <= MAX_JPEG_SCANS) return;
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  snprintf(error->message, sizeof(error->message), "The JPEG has more than %d scans.", MAX_JPEG_SCANS);
  longjmp(error->jump, 1);
}

void installJpegErrorManager(JpegErrorManager& error) {
  jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegError;
  error.manager.emit_message = onJpegMessage;
}

// RGB from one JPEG scan line of the given colour layout, into RGBA.
void expandJpegRow(const uint8_t* from, uint8_t* to, uint32_t width, int components, bool invertedCMYK) {
  for (uint32_t x = 0; x < width; ++x, to += 4) {
    if (components == 1) {
      to[0] = to[1] = to[2] = from[x];
    } else if (components == 3) {
      memcpy(to, from + x * 3, 3);
    } else {
      const uint8_t* cmyk = from + x * 4;
      // Inverted CMYK holds 255 - ink, so each channel is already the light
      // left by that ink.
      const uint32_t k = invertedCMYK ? cmyk[3] : 255 - cmyk[3];
      for (int channel = 0; channel < 3; ++channel) {
        const uint32_t light = invertedCMYK ? cmyk[channel] : 255 - cmyk[channel];
        // The light both inks leave, their product as for colour and alpha.
        to[channel] = premultipliedChannel(light, k);
      }
    }
    to[3] = 255;
  }
}

bool readJpeg(JpegReader& reader, const uint8_t* bytes, size_t length) {
  reader.info.err = &reader.error.manager;
  installJpegErrorManager(reader.error);
  if (setjmp(reader.error.jump)) return false;

  jpeg_create_decompress(&reader.info);
  reader.created = true;
  jpeg_mem_src(&reader.info, bytes, static_cast<unsigned long>(length));
  jpeg_read_header(&reader.info, TRUE);
  if (!isAcceptableSize(reader.info.image_width, reader.info.image_height)) {
    snprintf(reader.error.message, sizeof(reader.error.message), "The JPEG image size %ux%u is out of range.",
             reader.info.image_width, reader.info.image_height);
    return false;
  }
  // libjpeg's whole-image buffers (the coefficients of a progressive file)
  // get what the decoded pixels leave of the decoding memory; past that it
  // fails instead of allocating. 0 would mean no limit.
  const uint64_t pixelBytes = static_cast<uint64_t>(reader.info.image_width) * reader.info.image_height * 4;
  reader.info.mem->max_memory_to_use = static_cast<long>(std::max<uint64_t>(MAX_DECODING_BYTES - pixelBytes, 1));
  reader.progress.progress_monitor = onJpegProgress;
  reader.info.progress = &reader.progress;
  switch (reader.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      reader.info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      reader.info.out_color_space = JCS_CMYK;
      break;
    default:
      reader.info.out_color_space = JCS_RGB;
      break;
  }
  jpeg_start_decompress(&reader.info);
  const uint32_t width = reader.info.output_width;
  const uint32_t height = reader.info.output_height;
  const int components = reader.info.output_components;
  if (!isAcceptableSize(width, height) || (components != 1 && components != 3 && components != 4)) {
    snprintf(reader.error.message, sizeof(reader.error.message), "Unexpected JPEG output layout.");
    return false;
  }
  reader.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
  if (!reader.pixels) {
    snprintf(reader.error.message, sizeof(reader.error.message), "No memory for the JPEG pixels.");
    return false;
  }
  JSAMPARRAY line = (*reader.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&reader.info), JPOOL_IMAGE,
                                                      width * components, 1);
  const bool invertedCMYK = components == 4 && reader.info.saw_Adobe_marker;
  while (reader.info.output_scanline < height) {
    const uint32_t row = reader.info.output_scanline;
    if (jpeg_read_scanlines(&reader.info, line, 1) != 1) {
      snprintf(reader.error.message, sizeof(reader.error.message), "The JPEG data ends early.");
      return false;
    }
    expandJpegRow(line[0], reader.pixels.get() + static_cast<size_t>(row) * width * 4, width, components,
                  invertedCMYK);
  }
  jpeg_finish_decompress(&reader.info);
  reader.width = width;
  reader.height = height;
  return true;
}

bool writeJpeg(JpegWriter& writer, const uint8_t* pixels, int32_t width, int32_t height, int32_t quality) {
  writer.info.err = &writer.error.manager;
  installJpegErrorManager(writer.error);
  if (setjmp(writer.error.jump)) return false;

  jpeg_create_compress(&writer.info);
  writer.created = true;
  jpeg_mem_dest(&writer.info, &writer.buffer, &writer.size);
  writer.info.image_width = static_cast<JDIMENSION>(width);
  writer.info.image_height = static_cast<JDIMENSION>(height);
  writer.info.input_components = 3;
  writer.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&writer.info);
  jpeg_set_quality(&writer.info, quality, TRUE);
  // Full-resolution chroma: halved chroma bleeds colour across sharp edges,
  // which saved pictures of canvases and screens are full of.
  for (int component = 0; component < writer.info.num_components; ++component) {
    writer.info.comp_info[component].h_samp_factor = 1;
    writer.info.comp_info[component].v_samp_factor = 1;
  }
  jpeg_start_compress(&writer.info, TRUE);
  while (writer.info.next_scanline < writer.info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels) + static_cast<size_t>(writer.info.next_scanline) * width * 3;
    jpeg_write_scanlines(&writer.info, &row, 1);
  }
  jpeg_finish_compress(&writer.info);
  return true;
}

// ---- GIF ----

struct GifReader {
  GifFileType* gif = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  size_t offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // The first frame's colour indices, lines in file order, and its colours.
  std::vector<GifByteType> indices;
  std::vector<GifColorType> colours;
  std::unique_ptr<uint8_t[]> pixels;
  char message[MESSAGE_LENGTH] = "";

  ~GifReader() {
    if (gif != nullptr) {
      int error = 0;
      DGifCloseFile(gif, &error);
    }
  }
};

// giflib treats a short read as the end of the data.
int readGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<GifReader*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t copied = std::min(static_cast<size_t>(count), reader->length - reader->offset);
  memcpy(out, reader->bytes + reader->offset, copied);
  reader->offset += copied;
  return static_cast<int>(copied);
}

void setGifMessage(GifReader& reader, int error) {
  const char* text = GifErrorString(error);
  snprintf(reader.message, sizeof(reader.message), "%s", text != nullptr ? text : "unknown giflib error");
}

// The row of a frame that the index-th line of its data fills: in file
// order, or in the four passes of an interlaced frame (every 8th row from
// 0, every 8th from 4, every 4th from 2, every 2nd from 1).
uint32_t gifFrameRow(uint32_t index, uint32_t height, bool interlaced) {
  if (!interlaced) return index;
  const uint32_t starts[] = {0, 4, 2, 1};
  const uint32_t steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const uint32_t rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
    if (index < rows) return starts[pass] + index * steps[pass];
    index -= rows;
  }
  return height;
}

// Reads the colour indices of the frame whose descriptor was just read into
// reader.indices, line by line. The frame's size is checked first, and the
// buffer grows as lines really arrive (never past the frame's size), so a
// frame that claims more than its data holds costs only what was decoded.
bool readGifFrame(GifReader& reader) {
  GifFileType* gif = reader.gif;
  const GifImageDesc& place = gif->Image;
  if (place.Width <= 0 || place.Height <= 0 || place.Left < 0 || place.Top < 0) {
    snprintf(reader.message, sizeof(reader.message), "The GIF image has no pixels.");
    return false;
  }
  if (place.Width > gif->SWidth || place.Height > gif->SHeight) {
    snprintf(reader.message, sizeof(reader.message), "The GIF frame of %dx%d is larger than its screen of %dx%d.",
             place.Width, place.Height, gif->SWidth, gif->SHeight);
    return false;
  }
  const size_t width = static_cast<size_t>(place.Width);
  const size_t size = width * static_cast<size_t>(place.Height);
  for (int line = 0; line < place.Height; ++line) {
    const size_t end = (static_cast<size_t>(line) + 1) * width;
    if (end > reader.indices.capacity()) reader.indices.reserve(std::min(size, std::max(end, 2 * reader.indices.capacity())));
    reader.indices.resize(end);
    if (DGifGetLine(gif, reader.indices.data() + end - width, place.Width) != GIF_OK) {
      setGifMessage(reader, gif->Error);
      return false;
    }
  }
  return true;
}

// Skips the image data of a frame whose descriptor was just read, block by
// block, without decoding it.
bool skipGifFrame(GifReader& reader) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(reader.gif, &codeSize, &block) != GIF_OK) return false;
  while (block != nullptr) {
    if (DGifGetCodeNext(reader.gif, &block) != GIF_OK) return false;
  }
  return true;
}

// Composites the first frame into reader.pixels, premultiplied RGBA (every
// pixel is either opaque or fully transparent). The file is read record by
// record: the first frame is decoded, the data of later ones skipped, and
// the trailer must be reached.
bool readGif(GifReader& reader) {
  int error = 0;
  reader.gif = DGifOpen(&reader, readGifBytes, &error);
  if (reader.gif == nullptr) {
    setGifMessage(reader, error);
    return false;
  }
  GifFileType* gif = reader.gif;
  if (!isAcceptableSize(gif->SWidth > 0 ? gif->SWidth : 0, gif->SHeight > 0 ? gif->SHeight : 0)) {
    snprintf(reader.message, sizeof(reader.message), "The GIF screen size %dx%d is out of range.", gif->SWidth,
             gif->SHeight);
    return false;
  }
  bool frameRead = false;
  GifImageDesc place = {};
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      setGifMessage(reader, gif->Error);
      return false;
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
        setGifMessage(reader, gif->Error);
        return false;
      }
      // The graphic control block before the first frame holds its
      // transparent index.
      GraphicsControlBlock control;
      if (!frameRead && code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
          setGifMessage(reader, gif->Error);
          return false;
        }
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) {
        setGifMessage(reader, gif->Error);
        return false;
      }
      if (frameRead) {
        if (!skipGifFrame(reader)) {
          setGifMessage(reader, gif->Error);
          return false;
        }
        continue;
      }
      if (!readGifFrame(reader)) return false;
      place = gif->Image;
      // The colour table of the frame, or the screen's: taken now, as each
      // later descriptor replaces the frame's.
      const ColorMapObject* table = place.ColorMap != nullptr ? place.ColorMap : gif->SColorMap;
      if (table == nullptr || table->Colors == nullptr) {
        snprintf(reader.message, sizeof(reader.message), "The GIF image has no colour table.");
        return false;
      }
      reader.colours.assign(table->Colors, table->Colors + table->ColorCount);
      frameRead = true;
    }
  }
  if (!frameRead) {
    snprintf(reader.message, sizeof(reader.message), "The GIF holds no image.");
    return false;
  }

  const uint32_t width = static_cast<uint32_t>(gif->SWidth);
  const uint32_t height = static_cast<uint32_t>(gif->SHeight);
  reader.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]());
  if (!reader.pixels) {
    snprintf(reader.message, sizeof(reader.message), "No memory for the GIF pixels.");
    return false;
  }
  const uint32_t left = static_cast<uint32_t>(place.Left);
  const uint32_t top = static_cast<uint32_t>(place.Top);
  const uint32_t frameWidth = static_cast<uint32_t>(place.Width);
  const uint32_t frameHeight = static_cast<uint32_t>(place.Height);
  const uint32_t visibleWidth = left < width ? std::min(frameWidth, width - left) : 0;
  for (uint32_t line = 0; line < frameHeight; ++line) {
    const uint32_t y = top + gifFrameRow(line, frameHeight, place.Interlace);
    if (y >= height) continue;
    const GifByteType* indices = reader.indices.data() + static_cast<size_t>(line) * frameWidth;
    uint8_t* to = reader.pixels.get() + (static_cast<size_t>(y) * width + left) * 4;
    for (uint32_t x = 0; x < visibleWidth; ++x, to += 4) {
      const int index = indices[x];
      if (index == transparent || index >= static_cast<int>(reader.colours.size())) continue;
      const GifColorType& colour = reader.colours[index];
      to[0] = colour.Red;
      to[1] = colour.Green;
      to[2] = colour.Blue;
      to[3] = 255;
    }
  }
  reader.width = width;
  reader.height = height;
  return true;
}

SPData copyEncoded(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0 || size > UINT32_MAX) return SPData();
  return std::make_shared<Data>(bytes, static_cast<uint32_t>(size), true);
}

bool isEncodable(const uint8_t* pixels, int32_t width, int32_t height) {
  return pixels != nullptr && isAcceptableSize(width > 0 ? width : 0, height > 0 ? height : 0);
}

// Installs the codec as the platform library loads.
[[maybe_unused]] const bool codecInstalled = (Image::setCodec(std::make_shared<LinuxImageCodec>()), true);

}  // namespace

LinuxImageCodec::LinuxImageCodec() {}

LinuxImageCodec::~LinuxImageCodec() {}

bool LinuxImageCodec::decode(const uint8_t* bytes, size_t length, ImageBitmap& bitmap) {
  if (bytes == nullptr || length == 0) return false;
  if (isPNG(bytes, length)) {
    PngReader reader;
    reader.bytes = bytes;
    reader.length = length;
    if (!readPng(reader)) {
      VREK_LOG_WARNING("Cannot decode the PNG image: %s", reader.message);
      return false;
    }
    const size_t count = static_cast<size_t>(reader.width) * reader.height;
    premultiplyRGBA(reader.pixels.get(), reader.pixels.get(), count);
    bitmap.pixels = std::move(reader.pixels);
    bitmap.width = static_cast<int32_t>(reader.width);
    bitmap.height = static_cast<int32_t>(reader.height);
    return true;
  }
  if (isJPEG(bytes, length)) {
    JpegReader reader;
    if (!readJpeg(reader, bytes, length)) {
      VREK_LOG_WARNING("Cannot decode the JPEG image: %s", reader.error.message);
      return false;
    }
    bitmap.pixels = std::move(reader.pixels);
    bitmap.width = static_cast<int32_t>(reader.width);
    bitmap.height = static_cast<int32_t>(reader.height);
    return true;
  }
  if (isGIF(bytes, length)) {
    GifReader reader;
    reader.bytes = bytes;
    reader.length = length;
    if (!readGif(reader)) {
      VREK_LOG_WARNING("Cannot decode the GIF image: %s", reader.message);
      return false;
    }
    bitmap.pixels = std::move(reader.pixels);
    bitmap.width = static_cast<int32_t>(reader.width);
    bitmap.height = static_cast<int32_t>(reader.height);
    return true;
  }
  VREK_LOG_WARNING("Cannot decode %zu bytes: the image encoding is not PNG, JPEG or GIF.", length);
  return false;
}

SPData LinuxImageCodec::encodePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
  if (!isEncodable(pixels, width, height) || (channels != 3 && channels != 4)) return SPData();
  PngWriter writer;
  if (!writePng(writer, pixels, width, height, channels)) {
    VREK_LOG_ERROR("Cannot encode the PNG image: %s", writer.message);
    return SPData();
  }
  return copyEncoded(writer.buffer, writer.size);
}

SPData LinuxImageCodec::encodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality) {
  if (!isEncodable(pixels, width, height)) return SPData();
  JpegWriter writer;
  if (!writeJpeg(writer, pixels, width, height, quality < 0 ? 0 : quality > 100 ? 100 : quality)) {
    VREK_LOG_ERROR("Cannot encode the JPEG image: %s", writer.error.message);
    return SPData();
  }
  return copyEncoded(writer.buffer, writer.size);
}

// The glyphs are rendered white and the 2D engine tints them as it draws
// them, so the colour is not needed here.
bool LinuxImageCodec::rasterizeText(const std::string& text, int32_t width, int32_t height, int32_t alignment,
                                    const SPFont& font, const Color4<uint8_t>&, float strokeWidth,
                                    ImageBitmap& bitmap) {
  return LinuxTextRasterizer::rasterize(text, width, height, alignment, font, strokeWidth, bitmap);
}

bool LinuxImageCodec::layoutTextGlyphs(const std::string& text, const SPFont& font, TextGlyphLayout& layout) {
  return LinuxTextRasterizer::layoutGlyphs(text, font, layout);
}

bool LinuxImageCodec::rasterizeGlyph(const SPFont& font, uint64_t face, uint32_t index, uint32_t fractionX,
                                     uint32_t fractionY, GlyphCoverage& coverage) {
  return LinuxTextRasterizer::rasterizeGlyph(font, face, index, fractionX, fractionY, coverage);
}

bool LinuxImageCodec::saveToPhotoAlbum(const SPData& encoded, const std::string& fileName, std::string& error) {
  return LinuxPhotoAlbum::addFile(encoded, fileName, error);
}

}  // namespace util
}  // namespace tarvo
