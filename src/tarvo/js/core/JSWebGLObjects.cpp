#include "tarvo/js/core/JSWebGLObjects.h"

namespace tarvo {
namespace js {
namespace core {

constexpr char JSWebGLDefinitionsHelper::WebGLBuffer[];
constexpr char JSWebGLDefinitionsHelper::WebGLFramebuffer[];
constexpr char JSWebGLDefinitionsHelper::WebGLProgram[];
constexpr char JSWebGLDefinitionsHelper::WebGLRenderbuffer[];
constexpr char JSWebGLDefinitionsHelper::WebGLShader[];
constexpr char JSWebGLDefinitionsHelper::WebGLTexture[];
constexpr char JSWebGLDefinitionsHelper::WebGLUniformLocation[];
constexpr char JSWebGLDefinitionsHelper::WebGLActiveInfo[];
constexpr char JSWebGLDefinitionsHelper::WebGLShaderPrecisionFormat[];
constexpr char JSWebGLDefinitionsHelper::WebGLVertexArrayObjectOES[];

using graphics::gles2::WebGLContext;
using graphics::gles2::WebGLObjectKind;

void JSWebGLDefinitionsHelper::WebGLBufferDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::BUFFER, value);
}

void JSWebGLDefinitionsHelper::WebGLFramebufferDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::FRAMEBUFFER, value);
}

void JSWebGLDefinitionsHelper::WebGLProgramDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::PROGRAM, value);
}

void JSWebGLDefinitionsHelper::WebGLRenderbufferDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::RENDERBUFFER, value);
}

void JSWebGLDefinitionsHelper::WebGLShaderDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::SHADER, value);
}

void JSWebGLDefinitionsHelper::WebGLTextureDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::TEXTURE, value);
}

void JSWebGLDefinitionsHelper::WebGLVertexArrayDestructor(const WebGLName& value) {
  WebGLContext::releaseObject(WebGLObjectKind::VERTEX_ARRAY, value);
}

namespace {

template <class C>
WebGLName* nameIn(JSContextRef ctx, JSValueRef value) {
  if (C::existingInstance() == nullptr) return nullptr;
  typename C::PrivateData* data = C::template privateOf<typename C::PrivateData>(ctx, value);
  return data != nullptr ? &data->value : nullptr;
}

}  // namespace

WebGLName* anyWebGLNameOf(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) return nullptr;
  WebGLName* name = nullptr;
  if ((name = nameIn<JSWebGLBuffer>(ctx, value)) != nullptr) return name;
  if ((name = nameIn<JSWebGLTexture>(ctx, value)) != nullptr) return name;
  if ((name = nameIn<JSWebGLProgram>(ctx, value)) != nullptr) return name;
  if ((name = nameIn<JSWebGLShader>(ctx, value)) != nullptr) return name;
  if ((name = nameIn<JSWebGLFramebuffer>(ctx, value)) != nullptr) return name;
  if ((name = nameIn<JSWebGLRenderbuffer>(ctx, value)) != nullptr) return name;
  return nameIn<JSWebGLVertexArrayObjectOES>(ctx, value);
}

template <class Expected>
WebGLName* webGLNameOf(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) return nullptr;
  if (WebGLName* name = nameIn<Expected>(ctx, value)) return name;
  return anyWebGLNameOf(ctx, value);
}

template WebGLName* webGLNameOf<JSWebGLBuffer>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLFramebuffer>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLProgram>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLRenderbuffer>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLShader>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLTexture>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLVertexArrayObjectOES>(JSContextRef, JSValueRef);

}  // namespace core
}  // namespace js
}  // namespace tarvo
