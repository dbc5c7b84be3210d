// Fast native functions for the most frequent 2D context calls, added to
// the engine's Math object.
//
// JSMathCanvasFunctionsInstall puts 22 native functions on Math, after its
// standard members: vreksave, vrekrestore, vrekdrawimage, vrektranslate,
// vrekscale, vrekrotate, vreksettransform, vrektransform, vreklineto,
// vrekmoveto, vrekbeginpath, vrekbeziercurveto, vrekquadraticcurveto,
// vrekfill, vrekstroke, vrekclosepath, vrekfillrect, vrekstrokerect,
// vrekrect, vrekarc, vrekarcto, vrekclip. Like the standard Math functions
// they are not enumerable, and each "length" is its declared argument
// count. The 2D context's methods of the standard names run the same
// bodies (VREKCanvasFastMethods), but for the path-building ones, which
// write into the page's path command buffer
// (tarvo/js/core/PathCommandQueue.h); the Math functions apply what is
// pending before they act.
//
// Each function reads `this` through VREKCanvasContextOf, which answers null
// for anything but a 2D context object: the call then does nothing. Number
// arguments (and false and true, as 0 and 1) are read in place when the
// engine's value form allows it and otherwise through the engine's full conversion, left to right; a missing
// argument is NaN. A conversion that throws (a valueOf of the page) ends
// the call at once with that exception: later arguments are not converted
// and nothing is drawn. Then the entry point of the binding runs with plain
// numbers, narrowed to floats. Every function returns undefined. The calls
// go through the bindings' checked entry (tarvo/js/utils/JSBinding.h): a C++
// exception that leaves the binding becomes the page's exception.
//
// The binding (tarvo/js/core/JSCanvasRenderingContext2D.cpp) defines the
// functions declared below; the class functions of the context call the same
// entry points, so both roads draw alike. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <memory>

namespace tarvo {
class TextureFrame;
typedef std::shared_ptr<TextureFrame> SPTextureFrame;
namespace js {
namespace core {
class CanvasRenderingContext;
enum class PathCall;
}
}  // namespace js
}  // namespace tarvo

// Adds the 22 functions to ctx's Math object. Call once right after the
// global context is made, before any script of the page ran.
void JSMathCanvasFunctionsInstall(JSGlobalContextRef ctx);

// The bodies of the 22 functions, for the 2D context's own methods of the
// same names, which read their arguments by the same rules: name is the
// page's method name, length the declared argument count, and numbers the
// count of numbers the body always reads (a missing one is NaN, so passing
// undefined in its place changes nothing), or -1 when the argument count
// chooses what the body does (drawImage, fill, stroke, beginPath). A body
// runs on a context already found and answers undefined.
struct VREKCanvasFastMethod {
  const char* name;
  int length;
  int numbers;
  JSValueRef (*body)(JSContextRef ctx, tarvo::js::core::CanvasRenderingContext* context, size_t argc,
                     const JSValueRef argv[], JSValueRef* exception);
};
// The table of the 22, in the order of installation; count is set to its
// size.
const VREKCanvasFastMethod* VREKCanvasFastMethods(size_t* count);

// Defined by the binding.
typedef tarvo::js::core::CanvasRenderingContext VREKCanvasContext;
// The private data of value when it is a 2D context object, else null.
VREKCanvasContext* VREKCanvasContextOf(JSContextRef ctx, JSValueRef value);
// The frame to draw for a drawImage source, or null for a value that is no
// usable image; prepares the source for drawing (see the binding).
const tarvo::SPTextureFrame* VREKCanvasImageOf(JSContextRef ctx, JSValueRef value);

void VREKCanvasSave(VREKCanvasContext* context);
void VREKCanvasRestore(VREKCanvasContext* context);
void VREKCanvasDrawImage1(VREKCanvasContext* context, const tarvo::SPTextureFrame& frame, float x, float y);
void VREKCanvasDrawImage2(VREKCanvasContext* context, const tarvo::SPTextureFrame& frame, float x, float y,
                          float w, float h);
void VREKCanvasDrawImage3(VREKCanvasContext* context, const tarvo::SPTextureFrame& frame, float sx, float sy,
                          float sw, float sh, float dx, float dy, float dw, float dh);
void VREKCanvasTranslate(VREKCanvasContext* context, float x, float y);
void VREKCanvasScale(VREKCanvasContext* context, float sx, float sy);
void VREKCanvasRotate(VREKCanvasContext* context, float angle);
void VREKCanvasSetTransform(VREKCanvasContext* context, float a, float b, float c, float d, float e, float f);
void VREKCanvasTransform(VREKCanvasContext* context, float a, float b, float c, float d, float e, float f);
// The path-building calls (tarvo/js/core/CanvasPathCalls.h): numbers holds
// as many as the call takes.
void VREKCanvasPath(VREKCanvasContext* context, tarvo::js::core::PathCall call, const float* numbers);
void VREKCanvasFill1(VREKCanvasContext* context);
void VREKCanvasStroke1(VREKCanvasContext* context);
// fill(path) and stroke(path): a Path object's path; any other value fills
// or strokes the current path, as the calls without an argument do.
void VREKCanvasFill2(VREKCanvasContext* context, JSContextRef ctx, JSValueRef path);
void VREKCanvasStroke2(VREKCanvasContext* context, JSContextRef ctx, JSValueRef path);
void VREKCanvasFillRect(VREKCanvasContext* context, float x, float y, float w, float h);
void VREKCanvasStrokeRect(VREKCanvasContext* context, float x, float y, float w, float h);
void VREKCanvasClip(VREKCanvasContext* context);
