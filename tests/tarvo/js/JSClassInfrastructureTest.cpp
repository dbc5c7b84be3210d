// The class infrastructure: registration order, published constructors,
// singletons, and the class check before private data.
#include <gtest/gtest.h>

#include "JSTestFixture.h"
// The registered classes are the page's own (WebKitContext).
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSAudio.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSAnchor.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/core/JSConsole.h"
#include "tarvo/js/core/JSDocument.h"
#include "tarvo/js/core/JSElements.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSEventSource.h"
#include "tarvo/js/core/JSFunctionWrapper.h"
#include "tarvo/js/core/JSGeolocation.h"
#include "tarvo/js/core/JSGradient.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSImageData.h"
#include "tarvo/js/core/JSLocalStorage.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSMeta.h"
#include "tarvo/js/core/JSNavigator.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSObjectTemplate.h"
#include "tarvo/js/core/JSPath.h"
#include "tarvo/js/core/JSPattern.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/core/JSScreen.h"
#include "tarvo/js/core/JSScriptNode.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/core/JSStyleNode.h"
#include "tarvo/js/core/JSTimer.h"
#include "tarvo/js/core/JSWebGLObjects.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/core/JSWebSocket.h"
#include "tarvo/js/core/JSWindow.h"
#include "tarvo/js/core/JSXMLHttpRequest.h"
#include "tarvo/js/ext/JSExtension.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::core::JSAbstractObject;

// Exercises the page's script classes inside a live context, partly from C++ through their class
// objects and partly from script run with eval and check. The context keeps a list of its
// registered classes, and the C++ side compares that list with the classes' own instances. Script
// then shows which names a page can reach and what a method does when its receiver is of another
// class. The last case ends the context and starts it again on the same fixture, so the saved ctx
// handle has to be reloaded before it is used again.
class JSClassInfrastructureTest : public JSContextTest {};

