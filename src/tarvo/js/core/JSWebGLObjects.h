// The JavaScript objects that stand for OpenGL ES objects and for the small
// records WebGL functions return.
//
// The seven GL object classes hold a WebGLName: the GL name (0 once the page
// deleted the object) and whether the object owns it. An owning object
// deletes its GL object exactly once, when it is finalized or when the
// global context ends, whichever comes first (JSObjectTemplate), through
// the native context that made it while that lives
// (WebGLContext::releaseObject). Objects
// made by getAttachedShaders name shaders that the page's own objects own,
// so they never delete them. WebGLUniformLocation holds a location;
// WebGLActiveInfo and WebGLShaderPrecisionFormat carry plain own properties.
#pragma once

#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

#include "tarvo/graphics/gles2/WebGLContext.h"
#include "tarvo/js/core/JSObjectTemplate.h"

namespace tarvo {
namespace js {
namespace core {

// The native context's object: the GL name, whether it owns it, and the id
// of the WebGL context that made it; a context refuses the objects of
// another.
typedef graphics::gles2::WebGLObject WebGLName;

// A uniform location and the id of the context that answered it.
typedef graphics::gles2::WebGLUniformLocation WebGLLocation;

struct JSWebGLDefinitionsHelper {
  static constexpr char WebGLBuffer[] = "WebGLBuffer";
  static constexpr char WebGLFramebuffer[] = "WebGLFramebuffer";
  static constexpr char WebGLProgram[] = "WebGLProgram";
  static constexpr char WebGLRenderbuffer[] = "WebGLRenderbuffer";
  static constexpr char WebGLShader[] = "WebGLShader";
  static constexpr char WebGLTexture[] = "WebGLTexture";
  static constexpr char WebGLUniformLocation[] = "WebGLUniformLocation";
  static constexpr char WebGLActiveInfo[] = "WebGLActiveInfo";
  static constexpr char WebGLShaderPrecisionFormat[] = "WebGLShaderPrecisionFormat";
  static constexpr char WebGLVertexArrayObjectOES[] = "WebGLVertexArrayObjectOES";

  static void WebGLBufferDestructor(const WebGLName& value);
  static void WebGLFramebufferDestructor(const WebGLName& value);
  static void WebGLProgramDestructor(const WebGLName& value);
  static void WebGLRenderbufferDestructor(const WebGLName& value);
  static void WebGLShaderDestructor(const WebGLName& value);
  static void WebGLTextureDestructor(const WebGLName& value);
  static void WebGLVertexArrayDestructor(const WebGLName& value);
};

typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLBuffer, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLBufferDestructor>
    JSWebGLBuffer;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLFramebuffer, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLFramebufferDestructor>
    JSWebGLFramebuffer;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLProgram, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLProgramDestructor>
    JSWebGLProgram;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLRenderbuffer, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLRenderbufferDestructor>
    JSWebGLRenderbuffer;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLShader, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLShaderDestructor>
    JSWebGLShader;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLTexture, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLTextureDestructor>
    JSWebGLTexture;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLVertexArrayObjectOES, WebGLName,
                         JSWebGLDefinitionsHelper::WebGLVertexArrayDestructor>
    JSWebGLVertexArrayObjectOES;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLUniformLocation, WebGLLocation,
                         JSObjectTemplateEmptyFinalizer<WebGLLocation>>
    JSWebGLUniformLocation;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLActiveInfo, uint32_t, JSObjectTemplateEmptyFinalizer<uint32_t>>
    JSWebGLActiveInfo;
typedef JSObjectTemplate<JSWebGLDefinitionsHelper::WebGLShaderPrecisionFormat, uint32_t,
                         JSObjectTemplateEmptyFinalizer<uint32_t>>
    JSWebGLShaderPrecisionFormat;

// The WebGLName held by value when it is an object of the class Expected;
// null for every other value.
template <class Expected>
WebGLName* webGLNameOf(JSContextRef ctx, JSValueRef value);
// The WebGLName of an argument that takes an object of Expected or null:
// null for a value that is no object (null, undefined, and the numbers the
// binding queries answer); a TypeError (utils::ScriptException) naming the
// argument's position and function for any other object, one of another
// GL kind included, as a browser raises it.
template <class Expected>
WebGLName* webGLArgument(JSContextRef ctx, const char* function, size_t index, size_t argc, const JSValueRef argv[]);

}  // namespace core
}  // namespace js
}  // namespace tarvo
