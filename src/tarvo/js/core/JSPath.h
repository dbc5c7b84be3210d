// The JavaScript classes "Path" and "Shape": vector geometry a page builds
// once and draws many times with the 2D context (fill, stroke, fillPath and
// strokePath take a Path; fillShape takes a Shape). Both are node classes
// (their engine class has Node's as parent), so their objects also answer
// Node's members.
//
// A Path object's node owns a path of the graphics engine and, from its
// first transform call on, a matrix attached to that path: the matrix maps
// the points added after it changed, never those already in the path, and
// it is the path's own, independent of any context's transform.
//
// A Shape object's node owns a shape of the graphics engine: a list of
// paths, each drawn with the fill colour, stroke colour and line width that
// its Path object's own properties "fillStyle", "strokeStyle" and
// "lineWidth" held when it was added with addPath.
//
// Both publish a working constructor (`new Path()`, `new Shape()`; any
// arguments are ignored). Functions act only for the argument counts they
// expect and otherwise do nothing. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "tarvo/TransformationMatrix.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/path/Path.h"
#include "tarvo/path/Shape.h"

namespace tarvo {
namespace js {
namespace core {

// The node of a Path object.
class PathData : public WebKitNode {
 public:
  explicit PathData(JSContextRef ctx);
  ~PathData() override;
  bool isTreeNode() const override { return false; }
  // Releases the path with the rest of the node.
  void end() override;

  path::SPPath path;
  // Null until the first transform call.
  SPTransformationMatrix matrix;
};

// The node of a Shape object.
class ShapeData : public WebKitNode {
 public:
  explicit ShapeData(JSContextRef ctx);
  ~ShapeData() override;
  bool isTreeNode() const override { return false; }
  // Releases the shape with the rest of the node.
  void end() override;

  path::SPShape shape;
};

class JSPath : public JSClassSingleton<JSPath> {
 public:
  JSPath();

  void init() override;
  // A new Path object with an empty path and no matrix.
  JSObjectRef makeObject(JSContextRef ctx) override;
  using JSAbstractObject::makeObject;
  void exposeConstructor(JSContextRef ctx) override;

  // The path of a Path object; empty for any other value.
  static path::SPPath getPath(JSContextRef ctx, JSValueRef object);
};

class JSShape : public JSClassSingleton<JSShape> {
 public:
  JSShape();

  void init() override;
  // A new Shape object with no paths.
  JSObjectRef makeObject(JSContextRef ctx) override;
  using JSAbstractObject::makeObject;
  void exposeConstructor(JSContextRef ctx) override;

  // The shape of a Shape object; empty for any other value.
  static path::SPShape getShape(JSContextRef ctx, JSValueRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
