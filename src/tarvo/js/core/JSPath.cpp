#include "tarvo/js/core/JSPath.h"

#include <memory>
#include <string>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

// ---------------------------------------------------------------------------
// Nodes

PathData::PathData() : WebKitNode("path"), path(std::make_shared<path::Path>()) {}

PathData::~PathData() {
  path.reset();
  matrix.reset();
}

void PathData::end() {
  path.reset();
  WebKitNode::end();
}

ShapeData::ShapeData() : WebKitNode("shape"), shape(std::make_shared<path::Shape>()) {}

ShapeData::~ShapeData() { shape.reset(); }

void ShapeData::end() {
  shape.reset();
  WebKitNode::end();
}

namespace {

// The node of a Path object, or null.
PathData* pathDataOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSPath::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? static_cast<PathData*>(holder->get()) : nullptr;
}

ShapeData* shapeDataOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSShape::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? static_cast<ShapeData*>(holder->get()) : nullptr;
}

float number(JSContextRef ctx, const JSValueRef argv[], size_t index) {
  return static_cast<float>(JSUtilities::ValueToNumber(ctx, argv[index], 0));
}

// The path of `this` when it is a live Path object.
path::Path* pathOf(JSContextRef ctx, JSObjectRef thisObject) {
  PathData* data = pathDataOf(ctx, thisObject);
  return data != nullptr ? data->path.get() : nullptr;
}

// The node's matrix, made (identity) and attached to the path on first use.
TransformationMatrix* matrixOf(JSContextRef ctx, JSObjectRef thisObject) {
  PathData* data = pathDataOf(ctx, thisObject);
  if (data == nullptr || !data->path) return nullptr;
  if (!data->matrix) {
    data->matrix = std::make_shared<TransformationMatrix>();
    data->path->setMatrix(data->matrix);
  }
  return data->matrix.get();
}

#define PATH_OR_RETURN()                                   \
  path::Path* path = pathOf(ctx, thisObject);              \
  if (path == nullptr) return JSValueMakeUndefined(ctx)

JSValueRef BeginPath(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                     JSValueRef*) {
  PATH_OR_RETURN();
  path->beginPath();
  if (argc == 2) path->moveTo(number(ctx, argv, 0), number(ctx, argv, 1));
  return JSValueMakeUndefined(ctx);
}

JSValueRef LineTo(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                  JSValueRef*) {
  PATH_OR_RETURN();
  if (argc == 2) path->lineTo(number(ctx, argv, 0), number(ctx, argv, 1));
  return JSValueMakeUndefined(ctx);
}

JSValueRef MoveTo(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                  JSValueRef*) {
  PATH_OR_RETURN();
  if (argc == 2) path->moveTo(number(ctx, argv, 0), number(ctx, argv, 1));
  return JSValueMakeUndefined(ctx);
}

// Clockwise unless a sixth argument is truthy, as the context's arc.
JSValueRef Arc(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
               JSValueRef*) {
  PATH_OR_RETURN();
  if (argc < 5) return JSValueMakeUndefined(ctx);
  const bool clockwise = !(argc >= 6 && JSValueToBoolean(ctx, argv[5]));
  path->arc(clockwise, number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3),
            number(ctx, argv, 4));
  return JSValueMakeUndefined(ctx);
}

