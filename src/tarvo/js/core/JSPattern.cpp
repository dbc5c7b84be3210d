#include "tarvo/js/core/JSPattern.h"

#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/js/FinalizationQueue.h"

namespace tarvo {
namespace js {
namespace core {

using graphics::GraphicsContext;
using graphics::Pattern;

JSPattern::JSPattern() : JSClassSingleton(false) { className = "CanvasPattern"; }

void JSPattern::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "CanvasPattern";
  definition.finalize = Finalize;
  createClass(definition);
}

JSObjectRef JSPattern::makeObject(JSContextRef ctx, const Pattern& pattern) {
  return JSAbstractObject::makeObject(ctx, new Pattern(pattern));
}

const Pattern* JSPattern::getPattern(JSContextRef ctx, JSValueRef object) { return privateOf<Pattern>(ctx, object); }

GraphicsContext::PatternRepeat JSPattern::repeatOf(const std::string& word) {
  if (word == "repeat-x") return GraphicsContext::PATTERN_REPEAT_X;
  if (word == "repeat-y") return GraphicsContext::PATTERN_REPEAT_Y;
  if (word == "no-repeat") return GraphicsContext::PATTERN_NO_REPEAT;
  return GraphicsContext::PATTERN_REPEAT;
}

// The pattern may hold the last reference to its texture, whose release
// calls OpenGL ES: the main thread deletes it.
void JSPattern::Finalize(JSObjectRef object) {
  Pattern* pattern = static_cast<Pattern*>(JSObjectGetPrivate(object));
  if (pattern == nullptr) return;
  FinalizationQueue::post([pattern]() { delete pattern; });
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
