/*
 * Connects the page's Path and Shape objects to the geometry of the graphics engine. A script call
 * enters through an entry function, which gives utils::invoke the lookup that turns `this` into
 * its node; the function behind it reads its arguments as floats and changes the node's path or
 * matrix. The matrix is shared by node and path, so a transform call must change it in place.
 * addPath joins the two classes: it copies the style properties of a Path object into its path and
 * hands that path to the shape. Once end() has run on a node, the live lookups answer null for it.
 */
#include "tarvo/js/core/JSPath.h"

#include <memory>
#include <string>

#include "tarvo/js/core/CanvasPathCalls.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

// ---------------------------------------------------------------------------
// Nodes

PathData::PathData(JSContextRef ctx) : WebKitNode(ctx, "path"), path(std::make_shared<path::Path>()) {}

// The path is released first, so the node's reference to the matrix outlasts its reference to the
// path that uses it.
PathData::~PathData() {
  path.reset();
  matrix.reset();
}

// Resets the path but leaves the matrix to the destructor. From here on livePathDataOf answers
// null for this node, so no page call gets as far as matrixOf, which dereferences the path.
void PathData::end() {
  path.reset();
  WebKitNode::end();
}

ShapeData::ShapeData(JSContextRef ctx) : WebKitNode(ctx, "shape"), shape(std::make_shared<path::Shape>()) {}

ShapeData::~ShapeData() { shape.reset(); }

// After this liveShapeDataOf answers null for the node and getShape gives an empty pointer.
void ShapeData::end() {
  shape.reset();
  WebKitNode::end();
}

namespace {

// The node of a Path object, or null.
PathData* pathDataOf(JSContextRef ctx, JSValueRef value) {
  // The private data is a pointer to a shared pointer, hence the two steps. The static_cast is not
  // checked at run time: it relies on JSPath::makeObject having put a PathData into the holder,
  // and an object of this class made over another kind of node would break it.
  SPWebKitNode* holder = JSPath::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? static_cast<PathData*>(holder->get()) : nullptr;
}

ShapeData* shapeDataOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSShape::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? static_cast<ShapeData*>(holder->get()) : nullptr;
}

float number(JSContextRef ctx, const JSValueRef argv[], size_t index) {
  // The index is not compared with argc, so the caller must know that the argument exists.
  // Narrowing to float rounds large values: 16777217 becomes 16777216.
  return static_cast<float>(JSUtilities::ValueToNumber(ctx, argv[index], 0));
}

// The node of `this` when it is a Path object whose path is alive.
PathData* livePathDataOf(JSContextRef ctx, JSValueRef value) {
  // Unlike pathDataOf, this also turns away a node that has ended. Functions that receive a
  // PathData& may therefore dereference data.path without a test of their own.
  PathData* data = pathDataOf(ctx, value);
  return data != nullptr && data->path ? data : nullptr;
}

ShapeData* liveShapeDataOf(JSContextRef ctx, JSValueRef value) {
  // The same test for shapes: AddPath dereferences shape.shape unchecked because of it.
  ShapeData* data = shapeDataOf(ctx, value);
  return data != nullptr && data->shape ? data : nullptr;
}

// The node's matrix, made (identity) and attached to the path on first use.
TransformationMatrix& matrixOf(PathData& data) {
  // Node and path hold the same matrix object, so callers change it through the returned
  // reference. Putting a new matrix into data.matrix later would leave the path with the old one.
  // Needs a live path.
  if (!data.matrix) {
    data.matrix = std::make_shared<TransformationMatrix>();
    data.path->setMatrix(data.matrix);
  }
  return *data.matrix;
}

// Reads count numbers of argv, left to right: a number as it is, true as
// 1, anything else as 0 (nothing of the page runs).
void readNumbers(JSContextRef ctx, const JSValueRef argv[], size_t count, float* out) {
  // Both argv and out must have room for count values; neither is checked here.
  for (size_t i = 0; i < count; ++i) out[i] = number(ctx, argv, i);
}

// The path-building functions of a Path. Each acts only for the argument
// counts it expects: exactly its count of numbers (lineTo, moveTo,
// bezierCurveTo, quadraticCurveTo, rect), at least five (arc, whose sixth
// argument, when truthy, draws anticlockwise; arcTo) or any (closePath).
template <PathCall CALL>
JSValueRef MakeCall(JSContextRef ctx, PathData& data, size_t argc, const JSValueRef argv[]) {
  // The count and the exactness are fixed per instantiation. The table's minimum only turns away
  // too few arguments; too many are caught here: moveTo(1, 2, 3) passes the minimum of 2 and then
  // stops because 3 is not 2.
  constexpr size_t numbers = pathCallInfo(CALL).numbers;
  constexpr bool exact = CALL != PathCall::ARC && CALL != PathCall::ARC_TO;
  if (exact && argc != numbers) return nullptr;
  // Zero-filled, so a slot that a call does not write is 0 when makePathCall reads the array. Arc
  // writes a[5], so the array needs at least six slots.
  float a[MAX_PATH_CALL_NUMBERS] = {};
  if (CALL == PathCall::ARC) {
    readNumbers(ctx, argv, 5, a);
    // The flag is read as a boolean, not with readNumbers, so a non-empty string counts as true
    // instead of becoming 0. argc is tested first because argv[5] does not exist in a call with
    // five arguments. For example, arc(50, 50, 20, 0, 3, true) gives {50, 50, 20, 0, 3, 1}, and
    // without the last argument the sixth slot is 0.
    a[5] = argc >= 6 && JSValueToBoolean(ctx, argv[5]) ? 1 : 0;
  } else {
    // For arcTo the exact test above does not apply, so the minimum in the function table is what
    // ensures that the arguments exist; further ones are ignored.
    readNumbers(ctx, argv, numbers, a);
  }
  makePathCall(*data.path, CALL, a);
  return nullptr;
}

