/*
 * Ties the WebGL object classes to the native context in both directions. When a wrapper ends, its
 * destructor passes the WebGLName it held to WebGLContext::releaseObject together with the
 * matching kind. When a script passes a wrapper in, webGLArgument sets aside non-objects,
 * webGLNameOf looks the value up through nameIn, and a class mismatch becomes a TypeError. The
 * lookup templates are defined here, so other source files can use them just for the classes
 * instantiated at the end.
 */
#include "tarvo/js/core/JSWebGLObjects.h"

#include <string>

#include "tarvo/js/utils/JSBinding.h"

namespace tarvo {
namespace js {
namespace core {

// The header passes these arrays to JSObjectTemplate as template arguments, which needs them to
// have an address. Before C++17 a static constexpr member gets its storage from a definition like
// this in one source file.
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

// The kind has to be given because the WebGLName does not carry one. OpenGL ES numbers buffers and
// textures separately, so buffer 3 and texture 3 can exist together, and a wrong kind would
// release the wrong one.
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
  // Without an instance of the class there can be no object of it, so the lookup ends before
  // privateOf.
  if (C::existingInstance() == nullptr) return nullptr;
  typename C::PrivateData* data = C::template privateOf<typename C::PrivateData>(ctx, value);
  // Points into the object's own private data: a change made through it is seen by later lookups,
  // and it must not be kept beyond the object's life.
  return data != nullptr ? &data->value : nullptr;
}

}  // namespace

template <class Expected>
WebGLName* webGLNameOf(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) return nullptr;
  return nameIn<Expected>(ctx, value);
}

template <class Expected>
WebGLName* webGLArgument(JSContextRef ctx, const char* function, size_t index, size_t argc, const JSValueRef argv[]) {
  // A value that is no object stays "no object": the binding queries
  // (FRAMEBUFFER_BINDING...) answer numbers, and pages hand them back.
  if (index >= argc || !JSValueIsObject(ctx, argv[index])) return nullptr;
  // A deleted object still passes, since its WebGLName exists with the name 0; null here means an
  // object of another class.
  if (WebGLName* name = webGLNameOf<Expected>(ctx, argv[index])) return name;
  // The index counts from 0 and the message from 1, so index 1 is reported as parameter 2.
  utils::throwTypeError(ctx, std::string("Failed to execute '") + function + "': parameter " +
                                 std::to_string(index + 1) + " is not of type '" + Expected::typeName() + "'.");
}

// A class missing from these two lists compiles in its callers but fails to link.
// JSWebGLUniformLocation is absent because it holds a WebGLLocation, which nameIn could not return
// as a WebGLName.
template WebGLName* webGLNameOf<JSWebGLBuffer>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLFramebuffer>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLProgram>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLRenderbuffer>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLShader>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLTexture>(JSContextRef, JSValueRef);
template WebGLName* webGLNameOf<JSWebGLVertexArrayObjectOES>(JSContextRef, JSValueRef);
template WebGLName* webGLArgument<JSWebGLBuffer>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);
template WebGLName* webGLArgument<JSWebGLFramebuffer>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);
template WebGLName* webGLArgument<JSWebGLProgram>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);
template WebGLName* webGLArgument<JSWebGLRenderbuffer>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);
template WebGLName* webGLArgument<JSWebGLShader>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);
template WebGLName* webGLArgument<JSWebGLTexture>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);
template WebGLName* webGLArgument<JSWebGLVertexArrayObjectOES>(JSContextRef, const char*, size_t, size_t, const JSValueRef[]);

}  // namespace core
}  // namespace js
}  // namespace tarvo
