/*
 * Produces image files in memory for tests, by two routes. The GIF, PNG and JPEG encoders feed
 * rows of raw samples to a library and collect the compressed bytes: giflib and libpng hand them
 * to append callbacks, while libjpeg fills a heap buffer that is copied at the end. The other
 * builders write markers, lengths and checksums by hand, which lets a file claim a size without
 * holding pixels for it. State lives in locals, so calls do not depend on one another.
 */
#include "ImageFixtures.h"

#include <setjmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>

namespace tarvo {
namespace testing {

namespace {

struct PngOutput {
  Bytes bytes;
};

void appendPng(png_structp png, png_bytep data, png_size_t count) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  output->bytes.insert(output->bytes.end(), data, data + count);
}

// Nothing is buffered here, but the function must exist: given a null flush callback, libpng falls
// back to one that treats the io pointer as a FILE.
void flushPng(png_structp) {}

int channelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// Bitwise CRC-32 as PNG chunks use it, low bit first. 0u - (crc & 1u) is all ones when the low bit
// is set and zero otherwise, so the polynomial is mixed in only for a set bit.
uint32_t crc32Of(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendBigEndian(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// giflib takes any return value other than count as a failed write.
int appendGif(GifFileType* gif, const GifByteType* data, int count) {
  auto* bytes = static_cast<Bytes*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + count);
  return count;
}

}  // namespace

// Written line by line, so that the rows of an interlaced frame go out in
// the four-pass order chosen here, not by the library.
Bytes encodeGifFixture(const GifLayout& layout) {
  Bytes output;
  int error = 0;
  GifFileType* gif = EGifOpen(&output, appendGif, &error);
  if (gif == nullptr) return Bytes();
  std::vector<GifColorType> colours;
  for (size_t i = 0; i + 2 < layout.palette.size(); i += 3) {
    colours.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  }
  ColorMapObject* colourMap = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  // Must precede the screen descriptor, which writes the version stamp; graphic control extensions
  // belong to GIF89a.
  EGifSetGifVersion(gif, true);
  bool written = colourMap != nullptr &&
                 EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, 8, 0, colourMap) == GIF_OK;
  for (size_t f = 0; written && f < layout.frames.size(); ++f) {
    const GifFrame& frame = layout.frames[f];
    if (frame.transparentIndex >= 0) {
      // A graphic control block applies to the image that follows it, so it goes out before the
      // image descriptor.
      GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, frame.transparentIndex};
      GifByteType extension[4];
      const size_t length = EGifGCBToExtension(&control, extension);
      written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    }
    written = written && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                                          frame.interlaced, nullptr) == GIF_OK;
    std::vector<int> rows;
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    // An interlaced frame of 5 rows goes out as 0, 4, 2, 1, 3. Otherwise the single pass starts at
    // 0 with step 1 and keeps the natural order.
    for (int pass = 0; pass < (frame.interlaced ? 4 : 1); ++pass) {
      const int step = frame.interlaced ? steps[pass] : 1;
      for (int row = starts[pass]; row < frame.height; row += step) rows.push_back(row);
    }
    for (size_t i = 0; written && i < rows.size(); ++i) {
      GifPixelType* line = const_cast<GifPixelType*>(frame.indices.data()) + static_cast<size_t>(rows[i]) * frame.width;
      written = EGifPutLine(gif, line, frame.width) == GIF_OK;
    }
  }
  GifFreeMapObject(colourMap);
  // Closing writes the trailer and frees gif, so it comes first in the condition and runs even
  // when an earlier step failed.
  if (EGifCloseFile(gif, &error) != GIF_OK || !written) return Bytes();
  return output;
}

