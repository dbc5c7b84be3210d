// The WebGL extensions a context offers, and the objects getExtension makes.
#include <GLES3/gl3.h>

#include <sstream>
#include <unordered_set>

#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/core/WebGLStateDefender.h"
#include "tarvo/js/utils/JSHiddenSlots.h"

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

namespace {

struct NamedValue {
  const char* name;
  uint32_t value;
};

JSObjectRef objectWith(JSContextRef ctx, std::initializer_list<NamedValue> constants) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  for (const NamedValue& constant : constants) {
    JSStringRef name = JSStringCreateWithUTF8CString(constant.name);
    JSObjectSetProperty(ctx, object, name, JSValueMakeNumber(ctx, constant.value), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
  }
  return object;
}

// The vertex-array functions. Like the context's functions they take the GL
// state from the 2D renderer first, so a binding never lands in the 2D
// renderer's state; the guard records the bound array object at hand-over.
void takeGLState() {
  WebGLStateDefender& defender = WebGLStateDefender::getInstance();
  if (!defender.ownsGLState()) defender.restoreWebGLState();
}

// The hidden slot of an extension object that holds the WebGL context that
// made it.
const char* const CONTEXT_SLOT = "context";

// The live record of the WebGL context whose extension object extension
// is; null for any other object and once the context ended.
WebGLRenderingContext* recordOfExtension(JSContextRef ctx, JSObjectRef extension) {
  if (extension == nullptr) return nullptr;
  JSObjectRef owner = utils::JSHiddenSlots::GetObject(ctx, extension, CONTEXT_SLOT);
  WebGLRenderingContext* record = owner != nullptr ? JSWebGLRenderingContext::recordOf(ctx, owner) : nullptr;
  return record != nullptr && !record->ended ? record : nullptr;
}

WebGLName* vertexArrayOf(JSContextRef ctx, size_t argc, const JSValueRef argv[]) {
  return argc > 0 ? webGLNameOf<JSWebGLVertexArrayObjectOES>(ctx, argv[0]) : nullptr;
}

// Array objects carry the id of the context that made them, and another
// context refuses them as it refuses its other objects: binding or
// deleting is INVALID_OPERATION and changes nothing, isVertexArrayOES
// answers false.
JSValueRef CreateVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                                JSValueRef*) {
  WebGLRenderingContext* record = recordOfExtension(ctx, thisObject);
  if (record == nullptr) return JSValueMakeNull(ctx);
  takeGLState();
  WebGLName value;
  value.context = record->id;
  glGenVertexArrays(1, &value.name);
  if (value.name == 0) return JSValueMakeNull(ctx);
  return JSWebGLVertexArrayObjectOES::JSClass()->makeObjectWithTypedData(ctx, value);
}

JSValueRef BindVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                              const JSValueRef argv[], JSValueRef*) {
  WebGLRenderingContext* record = recordOfExtension(ctx, thisObject);
  if (record == nullptr) return JSValueMakeUndefined(ctx);
  takeGLState();
  WebGLName* array = vertexArrayOf(ctx, argc, argv);
  if (array != nullptr && array->context != record->id) {
    record->synthesizeError(GL_INVALID_OPERATION);
    return JSValueMakeUndefined(ctx);
  }
  glBindVertexArray(array != nullptr ? array->name : 0);
  return JSValueMakeUndefined(ctx);
}

JSValueRef DeleteVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                                const JSValueRef argv[], JSValueRef*) {
  WebGLRenderingContext* record = recordOfExtension(ctx, thisObject);
  if (record == nullptr) return JSValueMakeUndefined(ctx);
  takeGLState();
  WebGLName* array = vertexArrayOf(ctx, argc, argv);
  if (array != nullptr && array->context != record->id) {
    record->synthesizeError(GL_INVALID_OPERATION);
    return JSValueMakeUndefined(ctx);
  }
  if (array != nullptr && array->name != 0) {
    glDeleteVertexArrays(1, &array->name);
    array->name = 0;
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef IsVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                            const JSValueRef argv[], JSValueRef*) {
  WebGLRenderingContext* record = recordOfExtension(ctx, thisObject);
  if (record == nullptr) return JSValueMakeBoolean(ctx, false);
  takeGLState();
  WebGLName* array = vertexArrayOf(ctx, argc, argv);
  return JSValueMakeBoolean(ctx, array != nullptr && array->context == record->id && array->name != 0 &&
                                     glIsVertexArray(array->name));
}

void setFunction(JSContextRef ctx, JSObjectRef object, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, object, string, JSObjectMakeFunctionWithCallback(ctx, string, callback),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(string);
}

JSObjectRef makeVertexArrayObject(JSContextRef ctx, JSObjectRef webglContext) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  utils::JSHiddenSlots::Set(ctx, object, CONTEXT_SLOT, webglContext);
  setFunction(ctx, object, "createVertexArrayOES", CreateVertexArrayOES);
  setFunction(ctx, object, "bindVertexArrayOES", BindVertexArrayOES);
  setFunction(ctx, object, "deleteVertexArrayOES", DeleteVertexArrayOES);
  setFunction(ctx, object, "isVertexArrayOES", IsVertexArrayOES);
  return object;
}