// Two parallel tables describe the classes: the instances in registration order, and the names
// scripts see. A class added to the registration has to go into both tables at the same position.
TEST_F(JSClassInfrastructureTest, ClassesAreRegisteredInTableOrderAndShowTheirNames) {
  // An instance that is missing shows up here as null, as it does after the end of the context in
  // the last test, so an unregistered class makes the comparison below fail.
  const std::vector<JSAbstractObject*> expected = {
      js::core::JSNode::existingInstance(),
      js::core::JSImage::existingInstance(),
      js::core::JSCanvasRenderingContext2D::existingInstance(),
      js::core::JSCanvas::existingInstance(),
      js::core::JSAnchor::existingInstance(),
      js::core::JSNavigator::existingInstance(),
      js::core::JSDocument::existingInstance(),
      js::core::JSConsole::existingInstance(),
      js::core::JSWebSocket::existingInstance(),
      js::core::JSXMLHttpRequest::existingInstance(),
      js::core::JSAudio::existingInstance(),
      js::core::JSBody::existingInstance(),
      js::core::JSEvent::existingInstance(),
      js::core::JSLocalStorage::existingInstance(),
      js::core::JSGradient::existingInstance(),
      js::core::JSPattern::existingInstance(),
      js::core::JSImageData::existingInstance(),
      js::core::JSLocation::existingInstance(),
      js::core::JSScreen::existingInstance(),
      js::core::JSStyle::existingInstance(),
      js::core::JSTimer::existingInstance(),
      js::core::JSGeolocation::existingInstance(),
      js::core::JSScriptNode::existingInstance(),
      js::core::JSPath::existingInstance(),
      js::core::JSShape::existingInstance(),
      js::core::JSDiv::existingInstance(),
      js::core::JSSpan::existingInstance(),
      js::core::JSMeta::existingInstance(),
      js::core::JSStyleNode::existingInstance(),
      js::core::JSDeviceOrientationEvent::existingInstance(),
      js::core::JSDeviceMotionEvent::existingInstance(),
      js::core::JSHTMLVideoElement::existingInstance(),
      js::core::JSPerformance::existingInstance(),
      js::core::JSEventSource::existingInstance(),
      js::core::JSFunctionWrapper::existingInstance(),
      js::ext::JSExtension::existingInstance(),
      js::core::JSWebGLProgram::existingInstance(),
      js::core::JSWebGLShader::existingInstance(),
      js::core::JSWebGLBuffer::existingInstance(),
      js::core::JSWebGLFramebuffer::existingInstance(),
      js::core::JSWebGLRenderbuffer::existingInstance(),
      js::core::JSWebGLTexture::existingInstance(),
      js::core::JSWebGLUniformLocation::existingInstance(),
      js::core::JSWebGLActiveInfo::existingInstance(),
      js::core::JSWebGLShaderPrecisionFormat::existingInstance(),
      js::core::JSWebGLRenderingContext::existingInstance(),
      js::core::JSWebGLVertexArrayObjectOES::existingInstance(),
  };
  // Comparing the vectors checks the number of classes, their order and the identity of each class
  // object in one step. The cast is there because the list is read through WebKitContext.
  EXPECT_EQ(static_cast<js::WebKitContext*>(context)->getRegisteredClasses(), expected);
  // The script name often differs from the C++ one: JSBody shows as HTMLBodyElement, JSScriptNode
  // as Script and JSMeta as lower-case meta. The loop below takes its bound from expected, so a
  // name left out here would shift the later pairs and end in a read past this array.
  const char* const names[] = {"Node",
                               "Image",
                               "CanvasRenderingContext2D",
                               "HTMLCanvasElement",
                               "Anchor",
                               "Navigator",
                               "Document",
                               "Console",
                               "WebSocket",
                               "XMLHttpRequest",
                               "Audio",
                               "HTMLBodyElement",
                               "Event",
                               "LocalStorage",
                               "CanvasGradient",
                               "CanvasPattern",
                               "ImageData",
                               "Location",
                               "Screen",
                               "CSSStyleDeclaration",
                               "Timer",
                               "Geolocation",
                               "Script",
                               "Path",
                               "Shape",
                               "HTMLDivElement",
                               "HTMLSpanElement",
                               "meta",
                               "HTMLStyleElement",
                               "DeviceOrientationEvent",
                               "DeviceMotionEvent",
                               "HTMLVideoElement",
                               "Performance",
                               "EventSource",
                               "JSFunctionWrapper",
                               "VREK_Extension",
                               "WebGLProgram",
                               "WebGLShader",
                               "WebGLBuffer",
                               "WebGLFramebuffer",
                               "WebGLRenderbuffer",
                               "WebGLTexture",
                               "WebGLUniformLocation",
                               "WebGLActiveInfo",
                               "WebGLShaderPrecisionFormat",
                               "WebGLRenderingContext",
                               "WebGLVertexArrayObjectOES"};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // The object comes from the class object and not from a script constructor, so classes that
    // publish no constructor, such as Timer and Screen, are covered too.
    JSObjectRef object = expected[i]->makeObject(ctx);
    JSValueRef argument = object;
    // Calling Object.prototype.toString through call bypasses a toString the object may have of
    // its own. The outer parentheses make the script's value the function itself, and
    // JSValueToObject gives the object reference that the call below needs.
    JSObjectRef describe =
        JSValueToObject(ctx, eval("(function(o){return Object.prototype.toString.call(o);})"), nullptr);
    JSValueRef text = JSObjectCallAsFunction(ctx, describe, nullptr, 1, &argument, nullptr);
    // For i = 27 the pair is JSMeta and "meta", and the expected text is "[object meta]".
    EXPECT_EQ(js::utils::JSUtilities::ValueToString(ctx, text), std::string("[object ") + names[i] + "]");
  }
}

