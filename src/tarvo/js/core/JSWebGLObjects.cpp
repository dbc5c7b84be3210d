#include "tarvo/js/core/JSWebGLObjects.h"

#include <GLES3/gl3.h>

#include "tarvo/js/core/WebGLResources.h"
#include "tarvo/js/core/WebGLStateDefender.h"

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

void JSWebGLDefinitionsHelper::WebGLBufferDestructor(const WebGLName& value) {
  if (value.name == 0 || !value.owned) return;
  glDeleteBuffers(1, &value.name);
  WebGLResources::bufferDeleted(value.name);
  WebGLStateDefender::getInstance().bufferDeleted(value.name);
}

void JSWebGLDefinitionsHelper::WebGLFramebufferDestructor(const WebGLName& value) {
  if (value.name == 0 || !value.owned) return;
  glDeleteFramebuffers(1, &value.name);
  WebGLStateDefender::getInstance().framebufferDeleted(value.name);
}

void JSWebGLDefinitionsHelper::WebGLProgramDestructor(const WebGLName& value) {
  if (value.name == 0 || !value.owned) return;
  glDeleteProgram(value.name);
  WebGLResources::programChanged(value.name);
}

void JSWebGLDefinitionsHelper::WebGLRenderbufferDestructor(const WebGLName& value) {
  if (value.name == 0 || !value.owned) return;
  glDeleteRenderbuffers(1, &value.name);
  WebGLStateDefender::getInstance().renderbufferDeleted(value.name);
  WebGLResources::renderbufferDeleted(value.name);
}

void JSWebGLDefinitionsHelper::WebGLShaderDestructor(const WebGLName& value) {
  if (value.name != 0 && value.owned) glDeleteShader(value.name);
}

void JSWebGLDefinitionsHelper::WebGLTextureDestructor(const WebGLName& value) {
  if (value.name == 0 || !value.owned) return;
  glDeleteTextures(1, &value.name);
  WebGLStateDefender::getInstance().textureDeleted(value.name);
}

void JSWebGLDefinitionsHelper::WebGLVertexArrayDestructor(const WebGLName& value) {
  if (value.name != 0 && value.owned) glDeleteVertexArrays(1, &value.name);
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