// A new path; with two arguments it starts at them.
JSValueRef BeginPath(JSContextRef ctx, PathData& data, size_t argc, const JSValueRef argv[]) {
  // Any count other than two starts a path without a point. The second call passes 0 in place of
  // argc, since beginPath(1) would otherwise fail the exact-count test in MakeCall and leave the
  // old path in use.
  if (argc == 2) return MakeCall<PathCall::BEGIN_PATH_AT>(ctx, data, argc, argv);
  return MakeCall<PathCall::BEGIN_PATH>(ctx, data, 0, argv);
}

// Plain names for the instantiations: the entry macro pastes the name into an identifier such as
// LineToEntry, which it could not do with a template argument list.
constexpr auto LineTo = MakeCall<PathCall::LINE_TO>;
constexpr auto MoveTo = MakeCall<PathCall::MOVE_TO>;
constexpr auto Arc = MakeCall<PathCall::ARC>;
constexpr auto ArcTo = MakeCall<PathCall::ARC_TO>;
constexpr auto BezierCurveTo = MakeCall<PathCall::BEZIER_CURVE_TO>;
constexpr auto QuadraticCurveTo = MakeCall<PathCall::QUADRATIC_CURVE_TO>;
constexpr auto ClosePath = MakeCall<PathCall::CLOSE_PATH>;
constexpr auto Rect = MakeCall<PathCall::RECT>;

JSValueRef Translate(JSContextRef ctx, PathData& data, size_t argc, const JSValueRef argv[]) {
  // The count is tested before matrixOf runs, so a call with a wrong count does not leave a new
  // matrix attached to the path. Rotate and Scale keep the same order.
  if (argc == 2) matrixOf(data).translate(number(ctx, argv, 0), number(ctx, argv, 1));
  return nullptr;
}

JSValueRef Rotate(JSContextRef ctx, PathData& data, size_t argc, const JSValueRef argv[]) {
  // A rotation in the plane is a turn about the z axis, (0, 0, 1).
  if (argc == 1) matrixOf(data).rotate3d(0, 0, 1, number(ctx, argv, 0));
  return nullptr;
}

JSValueRef Scale(JSContextRef ctx, PathData& data, size_t argc, const JSValueRef argv[]) {
  if (argc == 2) matrixOf(data).scale(number(ctx, argv, 0), number(ctx, argv, 1));
  return nullptr;
}

TransformationMatrix matrixArguments(JSContextRef ctx, const JSValueRef argv[]) {
  // Reads argv[0] to argv[5], so both callers depend on the minimum of 6 in the function table.
  return TransformationMatrix(number(ctx, argv, 0), number(ctx, argv, 1), number(ctx, argv, 2), number(ctx, argv, 3),
                              number(ctx, argv, 4), number(ctx, argv, 5));
}

JSValueRef SetTransform(JSContextRef ctx, PathData& data, size_t, const JSValueRef argv[]) {
  // Assigns into the shared matrix, so the path sees the new values and the effect of earlier
  // transform calls is gone. There is no exact-count test: a seventh argument is ignored.
  matrixOf(data) = matrixArguments(ctx, argv);
  return nullptr;
}

JSValueRef Transform(JSContextRef ctx, PathData& data, size_t, const JSValueRef argv[]) {
  // Combines the arguments with what earlier calls left in the matrix, where SetTransform discards
  // it. On a fresh identity matrix the result is the arguments themselves.
  matrixOf(data).multiply(matrixArguments(ctx, argv));
  return nullptr;
}

// The functions in the class table's order: the page's name, the native
// function, the fewest arguments it acts for (fewer do nothing).
#define VREK_PATH_FUNCTIONS(X)                                                                                         \
  X(beginPath, BeginPath, 0)                                                                                           \
  X(lineTo, LineTo, 2)                                                                                                 \
  X(moveTo, MoveTo, 2)                                                                                                 \
  X(arc, Arc, 5)                                                                                                       \
  X(arcTo, ArcTo, 5)                                                                                                   \
  X(bezierCurveTo, BezierCurveTo, 6)                                                                                   \
  X(quadraticCurveTo, QuadraticCurveTo, 4)                                                                             \
  X(closePath, ClosePath, 0)                                                                                           \
  X(rect, Rect, 4)                                                                                                     \
  X(translate, Translate, 2)                                                                                           \
  X(rotate, Rotate, 1)                                                                                                 \
  X(scale, Scale, 2)                                                                                                   \
  X(setTransform, SetTransform, 6)                                                                                     \
  X(transform, Transform, 6)