// Adds the arc as the context's arcTo does, so a Path draws what the same
// calls on the context draw.
JSValueRef ArcTo(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                 JSValueRef*) {
  PATH_OR_RETURN();
  if (argc >= 5) {
    path->arcTo(number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3),
                number(ctx, argv, 4));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef BezierCurveTo(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                         JSValueRef*) {
  PATH_OR_RETURN();
  if (argc == 6) {
    path->bezierCurveTo(number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3),
                        number(ctx, argv, 4), number(ctx, argv, 5));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef QuadraticCurveTo(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                            const JSValueRef argv[], JSValueRef*) {
  PATH_OR_RETURN();
  if (argc == 4) {
    path->quadraticCurveTo(number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef ClosePath(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                     JSValueRef*) {
  PATH_OR_RETURN();
  path->closePath();
  return JSValueMakeUndefined(ctx);
}

JSValueRef Rect(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                JSValueRef*) {
  PATH_OR_RETURN();
  if (argc == 4) path->rect(number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3));
  return JSValueMakeUndefined(ctx);
}

JSValueRef Translate(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                     JSValueRef*) {
  if (argc != 2) return JSValueMakeUndefined(ctx);
  if (TransformationMatrix* matrix = matrixOf(ctx, thisObject)) {
    matrix->translate(number(ctx, argv, 0), number(ctx, argv, 1));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef Rotate(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                  JSValueRef*) {
  if (argc != 1) return JSValueMakeUndefined(ctx);
  if (TransformationMatrix* matrix = matrixOf(ctx, thisObject)) matrix->rotate3d(0, 0, 1, number(ctx, argv, 0));
  return JSValueMakeUndefined(ctx);
}

JSValueRef Scale(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                 JSValueRef*) {
  if (argc != 2) return JSValueMakeUndefined(ctx);
  if (TransformationMatrix* matrix = matrixOf(ctx, thisObject)) {
    matrix->scale(number(ctx, argv, 0), number(ctx, argv, 1));
  }
  return JSValueMakeUndefined(ctx);
}

TransformationMatrix matrixArguments(JSContextRef ctx, const JSValueRef argv[]) {
  return TransformationMatrix(number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3),
                              number(ctx, argv, 4), number(ctx, argv, 5));
}

JSValueRef SetTransform(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                        JSValueRef*) {
  if (argc < 6) return JSValueMakeUndefined(ctx);
  if (TransformationMatrix* matrix = matrixOf(ctx, thisObject)) *matrix = matrixArguments(ctx, argv);
  return JSValueMakeUndefined(ctx);
}

JSValueRef Transform(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                     JSValueRef*) {
  if (argc < 6) return JSValueMakeUndefined(ctx);
  if (TransformationMatrix* matrix = matrixOf(ctx, thisObject)) matrix->multiply(matrixArguments(ctx, argv));
  return JSValueMakeUndefined(ctx);
}

const JSStaticFunction pathFunctions[] = {
    {"beginPath", BeginPath, kJSPropertyAttributeDontDelete},
    {"lineTo", LineTo, kJSPropertyAttributeDontDelete},
    {"moveTo", MoveTo, kJSPropertyAttributeDontDelete},
    {"arc", Arc, kJSPropertyAttributeDontDelete},
    {"arcTo", ArcTo, kJSPropertyAttributeDontDelete},
    {"bezierCurveTo", BezierCurveTo, kJSPropertyAttributeDontDelete},
    {"quadraticCurveTo", QuadraticCurveTo, kJSPropertyAttributeDontDelete},
    {"closePath", ClosePath, kJSPropertyAttributeDontDelete},
    {"rect", Rect, kJSPropertyAttributeDontDelete},
    {"translate", Translate, kJSPropertyAttributeDontDelete},
    {"rotate", Rotate, kJSPropertyAttributeDontDelete},
    {"scale", Scale, kJSPropertyAttributeDontDelete},
    {"setTransform", SetTransform, kJSPropertyAttributeDontDelete},
    {"transform", Transform, kJSPropertyAttributeDontDelete},
    {nullptr, nullptr, 0},
};

const char* const NOT_A_PATH = "Argument passed to Shape addPath() is not a Path instance.";

JSValueRef AddPath(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                   JSValueRef* exception) {
  ShapeData* shape = shapeDataOf(ctx, thisObject);
  if (shape == nullptr || argc < 1) return JSValueMakeUndefined(ctx);
  PathData* pathData = pathDataOf(ctx, argv[0]);
  if (pathData == nullptr) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, NOT_A_PATH);
    return JSValueMakeUndefined(ctx);
  }
  if (!pathData->path || !shape->shape) return JSValueMakeUndefined(ctx);
  JSObjectRef pathObject = const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(argv[0]));
  pathData->path->fillStyle = JSUtilities::GetPropertyAsStringWithDefault(ctx, pathObject, "fillStyle", "");
  pathData->path->strokeStyle = JSUtilities::GetPropertyAsStringWithDefault(ctx, pathObject, "strokeStyle", "");
  pathData->path->lineWidth = JSUtilities::GetPropertyAsStringWithDefault(ctx, pathObject, "lineWidth", "");
  shape->shape->addPath(pathData->path);
  return JSValueMakeUndefined(ctx);
}

const JSStaticFunction shapeFunctions[] = {
    {"addPath", AddPath, kJSPropertyAttributeDontDelete},
    {nullptr, nullptr, 0},
};

// `new Path()` and `new Shape()`: a fresh object, whatever the arguments.
JSObjectRef ConstructPath(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSPath::JSClass()->makeObject(ctx);
}

JSObjectRef ConstructShape(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSShape::JSClass()->makeObject(ctx);
}

}  // namespace

// ---------------------------------------------------------------------------
// Classes

JSPath::JSPath() : JSClassSingleton(true) { className = "Path"; }

void JSPath::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Path";
  definition.staticFunctions = pathFunctions;
  createClass(definition, JSNode::JSClass());
}

JSObjectRef JSPath::makeObject(JSContextRef ctx) {
  std::shared_ptr<PathData> node = std::make_shared<PathData>();
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

void JSPath::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, ConstructPath);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "Path", constructor, false);
}

path::SPPath JSPath::getPath(JSContextRef ctx, JSValueRef object) {
  PathData* data = pathDataOf(ctx, object);
  return data != nullptr ? data->path : path::SPPath();
}

JSShape::JSShape() : JSClassSingleton(true) { className = "Shape"; }

void JSShape::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Shape";
  definition.staticFunctions = shapeFunctions;
  createClass(definition, JSNode::JSClass());
}

JSObjectRef JSShape::makeObject(JSContextRef ctx) {
  std::shared_ptr<ShapeData> node = std::make_shared<ShapeData>();
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

void JSShape::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, ConstructShape);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "Shape", constructor, false);
}

path::SPShape JSShape::getShape(JSContextRef ctx, JSValueRef object) {
  ShapeData* data = shapeDataOf(ctx, object);
  return data != nullptr ? data->shape : path::SPShape();
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
