// The debug service's overlay: a small black box in a corner of the screen,
// one line per property ("fps:60") and a status icon, drawn with a 2D
// graphics context of its own over the frame that was just drawn.
//
// Geometry, in screen points (origin top left, y down): the box is 70
// points wide and starts as (0, 0, 70, 22). While it has properties it is
// 22 points high per property and lies in its corner of the screen (0 top
// left, 1 top right, 2 bottom left, 3 bottom right), kept there when the
// screen changes size; with none it keeps its last frame, and a corner
// outside 0 to 3 leaves its position as it was. Each property's label is
// the box's width less 25 points wide, its text centred, white, in a 13
// point font (FontFabricNexaBlack, else Oswald, else the system's sans
// serif, bold), shrunk down to a fifth of that size when it would not fit.
// The label reads "<name>:<value>", or the value alone for "fps" when the
// value ends in "ms". Properties are listed in the order they were first
// set. The 15-point icon sits 5 points from the right edge, centred
// vertically: the menu sign, a warning sign, or an error sign that stays
// until the menu sign is asked for again.
//
// The icons are the project's own images (resources/debug/), built into the
// library. Main thread only; draw runs inside the OpenGL ES context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/Geometry.h"

namespace tarvo {

class Font;
class TextureFrame;
typedef std::shared_ptr<Font> SPFont;
typedef std::shared_ptr<TextureFrame> SPTextureFrame;

namespace util {
class GLContext;
typedef std::shared_ptr<GLContext> SPGLContext;
}  // namespace util

namespace graphics {
class GraphicsContext;
typedef std::shared_ptr<GraphicsContext> SPGraphicsContext;
}  // namespace graphics

namespace debug {

class DebugPropertiesOverlay {
 public:
  static constexpr float WIDTH = 70;
  static constexpr float LINE_HEIGHT = 22;
  static constexpr float ICON_SIZE = 15;
  // The icon's left edge lies this far from the box's right edge.
  static constexpr float ICON_RIGHT_OFFSET = 20;
  // The labels leave this much of the box's width to the icon.
  static constexpr float LABEL_INSET = 25;
  static constexpr float FONT_SIZE = 13;
  static constexpr float MINIMUM_FONT_SCALE = 0.2f;
  static const char* const FONT_FAMILY;

  enum Icon { MENU_ICON = 0, WARNING_ICON = 1, ERROR_ICON = 2 };

  DebugPropertiesOverlay();
  ~DebugPropertiesOverlay();

  DebugPropertiesOverlay(const DebugPropertiesOverlay&) = delete;
  DebugPropertiesOverlay& operator=(const DebugPropertiesOverlay&) = delete;

  // Creates the property (at the end) or changes its value.
  void setProperty(const std::string& name, const std::string& value);
  // Nothing for a name without a property.
  void removeProperty(const std::string& name);
  void setPropertiesLocation(int32_t corner);
  int32_t getPropertiesLocation() const { return corner; }
  // The labels' texts, in order.
  std::vector<std::string> getLabelTexts() const;
  // What the label of a property reads.
  static std::string labelText(const std::string& name, const std::string& value);

  void showErrorImage() { icon = ERROR_ICON; }
  // Nothing while the error sign shows.
  void showWarningImage() {
    if (icon != ERROR_ICON) icon = WARNING_ICON;
  }
  void showMenuImage() { icon = MENU_ICON; }
  Icon getIcon() const { return icon; }

  // Places the box on a screen of width x height points (see the header).
  void layout(float screenWidth, float screenHeight);
  const Rect& getFrame() const { return frame; }
  Rect getIconFrame() const;
  // Whether a point of the screen falls inside the box.
  bool contains(const Point2D& point) const;

  // Lays the box out and draws it on the screen of glContext, which is
  // width x height points and current on this thread. The context's batch
  // renderer is handed back so that the next context to draw binds its own
  // target and state in full. Failures are logged, never thrown.
  void draw(const util::SPGLContext& glContext, uint32_t width, uint32_t height);
  // Forgets the graphics context and the icons' textures, for a GL context
  // that goes away; the next draw makes them again.
  void releaseGraphics();

 private:
  // Makes the graphics context and the icon textures for glContext.
  void prepareGraphics(const util::SPGLContext& glContext, uint32_t width, uint32_t height);
  SPFont fontFor(const std::string& text);

  std::vector<std::pair<std::string, std::string>> properties;
  int32_t corner = 0;
  Rect frame{0, 0, WIDTH, LINE_HEIGHT};
  Icon icon = MENU_ICON;
  graphics::SPGraphicsContext graphics;
  // The GL context that graphics draws into.
  std::weak_ptr<util::GLContext> graphicsGL;
  SPTextureFrame icons[3];
  SPFont font;
};

}  // namespace debug
}  // namespace tarvo
