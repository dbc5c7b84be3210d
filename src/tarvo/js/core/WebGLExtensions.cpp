// The WebGL extensions a context offers, and the objects getExtension makes.
#include <GLES3/gl3.h>

#include "tarvo/js/core/JSWebGLBinding.h"
#include "tarvo/js/utils/JSHiddenSlots.h"

namespace tarvo {
namespace js {
namespace core {
namespace webgl {

namespace {

// Turns a fixed table of extensions into the ones a given context offers, and builds the script
// object for one on request. buildExtensionTable filters the table through the record's GL state
// into a map from name to factory, and getExtension looks a name up there and runs the factory
// found. Most factories return a plain object of constants or an empty one. The vertex-array
// factory returns functions instead, which find their context again through a hidden slot on the
// object they are called on, then go through invoke to a short body working on the Call.
struct NamedValue {
  const char* name;
  uint32_t value;
};

// The constants are ordinary properties without attributes, so script can overwrite or delete
// them. That touches only the one object, because each call builds a new one.
JSObjectRef objectWith(JSContextRef ctx, std::initializer_list<NamedValue> constants) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  for (const NamedValue& constant : constants) {
    JSStringRef name = JSStringCreateWithUTF8CString(constant.name);
    JSObjectSetProperty(ctx, object, name, JSValueMakeNumber(ctx, constant.value), kJSPropertyAttributeNone, nullptr);
    // The create call above hands over a reference, so every pass has to give it back or one
    // string leaks per constant.
    JSStringRelease(name);
  }
  return object;
}

// The hidden slot of an extension object that holds the WebGL context that
// made it.
const char* const CONTEXT_SLOT = "context";

// The live record of the WebGL context whose extension object extension
// is; null for any other value and once the context ended.
WebGLRenderingContext* recordOfExtension(JSContextRef ctx, JSValueRef extension) {
  if (extension == nullptr || !JSValueIsObject(ctx, extension)) return nullptr;
  // The value is already known to be an object, so the conversion returns it as it is and needs no
  // exception slot.
  JSObjectRef owner = utils::JSHiddenSlots::GetObject(ctx, JSValueToObject(ctx, extension, nullptr), CONTEXT_SLOT);
  WebGLRenderingContext* record = owner != nullptr ? JSWebGLRenderingContext::recordOf(ctx, owner) : nullptr;
  // Script can keep an extension object longer than its context lives, so a record that is found
  // but has ended counts as none.
  return record != nullptr && !record->ended ? record : nullptr;
}

// The vertex-array functions, through the context's checked entry: they
// take the GL state from the 2D renderer first, so a binding never lands in
// the 2D renderer's state (the guard records the bound array object at
// hand-over). Array objects carry the id of the context that made them, and
// another context refuses them as it refuses its other objects: binding or
// deleting is INVALID_OPERATION and changes nothing, isVertexArrayOES
// answers false.
JSValueRef createVertexArrayOES(Call& call) {
  WebGLName value = call.gl().create(graphics::gles2::WebGLObjectKind::VERTEX_ARRAY);
  // Name 0 means no array object was created; script then gets null instead of a wrapper around
  // nothing.
  if (value.name == 0) return JSValueMakeNull(call.ctx);
  return JSWebGLVertexArrayObjectOES::JSClass()->makeObjectWithTypedData(call.ctx, value);
}

JSValueRef bindVertexArrayOES(Call& call) {
  call.gl().bindVertexArray(call.held<JSWebGLVertexArrayObjectOES>(0));
  return JSValueMakeUndefined(call.ctx);
}

JSValueRef deleteVertexArrayOES(Call& call) {
  call.gl().remove(graphics::gles2::WebGLObjectKind::VERTEX_ARRAY, call.held<JSWebGLVertexArrayObjectOES>(0));
  return JSValueMakeUndefined(call.ctx);
}

JSValueRef isVertexArrayOES(Call& call) {
  return call.boolean(call.gl().isObject(graphics::gles2::WebGLObjectKind::VERTEX_ARRAY,
                                         call.held<JSWebGLVertexArrayObjectOES>(0)));
}

JSValueRef CreateVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                                const JSValueRef argv[], JSValueRef* exception) {
  // The count is 0 because the body reads no argument; the three other entries pass 1 and read
  // argument 0. The last argument makes null, the value the body also gives when creation fails.
  return invoke("createVertexArrayOES", 0, Arity::NOT_ENOUGH, createVertexArrayOES, ctx, thisObject, argc, argv,
                exception, recordOfExtension, JSValueMakeNull);
}

JSValueRef BindVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                              const JSValueRef argv[], JSValueRef* exception) {
  return invoke("bindVertexArrayOES", 1, Arity::NOT_ENOUGH, bindVertexArrayOES, ctx, thisObject, argc, argv,
                exception, recordOfExtension);
}

JSValueRef DeleteVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                                const JSValueRef argv[], JSValueRef* exception) {
  return invoke("deleteVertexArrayOES", 1, Arity::NOT_ENOUGH, deleteVertexArrayOES, ctx, thisObject, argc, argv,
                exception, recordOfExtension);
}

JSValueRef IsVertexArrayOES(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                            const JSValueRef argv[], JSValueRef* exception) {
  // JSValueMakeBoolean needs a value besides the context, so a lambda wraps it into the
  // one-parameter form that JSValueMakeNull has by itself.
  return invoke("isVertexArrayOES", 1, Arity::NOT_ENOUGH, isVertexArrayOES, ctx, thisObject, argc, argv, exception,
                recordOfExtension, [](JSContextRef ctx) { return JSValueMakeBoolean(ctx, false); });
}

// One string serves as both the property's name and the function's own name, so it is released
// only after both uses.
void setFunction(JSContextRef ctx, JSObjectRef object, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, object, string, JSObjectMakeFunctionWithCallback(ctx, string, callback),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(string);
}

JSObjectRef makeVertexArrayObject(JSContextRef ctx, JSObjectRef webglContext) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  // The functions are called with this object as `this`, not with the WebGL context; without the
  // slot recordOfExtension would find no record for them.
  utils::JSHiddenSlots::Set(ctx, object, CONTEXT_SLOT, webglContext);
  setFunction(ctx, object, "createVertexArrayOES", CreateVertexArrayOES);
  setFunction(ctx, object, "bindVertexArrayOES", BindVertexArrayOES);
  setFunction(ctx, object, "deleteVertexArrayOES", DeleteVertexArrayOES);
  setFunction(ctx, object, "isVertexArrayOES", IsVertexArrayOES);
  return object;
}

