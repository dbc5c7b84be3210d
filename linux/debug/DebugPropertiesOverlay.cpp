/*
 * Keeps a list of named values and draws them as white lines on a black panel over the screen,
 * using a graphics context of its own. draw leads the work: prepareGraphics makes the context and
 * the icon textures when the GL context has changed, layout sizes and places the frame, then the
 * panel, the texts and the icon are drawn in that order. getIconFrame and contains read the same
 * frame, so their answers follow the last layout. At the end draw marks the renderer as bound to
 * no target, which makes the page's context set up its own state again.
 */
#include "linux/debug/DebugPropertiesOverlay.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "tarvo/Color4.h"
#include "tarvo/Font.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"
#include "tarvo/util/GLContext.h"

// The icons of resources/debug/, built into the library.
extern const unsigned char debugMenuIcon[];
extern const unsigned int debugMenuIcon_size;
extern const unsigned char debugWarningIcon[];
extern const unsigned int debugWarningIcon_size;
extern const unsigned char debugErrorIcon[];
extern const unsigned int debugErrorIcon_size;

namespace tarvo {
namespace debug {

const char* const DebugPropertiesOverlay::FONT_FAMILY = "FontFabricNexaBlack, Oswald, sans-serif";

namespace {

// Origin at the top left, y down, as the scene is drawn.
TransformationMatrix screenProjection(float height) {
  // The two steps together turn y into height - y: for a height of 600, y 0 becomes 600 and y 600
  // becomes 0.
  TransformationMatrix projection;
  projection.translate(0, height);
  projection.scale(1, -1);
  return projection;
}

// A texture of a PNG held in memory; null, logged, when it cannot be read.
SPTextureFrame textureOfPNG(const unsigned char* bytes, unsigned int size, const char* name) {
  png_image image;
  // libpng's simplified reader requires a zeroed structure with the version set before the first
  // call.
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    VREK_LOG_ERROR("The debug overlay's %s cannot be read: %s", name, image.message);
    return SPTextureFrame();
  }
  // Asks for four bytes per pixel whatever the PNG holds. It must be set before the size is
  // computed: 32 x 32 pixels then need 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  const size_t length = PNG_IMAGE_SIZE(image);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[length]);
  if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) {
    VREK_LOG_ERROR("The debug overlay's %s cannot be decoded: %s", name, image.message);
    png_image_free(&image);
    return SPTextureFrame();
  }
  const int32_t width = static_cast<int32_t>(image.width);
  const int32_t height = static_cast<int32_t>(image.height);
  SPImage decoded = std::make_shared<Image>();
  decoded->setRawData(std::move(pixels), width, height, true, false);
  SPTexture2D texture = std::make_shared<Texture2D>();
  // A texture that cannot be made also gives null; draw then leaves the icon out.
  if (!texture->initWithImage(decoded)) return SPTextureFrame();
  return std::make_shared<TextureFrame>(texture, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

}  // namespace

DebugPropertiesOverlay::DebugPropertiesOverlay() = default;

DebugPropertiesOverlay::~DebugPropertiesOverlay() = default;

void DebugPropertiesOverlay::setProperty(const std::string& name, const std::string& value) {
  // A known name keeps its line and only its value changes; a new one goes to the end, so lines
  // stay in the order they were first set.
  for (auto& property : properties) {
    if (property.first == name) {
      property.second = value;
      return;
    }
  }
  properties.emplace_back(name, value);
}

void DebugPropertiesOverlay::removeProperty(const std::string& name) {
  properties.erase(std::remove_if(properties.begin(), properties.end(),
                                  [&name](const std::pair<std::string, std::string>& property) {
                                    return property.first == name;
                                  }),
                   properties.end());
}

void DebugPropertiesOverlay::setPropertiesLocation(int32_t newCorner) { corner = newCorner; }

std::vector<std::string> DebugPropertiesOverlay::getLabelTexts() const {
  std::vector<std::string> texts;
  for (const auto& property : properties) texts.push_back(labelText(property.first, property.second));
  return texts;
}

std::string DebugPropertiesOverlay::labelText(const std::string& name, const std::string& value) {
  // The size test keeps the subtraction from wrapping below zero on a short value. For fps, "16ms"
  // is shown alone while "60" gives "fps:60"; another name keeps its prefix, as in "load:16ms".
  const bool milliseconds = value.size() >= 2 && value.compare(value.size() - 2, 2, "ms") == 0;
  if (name == "fps" && milliseconds) return value;
  return name + ":" + value;
}

void DebugPropertiesOverlay::layout(float screenWidth, float screenHeight) {
  // Without properties the frame keeps its last size and place.
  if (properties.empty()) return;
  // Set before the corner is handled, because the two lower corners subtract it from the screen's
  // height.
  frame.height = LINE_HEIGHT * static_cast<float>(properties.size());
  // Corners are 0 top left, 1 top right, 2 bottom left and 3 bottom right. A panel 100 wide on a
  // screen 480 wide starts at x 380 in the right corners. Another number changes the height but
  // leaves the position alone.
  switch (corner) {
    case 0:
      frame.x = 0;
      frame.y = 0;
      break;
    case 1:
      frame.x = screenWidth - frame.width;
      frame.y = 0;
      break;
    case 2:
      frame.x = 0;
      frame.y = screenHeight - frame.height;
      break;
    case 3:
      frame.x = screenWidth - frame.width;
      frame.y = screenHeight - frame.height;
      break;
    default:
      break;
  }
}

Rect DebugPropertiesOverlay::getIconFrame() const {
  // The offset runs from the panel's right edge to the icon's left edge. Vertically the icon is
  // centred on the whole panel, not on a line: a 16 high icon in a 40 high panel would start 12
  // below its top.
  return Rect(frame.x + frame.width - ICON_RIGHT_OFFSET, frame.y + frame.height / 2 - ICON_SIZE / 2, ICON_SIZE,
              ICON_SIZE);
}

bool DebugPropertiesOverlay::contains(const Point2D& point) const {
  // The left and top edges belong to the panel, the right and bottom ones do not: with x 0 and
  // width 100, 99.5 is inside and 100 is outside.
  return point.x >= frame.x && point.x < frame.x + frame.width && point.y >= frame.y &&
         point.y < frame.y + frame.height;
}

void DebugPropertiesOverlay::prepareGraphics(const util::SPGLContext& glContext, uint32_t width, uint32_t height) {
  // The GL context is held weakly, so the overlay does not keep it alive. Once it is gone this is
  // null, which differs from the context passed in, and everything is made again.
  const util::SPGLContext current = graphicsGL.lock();
  if (graphics && current == glContext) return;
  // The icon textures belong to the old GL context, so they are dropped along with the graphics
  // made for it.
  releaseGraphics();
  graphics = graphics::GraphicsContext::createGraphicsContext(glContext);
  graphics->initRenderToScreen(width, height, graphics::GraphicsContext::DEFAULT_FRAMEBUFFER,
                               graphics::GraphicsContext::InitializationOptions());
  graphicsGL = glContext;
  icons[MENU_ICON] = textureOfPNG(debugMenuIcon, debugMenuIcon_size, "menu icon");
  icons[WARNING_ICON] = textureOfPNG(debugWarningIcon, debugWarningIcon_size, "warning icon");
  icons[ERROR_ICON] = textureOfPNG(debugErrorIcon, debugErrorIcon_size, "error icon");
}

void DebugPropertiesOverlay::releaseGraphics() {
  graphics.reset();
  graphicsGL.reset();
  for (SPTextureFrame& frameOfIcon : icons) frameOfIcon.reset();
}

SPFont DebugPropertiesOverlay::fontFor(const std::string& text) {
  if (!font) font = std::make_shared<Font>(FONT_FAMILY, Font::BOLD, FONT_SIZE);
  // The width left for text, which draw also uses to centre it.
  const float room = frame.width - LABEL_INSET;
  graphics->setFont(font);
  const float measured = graphics->measureText(text).width;
  // Text that fits shares the one full-size font; the test for zero also protects the division
  // below.
  if (measured <= room || measured <= 0) return font;
  // Text measuring 100 in a room of 80 gets the scale 0.8. The minimum keeps long text readable,
  // so such a line can still be wider than the room.
  const float scale = std::max(MINIMUM_FONT_SCALE, room / measured);
  return std::make_shared<Font>(FONT_FAMILY, Font::BOLD, FONT_SIZE * scale);
}

void DebugPropertiesOverlay::draw(const util::SPGLContext& glContext, uint32_t width, uint32_t height) {
  if (!glContext || width == 0 || height == 0) return;
  // A failure while drawing is logged and goes no further, so the caller's frame continues without
  // the overlay.
  try {
    prepareGraphics(glContext, width, height);
    layout(static_cast<float>(width), static_cast<float>(height));
    // Binds the screen with this context's own state, whatever the page's
    // contexts left in the renderer.
    graphics->resize(width, height, graphics::GraphicsContext::DEFAULT_FRAMEBUFFER);
    graphics->resetState();
    graphics->setTransform(screenProjection(static_cast<float>(height)));
    graphics->setFillStyleType(graphics::GraphicsContext::FILL_STYLE_COLOR);
    graphics->setFillColor(Color4<uint8_t>(0, 0, 0, 255));
    graphics->fillRect(frame.x, frame.y, frame.width, frame.height);

    graphics->setFillColor(Color4<uint8_t>(255, 255, 255, 255));
    graphics->setTextAlign(graphics::GraphicsContext::TEXT_ALIGN_CENTER);
    graphics->setTextBaseline(graphics::GraphicsContext::TEXT_BASELINE_MIDDLE);
    const float centre = frame.x + (frame.width - LABEL_INSET) / 2;
    for (size_t line = 0; line < properties.size(); ++line) {
      const std::string text = labelText(properties[line].first, properties[line].second);
      // fontFor sets the full-size font on the context to measure, so the font it returns has to
      // be set afterwards.
      graphics->setFont(fontFor(text));
      graphics->fillText(text, centre, frame.y + LINE_HEIGHT * static_cast<float>(line) + LINE_HEIGHT / 2);
    }

    const Rect iconFrame = getIconFrame();
    if (icons[icon]) graphics->drawImage(icons[icon], iconFrame.x, iconFrame.y, iconFrame.width, iconFrame.height);
    // The drawing is batched, so it has to be sent out while the screen is still the renderer's
    // target.
    graphics->flush();
    // The page's screen context finds the renderer bound to no target and
    // binds its own in full (projection, clip, blending, scissor).
    if (auto* gles2 = dynamic_cast<graphics::gles2::GraphicsContextGLES2*>(graphics.get())) {
      gles2->getRenderer().setBoundFramebuffer(-1);
    }
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The debug overlay could not be drawn: %s", e.what());
  }
}

}  // namespace debug
}  // namespace tarvo