// Makes one JavaScriptCore callback per row: X(lineTo, LineTo, 2) becomes LineToEntry, reported as
// "Path.lineTo", with a minimum of 2 arguments. The static function table comes from the same
// list, so a new row there gets both its callback and its table entry.
#define VREK_PATH_ENTRY(name, Function, minimum)                                                                       \
  JSValueRef Function##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,                       \
                             const JSValueRef argv[], JSValueRef* exception) {                                         \
    return utils::invoke<PathData>("Path." #name, minimum, utils::Arity::SILENT, livePathDataOf, ctx, thisObject,      \
                                   argc, exception,                                                                    \
                                   [&](PathData& data) { return Function(ctx, data, argc, argv); });                   \
  }
VREK_PATH_FUNCTIONS(VREK_PATH_ENTRY)
#undef VREK_PATH_ENTRY

#define VREK_PATH_TABLE_ROW(name, Function, minimum) {#name, Function##Entry, kJSPropertyAttributeDontDelete},
const JSStaticFunction pathFunctions[] = {VREK_PATH_FUNCTIONS(VREK_PATH_TABLE_ROW){nullptr, nullptr, 0}};
#undef VREK_PATH_TABLE_ROW

const char* const NOT_A_PATH = "Argument passed to Shape addPath() is not a Path instance.";

// A Path object's path joins the shape with the path object's fillStyle,
// strokeStyle and lineWidth properties as text.
JSValueRef AddPath(JSContextRef ctx, ShapeData& shape, const JSValueRef argv[], JSValueRef* exception) {
  // Looks the node up without asking for a live path, so that an ended Path object is told apart
  // from a value that is no Path at all: only the latter raises the exception.
  PathData* pathData = pathDataOf(ctx, argv[0]);
  if (pathData == nullptr) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, NOT_A_PATH);
    return nullptr;
  }
  // An ended Path is skipped silently, and its style properties are not read.
  if (!pathData->path) return nullptr;
  // The lookup above has shown that the value is an object of the Path class, so changing the
  // pointer type is enough and no conversion is needed.
  JSObjectRef pathObject = const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(argv[0]));
  // The styles are stored before addPath, so the shape is handed a path that already carries them.
  // They are fields of the path itself: adding the same Path object again reads its properties
  // anew and overwrites all three.
  pathData->path->fillStyle = JSUtilities::GetPropertyAsStringWithDefault(ctx, pathObject, "fillStyle", "");
  pathData->path->strokeStyle = JSUtilities::GetPropertyAsStringWithDefault(ctx, pathObject, "strokeStyle", "");
  pathData->path->lineWidth = JSUtilities::GetPropertyAsStringWithDefault(ctx, pathObject, "lineWidth", "");
  shape.shape->addPath(pathData->path);
  return nullptr;
}

JSValueRef AddPathEntry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                        JSValueRef* exception) {
  // The minimum of 1 is what lets AddPath read argv[0]. The lambda passes exception on because
  // AddPath reports a wrong argument itself.
  return utils::invoke<ShapeData>("Shape.addPath", 1, utils::Arity::SILENT, liveShapeDataOf, ctx, thisObject, argc,
                                  exception, [&](ShapeData& shape) { return AddPath(ctx, shape, argv, exception); });
}

const JSStaticFunction shapeFunctions[] = {
    {"addPath", AddPathEntry, kJSPropertyAttributeDontDelete},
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
  // JavaScriptCore turns to the parent class for names that this class's own table lacks.
  createClass(definition, JSNode::JSClass());
}

JSObjectRef JSPath::makeObject(JSContextRef ctx) {
  // The script object owns a heap-allocated shared pointer, not the node directly, so native code
  // that holds another reference can keep the node beyond the object's life.
  std::shared_ptr<PathData> node = std::make_shared<PathData>(ctx);
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

void JSPath::exposeConstructor(JSContextRef ctx) {
  // Needs classRef, so the class must exist by now. ConstructPath is required: with a null
  // callback JavaScriptCore would make bare objects of the class, without a node behind them.
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, ConstructPath);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "Path", constructor, false);
}

path::SPPath JSPath::getPath(JSContextRef ctx, JSValueRef object) {
  // A Path object whose node has ended also gives an empty pointer, so callers must test the
  // result even for a genuine Path.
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
  std::shared_ptr<ShapeData> node = std::make_shared<ShapeData>(ctx);
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(node));
}

void JSShape::exposeConstructor(JSContextRef ctx) {
  // As for Path, the callback is needed so that each new object gets its ShapeData.
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, ConstructShape);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "Shape", constructor, false);
}

path::SPShape JSShape::getShape(JSContextRef ctx, JSValueRef object) {
  // Also empty for a Shape object whose node has ended.
  ShapeData* data = shapeDataOf(ctx, object);
  return data != nullptr ? data->shape : path::SPShape();
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