JSObjectRef makeS3TC(JSContextRef ctx, JSObjectRef) {
  return objectWith(ctx, {{"COMPRESSED_RGB_S3TC_DXT1_EXT", 0x83F0},
                          {"COMPRESSED_RGBA_S3TC_DXT1_EXT", 0x83F1},
                          {"COMPRESSED_RGBA_S3TC_DXT3_EXT", 0x83F2},
                          {"COMPRESSED_RGBA_S3TC_DXT5_EXT", 0x83F3}});
}

JSObjectRef makePVRTC(JSContextRef ctx, JSObjectRef) {
  return objectWith(ctx, {{"COMPRESSED_RGB_PVRTC_4BPPV1_IMG", 0x8C00},
                          {"COMPRESSED_RGB_PVRTC_2BPPV1_IMG", 0x8C01},
                          {"COMPRESSED_RGBA_PVRTC_4BPPV1_IMG", 0x8C02},
                          {"COMPRESSED_RGBA_PVRTC_2BPPV1_IMG", 0x8C03}});
}

JSObjectRef makeATC(JSContextRef ctx, JSObjectRef) {
  return objectWith(ctx, {{"COMPRESSED_RGB_ATC_WEBGL", 0x8C92},
                          {"COMPRESSED_RGBA_ATC_EXPLICIT_ALPHA_WEBGL", 0x8C93},
                          {"COMPRESSED_RGBA_ATC_INTERPOLATED_ALPHA_WEBGL", 0x87EE}});
}

JSObjectRef makeEmpty(JSContextRef ctx, JSObjectRef) { return JSObjectMake(ctx, nullptr, nullptr); }

JSObjectRef makeHalfFloat(JSContextRef ctx, JSObjectRef) { return objectWith(ctx, {{"HALF_FLOAT_OES", 0x8D61}}); }

JSObjectRef makeAnisotropic(JSContextRef ctx, JSObjectRef) {
  return objectWith(ctx, {{"TEXTURE_MAX_ANISOTROPY_EXT", 0x84FE}, {"MAX_TEXTURE_MAX_ANISOTROPY_EXT", 0x84FF}});
}

struct ExtensionRow {
  const char* glName;
  const char* webglName;
  WebGLRenderingContext::ExtensionFactory factory;
};

// In the order they are looked for.
const ExtensionRow EXTENSIONS[] = {
    {"GL_OES_vertex_array_object", "OES_vertex_array_object", makeVertexArrayObject},
    {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", makeS3TC},
    {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc", makePVRTC},
    {"GL_AMD_compressed_ATC_texture", "WEBGL_compressed_texture_atc", makeATC},
    {"GL_OES_texture_float", "OES_texture_float", makeEmpty},
    {"GL_OES_texture_half_float", "OES_texture_half_float", makeHalfFloat},
    {"GL_OES_texture_float_linear", "OES_texture_float_linear", makeEmpty},
    {"GL_OES_texture_half_float_linear", "OES_texture_half_float_linear", makeEmpty},
    {"GL_EXT_texture_filter_anisotropic", "EXT_texture_filter_anisotropic", makeAnisotropic},
};

}  // namespace

bool buildExtensionTable(WebGLRenderingContext& record) {
  record.extensionFactories.clear();
  record.extensionNames.clear();
  const GLubyte* text = glGetString(GL_EXTENSIONS);
  std::unordered_set<std::string> available;
  if (text != nullptr) {
    std::istringstream words(reinterpret_cast<const char*>(text));
    std::string word;
    while (words >> word) available.insert(word);
  }
  for (const ExtensionRow& row : EXTENSIONS) {
    if (available.count(row.glName) == 0) continue;
    record.extensionFactories[row.webglName] = row.factory;
    record.extensionNames.push_back(row.webglName);
  }
  return available.count("GL_OES_packed_depth_stencil") != 0;
}

JSValueRef getExtension(Call& call) {
  auto it = call.record->extensionFactories.find(call.s(0));
  if (it == call.record->extensionFactories.end()) return JSValueMakeNull(call.ctx);
  return it->second(call.ctx, call.thisObject);
}

JSValueRef getSupportedExtensions(Call& call) {
  return utils::JSUtilities::CreateJSArrayFromStrings(call.ctx, call.record->extensionNames);
}

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