// The strict comparison with 'Illegal constructor' holds for a primitive string but not for an
// Error object with that message, so a page's handler gets the text itself. If nothing were
// thrown, thrown would stay undefined and the same assertion would fail. The typeof tests are
// needed for the absent names, since reading an undeclared name directly raises a ReferenceError.
TEST_F(JSClassInfrastructureTest, PublishedObjectsAndIllegalConstructors) {
  check(R"(
    assert(typeof console === 'object' && typeof console.log === 'function', 'console is published');
    assert(typeof HTMLVideoElement !== 'undefined', 'HTMLVideoElement is published');
    var thrown;
    try { new HTMLVideoElement(); } catch (e) { thrown = e; }
    assert(thrown === 'Illegal constructor', 'new HTMLVideoElement throws the string, got ' + thrown);
    assert(typeof Timer === 'undefined' && typeof Screen === 'undefined' && typeof Performance === 'undefined',
           'no constructor for Timer, Screen, Performance');
    assert(typeof JSFunctionWrapper === 'undefined', 'no constructor for JSFunctionWrapper');
    assert(window === this && typeof performance.now === 'function' && typeof screen.width === 'number',
           'window, performance and screen');
  )");
}

// An object that inherits from performance finds now through its prototype chain, yet it is not
// itself of the class and carries no private data, so it is refused like the others. The closing
// call on the real object shows that the undefined answers come from the receiver and not from a
// broken method.
TEST_F(JSClassInfrastructureTest, AForeignThisFindsNoPrivateData) {
  // A page may call any method with any receiver; the call does nothing.
  check(R"(
    var now = performance.now;
    assert(now.call({}) === undefined, 'plain object');
    assert(now.call(console) === undefined, 'object of another class');
    assert(now.call(undefined) === undefined, 'undefined');
    assert(now.call(Object.create(performance)) === undefined, 'object inheriting from a Performance object');
    assert(typeof performance.now() === 'number', 'the real object still works');
  )");
  int32_t id = 0;
  // The returned bool tells whether the value is a timer. After a refusal this test does not look
  // at id, so callers should not rely on it then.
  EXPECT_FALSE(js::core::JSTimer::idOf(ctx, eval("performance"), id));
  // A bare number is refused as well: 7 is not taken for the timer with id 7.
  EXPECT_FALSE(js::core::JSTimer::idOf(ctx, eval("7"), id));
  // The id given at creation, 12, must come back unchanged through the out parameter.
  EXPECT_TRUE(js::core::JSTimer::idOf(ctx, js::core::JSTimer::JSClass()->makeObjectWithId(ctx, 12), id));
  EXPECT_EQ(id, 12);
}

TEST_F(JSClassInfrastructureTest, SingletonsLiveFromFirstUseToTheEndOfTheContext) {
  EXPECT_EQ(js::core::JSConsole::JSClass(), js::core::JSConsole::JSClass());
  // Read before the context ends, because ending it empties the list. The count is compared again
  // after the restart.
  const size_t registered = static_cast<js::WebKitContext*>(context)->getRegisteredClasses().size();
  // From here until it is reloaded, ctx still holds the handle of the ended context, so the lines
  // between do not use it.
  context->endGlobalContext();
  EXPECT_EQ(js::core::JSConsole::existingInstance(), nullptr);
  // A class that pages cannot reach by name is torn down just like the console.
  EXPECT_EQ(js::core::JSFunctionWrapper::existingInstance(), nullptr);
  EXPECT_TRUE(static_cast<js::WebKitContext*>(context)->getRegisteredClasses().empty());
  // destroyInstance of a class without a class object does nothing.
  js::core::JSConsole::destroy();
  js::core::JSConsole::destroy();

  // The same context object is started a second time, which must build the class objects anew.
  context->initGlobalContext();
  // The fixture's ctx is a plain copy of the handle and does not follow the restart by itself.
  ctx = context->getGlobalContext();
  // An assertion that stops the test, because the next line dereferences the instance.
  ASSERT_NE(js::core::JSConsole::existingInstance(), nullptr);
  EXPECT_NE(js::core::JSConsole::existingInstance()->getClass(), nullptr);
  EXPECT_EQ(static_cast<js::WebKitContext*>(context)->getRegisteredClasses().size(), registered) << "the same classes again";
  // The class objects alone are not enough: the new global object must have console published on
  // it again.
  EXPECT_EQ(evalText("typeof console.log"), "function");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