// The unused second parameter keeps the signature that ExtensionRow's factory field requires.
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
  // The third value does not follow on from the first two; it is the token GL defines, so keep it
  // out of sequence.
  return objectWith(ctx, {{"COMPRESSED_RGB_ATC_WEBGL", 0x8C92},
                          {"COMPRESSED_RGBA_ATC_EXPLICIT_ALPHA_WEBGL", 0x8C93},
                          {"COMPRESSED_RGBA_ATC_INTERPOLATED_ALPHA_WEBGL", 0x87EE}});
}

// An empty object is still truthy in script, which tells an offered extension without members from
// the null of one not offered.
JSObjectRef makeEmpty(JSContextRef ctx, JSObjectRef) { return JSObjectMake(ctx, nullptr, nullptr); }

// This is the OES token, which differs from GL_HALF_FLOAT (0x140B) of OpenGL ES 3; the two are not
// interchangeable.
JSObjectRef makeHalfFloat(JSContextRef ctx, JSObjectRef) { return objectWith(ctx, {{"HALF_FLOAT_OES", 0x8D61}}); }

JSObjectRef makeAnisotropic(JSContextRef ctx, JSObjectRef) {
  return objectWith(ctx, {{"TEXTURE_MAX_ANISOTROPY_EXT", 0x84FE}, {"MAX_TEXTURE_MAX_ANISOTROPY_EXT", 0x84FF}});
}

struct ExtensionRow {
  const char* webglName;
  WebGLRenderingContext::ExtensionFactory factory;
};

const ExtensionRow EXTENSIONS[] = {
    {"OES_vertex_array_object", makeVertexArrayObject},
    {"WEBGL_compressed_texture_s3tc", makeS3TC},
    {"WEBGL_compressed_texture_pvrtc", makePVRTC},
    {"WEBGL_compressed_texture_atc", makeATC},
    {"OES_texture_float", makeEmpty},
    {"OES_texture_half_float", makeHalfFloat},
    {"OES_texture_float_linear", makeEmpty},
    {"OES_texture_half_float_linear", makeEmpty},
    {"EXT_texture_filter_anisotropic", makeAnisotropic},
};

}  // namespace

void buildExtensionTable(WebGLRenderingContext& record) {
  // Clearing first lets a rebuild drop entries that are no longer offered. If only
  // OES_texture_float is offered, the map ends with that one entry and getExtension answers null
  // for the other eight names.
  record.extensionFactories.clear();
  for (const ExtensionRow& row : EXTENSIONS) {
    if (record.gl.offers(row.webglName)) record.extensionFactories[row.webglName] = row.factory;
  }
}

JSValueRef getExtension(Call& call) {
  auto it = call.record->extensionFactories.find(call.s(0));
  if (it == call.record->extensionFactories.end()) return JSValueMakeNull(call.ctx);
  // thisObject is the context object script called; makeVertexArrayObject stores it in the hidden
  // slot, and the other factories ignore it.
  return it->second(call.ctx, call.thisObject);
}

JSValueRef getSupportedExtensions(Call& call) {
  // The names come from the GL state, not from extensionFactories, so a name listed here yields an
  // object from getExtension only if EXTENSIONS has a row for it too.
  return utils::JSUtilities::CreateJSArrayFromStrings(call.ctx, call.gl().getExtensions());
}

}  // namespace webgl
}  // namespace core
}  // namespace js
}  // namespace tarvo
