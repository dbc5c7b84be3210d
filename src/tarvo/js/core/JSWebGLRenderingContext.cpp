#include "tarvo/js/core/JSWebGLRenderingContext.h"

#include <algorithm>

#include "tarvo/Exception.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/graphics/gles2/RenderTarget.h"
#include "tarvo/graphics/gles2/WebGLStateDefender.h"
#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/ScriptTimeLimit.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

// The native record.

WebGLRenderingContext::WebGLRenderingContext(const graphics::SPGraphicsContext& graphicsContext)
    : graphicsContext(graphicsContext) {}

WebGLRenderingContext::~WebGLRenderingContext() {
  if (ended) return;
  tie.stopListening(this);
}

void WebGLRenderingContext::contextDestroyed() {
  ended = true;
  graphicsContext.reset();
  // The global context's end deletes the page's objects; the page's state
  // guard goes with it.
  gl.setStateRecorder(nullptr);
  gl.reset();
}

void WebGLRenderingContext::detach() {
  const bool wasEnded = ended;
  ended = true;
  graphicsContext.reset();
  gl.setStateRecorder(nullptr);
  if (wasEnded) return;
  tie.stopListening(this);
}

// The calling convention.

namespace webgl {

namespace {

// The record of a live context; null for a foreign `this`, or a context
// whose global context or canvas is gone: it has no GL state to work on.
WebGLRenderingContext* liveRecordOf(JSContextRef ctx, JSValueRef value) {
  WebGLRenderingContext* record = JSWebGLRenderingContext::recordOf(ctx, value);
  return record != nullptr && !record->ended ? record : nullptr;
}

}  // namespace

JSValueRef invoke(const char* name, size_t minimum, Arity arity, Function function, JSContextRef ctx,
                  JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef* exception,
                  utils::RecordLookup<WebGLRenderingContext> recordOf, utils::Nothing nothing) {
  return utils::invoke<WebGLRenderingContext>(
      name, minimum, arity, nothing, recordOf != nullptr ? recordOf : liveRecordOf, ctx, thisObject, argc, exception,
      [&](WebGLRenderingContext& record) -> JSValueRef {
        graphics::gles2::WebGLStateDefender& defender = PageRealm::of(ctx).getWebGLStateDefender();
        if (!defender.ownsGLState()) defender.restoreWebGLState();
        Call call{ctx, thisObject, argc, argv, &record, name};
        return function(call);
      });
}

namespace {

#define VREK_WEBGL_ENTRY(name, minimum, arity)                                                                        \
  JSValueRef name##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], \
                         JSValueRef* exception) {                                                                     \
    return invoke(#name, minimum, Arity::arity, name, ctx, thisObject, argc, argv, exception);                        \
  }
VREK_WEBGL_FUNCTIONS(VREK_WEBGL_ENTRY)
#undef VREK_WEBGL_ENTRY

}  // namespace
}  // namespace webgl

// The class.

JSWebGLRenderingContext::JSWebGLRenderingContext() : JSClassSingleton(true) { className = "WebGLRenderingContext"; }

WebGLRenderingContext* JSWebGLRenderingContext::recordOf(JSContextRef ctx, JSValueRef value) {
  return privateOf<WebGLRenderingContext>(ctx, value);
}

void JSWebGLRenderingContext::exposeConstructor(JSContextRef ctx) {
  JSAbstractObject::exposeConstructor(ctx);
  JSObjectRef constructor =
      utils::JSUtilities::GetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "WebGLRenderingContext");
  if (constructor != nullptr) webgl::setConstants(ctx, constructor);
}

JSObjectRef JSWebGLRenderingContext::makeObject(JSContextRef ctx, const graphics::SPGraphicsContext& graphicsContext) {
  if (!graphicsContext) VREK_THROW(IllegalArgumentException, "A WebGL context needs a graphics context");
  WebGLRenderingContext* record = new WebGLRenderingContext(graphicsContext);
  record->tie = PageTie(ctx);
  record->tie.listen(record);
  return JSAbstractObject::makeObject(ctx, record);
}

void JSWebGLRenderingContext::Initialize(JSContextRef ctx, JSObjectRef object) {
  WebGLRenderingContext* record = static_cast<WebGLRenderingContext*>(JSObjectGetPrivate(object));
  if (record == nullptr || !record->graphicsContext) return;
  const graphics::SPGraphicsContext& graphicsContext = record->graphicsContext;
  const GLuint framebuffer = graphicsContext->getFramebuffer();
  const Rect rect(0, 0, static_cast<float>(graphicsContext->getWidth()),
                  static_cast<float>(graphicsContext->getHeight()));
  graphics::gles2::WebGLStateDefender& defender = PageRealm::of(ctx).getWebGLStateDefender();
  if (!defender.hasBegun()) {
    defender.beginExternalRendering(framebuffer, rect);
  } else {
    defender.setFramebuffer(framebuffer, rect);
  }
  // After a frame in which it drew, the drawing buffer is cleared before the
  // next one unless the page keeps it; colour too, since nothing else
  // clears a canvas of its own. A page that keeps its buffer keeps its
  // depth and stencil as well.
  const graphics::GraphicsContext::InitializationOptions& options = graphicsContext->getInitializationOptions();
  GLbitfield mask = 0;
  if (!options.preserveDrawingBuffer) {
    mask = GL_COLOR_BUFFER_BIT;
    if (options.depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (options.stencil) mask |= GL_STENCIL_BUFFER_BIT;
  }
  record->gl.setDrawingBuffer(framebuffer, mask);
  // A multisampled drawing buffer: where the driver misplaces point sprite
  // coordinates on it, the page's shaders are corrected.
  const int32_t samples = graphics::gles2::RenderTarget::samplesOf(framebuffer);
  graphics::gles2::Device* device = graphics::gles2::Device::getCurrent();
  if (samples >= 2 && device != nullptr) record->gl.setPointCoordShift(device->getPointCoordShift(samples));
  record->gl.setStateRecorder(&defender);
  PageRuntime* page = PageRuntime::of(ctx);
  record->gl.setMemoryBudget(NativeMemory::budgetOf(page));
  // A long draw stops once the script that made it is past its time limit,
  // which ends that script as the engine's check would.
  const PageHandle handle = page != nullptr ? page->getHandle() : PageHandle();
  record->gl.setDeadlineCheck([handle] {
    PageRuntime* owner = handle.get();
    return owner != nullptr && owner->getScriptTimeLimit().overrun(owner->getGlobalContext());
  });
  defender.addContext(record->gl.getId());
  webgl::setConstants(ctx, object);
  record->gl.readExtensions();
  webgl::buildExtensionTable(*record);
}

void JSWebGLRenderingContext::Finalize(JSObjectRef object) {
  WebGLRenderingContext* record = static_cast<WebGLRenderingContext*>(JSObjectGetPrivate(object));
  if (record == nullptr) return;
  // The graphics context holds GL objects: it is released on the main
  // thread.
  record->tie.postFinalization([record]() {
    record->detach();
    delete record;
  });
}

void JSWebGLRenderingContext::init() {
#define VREK_WEBGL_TABLE_ROW(name, minimum, arity) {#name, webgl::name##Entry, kJSPropertyAttributeNone},
  static const JSStaticFunction functions[] = {VREK_WEBGL_FUNCTIONS(VREK_WEBGL_TABLE_ROW){nullptr, nullptr, 0}};
#undef VREK_WEBGL_TABLE_ROW
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "WebGLRenderingContext";
  definition.staticFunctions = functions;
  definition.initialize = Initialize;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