Bytes encodePngFixture(const PngLayout& layout) {
  PngOutput output;
  std::vector<png_bytep> rows(layout.height);
  // Rounded up to whole bytes, as each PNG row starts on a byte: 5 palette pixels of 2 bits are 10
  // bits, so 2 bytes.
  const size_t rowBytes = (static_cast<size_t>(layout.width) * channelsOf(layout.colorType) * layout.bitDepth + 7) / 8;
  for (int row = 0; row < layout.height; ++row) {
    rows[row] = const_cast<png_bytep>(layout.samples.data()) + row * rowBytes;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The output and the row pointers are built above
  // this point, so that a jump never skips their construction or destruction.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &output, appendPng, flushPng);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty()) {
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  }
  if (!layout.transparency.empty()) {
    // Alpha values, one per palette entry from the first; the null argument means that no single
    // transparent colour is given.
    png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  // Takes complete rows even for Adam7: libpng picks the pixels of each pass itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return output.bytes;
}

Bytes encodeJpegFixture(int width, int height, int components, const Bytes& samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The standard handler ends the process on an error, so a failure here does not come back as
  // empty Bytes.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates one and enlarges it as needed. The pointer and size are
  // final only after jpeg_finish_compress, and the caller frees the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Reads in_color_space to choose the stored colour space and sampling, so it must follow that
  // assignment. RGB becomes YCbCr with halved chroma, so sharp colour edges change even at quality
  // 100.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) + info.next_scanline * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(buffer, buffer + size);
  free(buffer);
  return bytes;
}

Bytes pngHeaderClaiming(uint32_t width, uint32_t height) {
  Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length counts the data alone: two 4-byte sizes and five single bytes. The checksum below
  // also covers the type, hence typeStart.
  appendBigEndian(bytes, 13);
  const size_t typeStart = bytes.size();
  bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
  appendBigEndian(bytes, width);
  appendBigEndian(bytes, height);
  bytes.insert(bytes.end(), {8, PNG_COLOR_TYPE_RGBA, 0, 0, 0});
  appendBigEndian(bytes, crc32Of(bytes.data() + typeStart, bytes.size() - typeStart));
  return bytes;
}

Bytes progressiveGreyJpeg(int width, int height, int acScans) {
  Bytes bytes = {0xFF, 0xD8};
  auto segment = [&bytes](uint8_t marker, const Bytes& body) {
    // A segment's length includes its own two bytes but not the marker: the 65-byte quantisation
    // body is written as 67.
    bytes.insert(bytes.end(), {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)});
    bytes.insert(bytes.end(), body.begin(), body.end());
  };
  Bytes quantisation = {0x00};
  quantisation.resize(1 + 64, 1);
  segment(0xDB, quantisation);
  segment(0xC2, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
  // Each Huffman table holds one symbol with the one-bit code 0: a DC
  // difference of 0, and an end of band.
  for (uint8_t tableClass : {0x00, 0x10}) {
    Bytes table = {tableClass, 1};
    table.resize(1 + 16, 0);
    table.push_back(0);
    segment(0xC4, table);
  }
  // A run of zero bits, one per block, padded with one bits to a byte.
  const size_t blocks = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8);
  Bytes scanData(blocks / 8, 0);
  // Six blocks leave two padding bits, 0xFF >> 6 = 0x03. The result is at most 0x7F, so the scan
  // data never holds an 0xFF that would need a stuffed zero byte.
  if (blocks % 8 != 0) scanData.push_back(static_cast<uint8_t>(0xFF >> (blocks % 8)));
  // Progressive JPEG keeps DC and AC coefficients in separate scans: scan 0 covers coefficient 0,
  // and each later one repeats the band 1 to 63. With acScans 0 only the DC scan is written.
  for (int scan = 0; scan <= acScans; ++scan) {
    const uint8_t first = scan == 0 ? 0 : 1;
    const uint8_t last = scan == 0 ? 0 : 63;
    segment(0xDA, {1, 1, 0x00, first, last, 0x00});
    bytes.insert(bytes.end(), scanData.begin(), scanData.end());
  }
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return bytes;
}

Bytes withJpegSize(Bytes jpeg, uint16_t width, uint16_t height) {
  // Starts after the two-byte start marker; the bound keeps the write at i + 8 inside the data.
  // After the marker come two length bytes and the precision, then height before width. Without a
  // match the bytes return unchanged.
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    // The first start-of-frame marker: FF C0 (baseline) or FF C2 (progressive).
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

SPData dataOf(const Bytes& bytes) {
  return std::make_shared<Data>(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

// A file that cannot be opened gives empty Bytes, just as an empty file does.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing
}  // namespace tarvo
