#include "tarvo/js/core/JSPattern.h"

#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/js/page/FinalizationQueue.h"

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

namespace {

// The private data: the pattern and the queue of the page it was made in.
struct PatternRecord {
  Pattern pattern;
  FinalizationQueue::Target page;
};

}  // namespace

JSObjectRef JSPattern::makeObject(JSContextRef ctx, const Pattern& pattern) {
  return JSAbstractObject::makeObject(ctx, new PatternRecord{pattern, FinalizationQueue::targetOf(ctx)});
}

const Pattern* JSPattern::getPattern(JSContextRef ctx, JSValueRef object) {
  const PatternRecord* record = privateOf<PatternRecord>(ctx, object);
  return record != nullptr ? &record->pattern : nullptr;
}

GraphicsContext::PatternRepeat JSPattern::repeatOf(const std::string& word) {
  if (word == "repeat-x") return GraphicsContext::PATTERN_REPEAT_X;
  if (word == "repeat-y") return GraphicsContext::PATTERN_REPEAT_Y;
  if (word == "no-repeat") return GraphicsContext::PATTERN_NO_REPEAT;
  return GraphicsContext::PATTERN_REPEAT;
}

// The pattern may hold the last reference to its texture, whose release
// calls OpenGL ES: the main thread deletes it.
void JSPattern::Finalize(JSObjectRef object) {
  PatternRecord* record = static_cast<PatternRecord*>(JSObjectGetPrivate(object));
  if (record == nullptr) return;
  FinalizationQueue::post(record->page, [record]() { delete record; });
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
