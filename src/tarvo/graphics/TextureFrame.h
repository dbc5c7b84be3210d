// A rectangle of a texture, as the graphics engine hands around every image,
// canvas, text run and gradient it draws.
//
// The rectangle is in pixels of the texture, origin top-left. The scale says
// how many texture pixels stand for one unit of the frame's user size (a
// supersampled canvas sets it to its supersampling factor). An opaque frame
// carries no transparency, so it may be drawn without blending. Copying a
// frame copies the texture reference, the rectangle, the scale and the flag;
// several frames, and the nodes holding them, may share one texture.
//
// Threads: the main thread, like the textures.
#pragma once

#include <memory>

#include "tarvo/Geometry.h"
#include "tarvo/Object.h"
#include "tarvo/graphics/Texture2D.h"

namespace tarvo {

class TextureFrame;
typedef std::shared_ptr<TextureFrame> SPTextureFrame;

class TextureFrame : public Object {
 public:
  // A frame over the texture's content: (0, 0, content width, content
  // height). NullPointerException for a null texture.
  explicit TextureFrame(const SPTexture2D& texture);
  // A frame over rect. NullPointerException for a null texture.
  TextureFrame(const SPTexture2D& texture, const Rect& rect);
  ~TextureFrame() override;

  TextureFrame(const TextureFrame&) = default;
  TextureFrame& operator=(const TextureFrame&) = default;

  const SPTexture2D& getTexture() const { return texture; }
  // NullPointerException, with the frame unchanged, for a null texture.
  void setTexture(const SPTexture2D& texture);
  const Rect& getRect() const { return rect; }
  void setRect(const Rect& value) { rect = value; }
  float getScale() const { return scale; }
  void setScale(float value) { scale = value; }
  bool isOpaque() const { return opaque; }
  void setOpaque(bool value) { opaque = value; }

  // The texture coordinates of the rectangle's right and bottom edges:
  // (x + width) / the texture's pixels wide and (y + height) / its pixels
  // high; 0 while the texture has no pixels.
  float getMaxS() const;
  float getMaxT() const;

 private:
  SPTexture2D texture;
  Rect rect;
  float scale = 1.0f;
  bool opaque = false;
};

}  // namespace tarvo
