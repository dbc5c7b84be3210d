/*
 * Exposes the canvas 2D drawing calls as flat native functions on the page's Math object, and as a
 * table of the same bodies for native callers that already hold a context. One macro list,
 * VREK_FAST_FUNCTIONS, generates the entry functions, the install table and the method table, so
 * their order and declared lengths agree. A call from JavaScript enters through an entry, which
 * has the context found from `this`, and goes on to a body that converts its arguments and calls
 * the matching VREKCanvas function. A body whose number conversion throws draws nothing and leaves
 * the exception to its caller. The tables are constant, and no state is kept between calls.
 */
#include "tarvo/js/engine/JSMathCanvasFunctions.h"

#include <cstddef>
#include <limits>

#include "tarvo/js/core/CanvasPathCalls.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSNumberReader.h"

namespace {

using tarvo::js::core::PathCall;
using tarvo::js::utils::JSNumberReader;

// Reads count numbers from the arguments, left to right: a number or a
// boolean in place, anything else through the language's conversion, a
// missing argument NaN.
// False, with the exception set, when a conversion threw; the arguments
// after it are not converted.
bool readNumbers(JSContextRef ctx, size_t argc, const JSValueRef argv[], float* out, size_t count,
                 JSValueRef* exception) {
  // Runs to count, not argc: lineTo(5) asks for two numbers and gets {5, NaN}, while surplus
  // arguments are neither read nor converted.
  for (size_t i = 0; i < count; ++i) {
    if (i >= argc) {
      out[i] = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    // Left unset because one of the three steps below writes it. The two decoders come first, so a
    // plain number or boolean never reaches the general conversion, which can run page code such
    // as an object's valueOf.
    double number;
    if (!JSNumberReader::tryDecode(argv[i], number) && !JSNumberReader::tryDecodeBoolean(argv[i], number)) {
      // A local receives the exception because the caller's pointer may be null, and a throw must
      // still stop the reading. The returned number cannot show it: undefined converts to NaN
      // without throwing.
      JSValueRef thrown = nullptr;
      number = JSValueToNumber(ctx, argv[i], &thrown);
      if (thrown != nullptr) {
        if (exception != nullptr) *exception = thrown;
        // The slots of out from this argument on are still unwritten, so a caller must not use the
        // array after false.
        return false;
      }
    }
    // NaN and the infinities survive the narrowing and reach the canvas function as they are.
    out[i] = static_cast<float>(number);
  }
  return true;
}

// A function of N number arguments that hands them to CALL.
#define VREK_FAST_NUMBERS(NAME, N, CALL)                                                                               \
  JSValueRef NAME(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],                  \
                  JSValueRef* exception) {                                                                             \
    float a[N];                                                                                                        \
    if (readNumbers(ctx, argc, argv, a, N, exception)) CALL;                                                           \
    return JSNumberReader::undefinedValue(ctx);                                                                        \
  }

// A path-building call: its numbers, as many as it takes.
template <PathCall CALL>
JSValueRef PathNumbers(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],
                       JSValueRef* exception) {
  // Sized for the longest path call. Only the first pathCallInfo(CALL).numbers slots are filled
  // and the rest stay uninitialised, so VREKCanvasPath must read no more than that count for CALL.
  float a[tarvo::js::core::MAX_PATH_CALL_NUMBERS];
  if (readNumbers(ctx, argc, argv, a, tarvo::js::core::pathCallInfo(CALL).numbers, exception)) {
    VREKCanvasPath(context, CALL, a);
  }
  return JSNumberReader::undefinedValue(ctx);
}

// Gives each instantiation of PathNumbers a plain name. The function list pastes Entry onto the
// body's name, which a name with template arguments would not allow.
#define VREK_FAST_PATH(NAME, CALL)                                                                                     \
  JSValueRef NAME(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],                  \
                  JSValueRef* exception) {                                                                             \
    return PathNumbers<PathCall::CALL>(ctx, context, argc, argv, exception);                                           \
  }

// A function without arguments.
#define VREK_FAST_PLAIN(NAME, CALL)                                                                                    \
  JSValueRef NAME(JSContextRef ctx, VREKCanvasContext* context, size_t, const JSValueRef[], JSValueRef*) {             \
    CALL;                                                                                                              \
    return JSNumberReader::undefinedValue(ctx);                                                                        \
  }

// Each name defined from here on must match the BODY column of VREK_FAST_FUNCTIONS, and each body
// keeps the same signature, since one table holds them all. The commas within a call's parentheses
// do not split the macro argument.
VREK_FAST_PLAIN(Save, VREKCanvasSave(context))
VREK_FAST_PLAIN(Restore, VREKCanvasRestore(context))
VREK_FAST_NUMBERS(Translate, 2, VREKCanvasTranslate(context, a[0], a[1]))
VREK_FAST_NUMBERS(Scale, 2, VREKCanvasScale(context, a[0], a[1]))
VREK_FAST_NUMBERS(Rotate, 1, VREKCanvasRotate(context, a[0]))
VREK_FAST_NUMBERS(SetTransform, 6, VREKCanvasSetTransform(context, a[0], a[1], a[2], a[3], a[4], a[5]))
VREK_FAST_NUMBERS(Transform, 6, VREKCanvasTransform(context, a[0], a[1], a[2], a[3], a[4], a[5]))
VREK_FAST_PATH(LineTo, LINE_TO)
VREK_FAST_PATH(MoveTo, MOVE_TO)
VREK_FAST_PATH(BezierCurveTo, BEZIER_CURVE_TO)
VREK_FAST_PATH(QuadraticCurveTo, QUADRATIC_CURVE_TO)
// With one argument, a Path object is filled or stroked in place of the
// current path.
JSValueRef Fill(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],
                JSValueRef*) {
  // The count decides, not the value: fill(undefined) has argc 1 and still goes to the form that
  // takes a path.
  if (argc == 1) {
    VREKCanvasFill2(context, ctx, argv[0]);
  } else {
    VREKCanvasFill1(context);
  }
  return JSNumberReader::undefinedValue(ctx);
}
// Chooses by argument count just as Fill does, so its row in the list also carries -1 for the
// numbers read.
JSValueRef Stroke(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],
                  JSValueRef*) {
  if (argc == 1) {
    VREKCanvasStroke2(context, ctx, argv[0]);
  } else {
    VREKCanvasStroke1(context);
  }
  return JSNumberReader::undefinedValue(ctx);
}
VREK_FAST_PATH(ClosePath, CLOSE_PATH)
VREK_FAST_NUMBERS(FillRect, 4, VREKCanvasFillRect(context, a[0], a[1], a[2], a[3]))
VREK_FAST_NUMBERS(StrokeRect, 4, VREKCanvasStrokeRect(context, a[0], a[1], a[2], a[3]))
VREK_FAST_PATH(Rect, RECT)
VREK_FAST_PATH(ArcTo, ARC_TO)
// Anticlockwise when the sixth number is neither 0 nor NaN, so a missing
// sixth argument draws clockwise.
VREK_FAST_PATH(Arc, ARC)
VREK_FAST_PLAIN(Clip, VREKCanvasClip(context))

// 0 or 1 arguments: an empty path; 2 or more: a path starting at (x, y).
JSValueRef BeginPath(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],
                     JSValueRef* exception) {
  // The choice has to be made on argc before reading: afterwards a missing argument is NaN and
  // looks the same as a NaN that was passed.
  if (argc < 2) return PathNumbers<PathCall::BEGIN_PATH>(ctx, context, argc, argv, exception);
  return PathNumbers<PathCall::BEGIN_PATH_AT>(ctx, context, argc, argv, exception);
}

// 1 argument: the image at the origin; 3: at (x, y); 5: into (x, y, w, h);
// 9: a part of it into a rectangle; any other count draws nothing. The
// numbers are converted before the image is looked at.
JSValueRef DrawImage(JSContextRef ctx, VREKCanvasContext* context, size_t argc, const JSValueRef argv[],
                     JSValueRef* exception) {
  // Besides rejecting other counts before any conversion can run page code, this guarantees that
  // argv[0] exists and that at most 9 - 1 = 8 numbers follow, which is exactly the size of a.
  if (argc != 1 && argc != 3 && argc != 5 && argc != 9) return JSNumberReader::undefinedValue(ctx);
  // The zeros matter for a single argument: nothing is read then, and a[0] and a[1] place the
  // image at the origin.
  float a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Skips the image in argv[0]. For drawImage(image, 10, 20), argc - 1 = 2 numbers are read,
  // giving a[0] = 10 and a[1] = 20; no slot is filled with NaN, as the count asked for equals the
  // count passed.
  if (argc > 1 && !readNumbers(ctx, argc - 1, argv + 1, a, argc - 1, exception)) {
    return JSNumberReader::undefinedValue(ctx);
  }
  // Looked up after the conversions because those can run page code, so the borrowed frame pointer
  // is never held across a script that might change the image.
  const tarvo::SPTextureFrame* frame = VREKCanvasImageOf(ctx, argv[0]);
  if (frame == nullptr) return JSNumberReader::undefinedValue(ctx);
  // Only 1 or 3 can arrive here, and both use the same call.
  if (argc <= 3) {
    VREKCanvasDrawImage1(context, *frame, a[0], a[1]);
  } else if (argc == 5) {
    VREKCanvasDrawImage2(context, *frame, a[0], a[1], a[2], a[3]);
  } else {
    VREKCanvasDrawImage3(context, *frame, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  }
  return JSNumberReader::undefinedValue(ctx);
}

#undef VREK_FAST_PATH
#undef VREK_FAST_PLAIN
#undef VREK_FAST_NUMBERS

// The functions in the order of installation: the Math name, the declared
// argument count, the count of numbers always read (-1: the argument count
// matters), the body and the method's name on the page.
#define VREK_FAST_FUNCTIONS(X)                                                                                         \
  X(vreksave, 0, 0, Save, save)                                                                                        \
  X(vrekrestore, 0, 0, Restore, restore)                                                                               \
  X(vrekdrawimage, 9, -1, DrawImage, drawImage)                                                                        \
  X(vrektranslate, 2, 2, Translate, translate)                                                                         \
  X(vrekscale, 2, 2, Scale, scale)                                                                                     \
  X(vrekrotate, 1, 1, Rotate, rotate)                                                                                  \
  X(vreksettransform, 6, 6, SetTransform, setTransform)                                                                \
  X(vrektransform, 6, 6, Transform, transform)                                                                         \
  X(vreklineto, 2, 2, LineTo, lineTo)                                                                                  \
  X(vrekmoveto, 2, 2, MoveTo, moveTo)                                                                                  \
  X(vrekbeginpath, 2, -1, BeginPath, beginPath)                                                                        \
  X(vrekbeziercurveto, 6, 6, BezierCurveTo, bezierCurveTo)                                                             \
  X(vrekquadraticcurveto, 4, 4, QuadraticCurveTo, quadraticCurveTo)                                                    \
  X(vrekfill, 0, -1, Fill, fill)                                                                                       \
  X(vrekstroke, 0, -1, Stroke, stroke)                                                                                 \
  X(vrekclosepath, 0, 0, ClosePath, closePath)                                                                         \
  X(vrekfillrect, 4, 4, FillRect, fillRect)                                                                            \
  X(vrekstrokerect, 4, 4, StrokeRect, strokeRect)                                                                      \
  X(vrekrect, 4, 4, Rect, rect)                                                                                        \
  X(vrekarc, 6, 6, Arc, arc)                                                                                           \
  X(vrekarcto, 5, 5, ArcTo, arcTo)                                                                                     \
  X(vrekclip, 0, 0, Clip, clip)

// Wraps a body as a JavaScriptCore callback. The lambda captures by reference, which holds because
// invoke returns the body's result and so runs it before the entry's arguments go out of scope.
// MATH_NAME, LENGTH and NUMBERS serve only the tables below.
#define VREK_FAST_ENTRY(MATH_NAME, LENGTH, NUMBERS, BODY, PAGE_NAME)                                                   \
  JSValueRef BODY##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],  \
                         JSValueRef* exception) {                                                                      \
    return tarvo::js::utils::invoke<VREKCanvasContext>(                                                                \
        "CanvasRenderingContext2D." #PAGE_NAME, 0, tarvo::js::utils::Arity::SILENT, VREKCanvasContextOf, ctx,          \
        thisObject, argc, exception,                                                                                   \
        [&](VREKCanvasContext& context) { return BODY(ctx, &context, argc, argv, exception); });                       \
  }
// Must expand before FUNCTIONS, whose rows take the addresses of these entries.
VREK_FAST_FUNCTIONS(VREK_FAST_ENTRY)
#undef VREK_FAST_ENTRY

struct MathFunction {
  const char* name;
  // The length the function reports to scripts. It does not limit a call: drawImage declares 9 and
  // accepts 1, 3 or 5 as well.
  int length;
  JSObjectCallAsFunctionCallback callback;
};

// A row comes out as {"vreklineto", 2, LineToEntry}.
#define VREK_FAST_ROW(MATH_NAME, LENGTH, NUMBERS, BODY, PAGE_NAME) {#MATH_NAME, LENGTH, BODY##Entry},
const MathFunction FUNCTIONS[] = {VREK_FAST_FUNCTIONS(VREK_FAST_ROW)};
#undef VREK_FAST_ROW

// A row comes out as {"lineTo", 2, 2, LineTo}. It holds the bare body, not the entry, so whoever
// calls it must supply the context that the entry would have looked up.
#define VREK_FAST_METHOD_ROW(MATH_NAME, LENGTH, NUMBERS, BODY, PAGE_NAME) {#PAGE_NAME, LENGTH, NUMBERS, BODY},
const VREKCanvasFastMethod METHODS[] = {VREK_FAST_FUNCTIONS(VREK_FAST_METHOD_ROW)};
#undef VREK_FAST_METHOD_ROW

// Reads a property that must be an object. A missing property, a primitive or a getter that throws
// all give null, and no exception is passed on.
JSObjectRef objectProperty(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(ctx, object, string, nullptr);
  JSStringRelease(string);
  return value != nullptr && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

}  // namespace

// Hands out the static table and writes its row count. The caller must pass a non-null count and
// must not free the rows.
const VREKCanvasFastMethod* VREKCanvasFastMethods(size_t* count) {
  *count = sizeof METHODS / sizeof METHODS[0];
  return METHODS;
}

// Creates one function per row of FUNCTIONS, sets its length and hangs it on Math. Running it
// again on the same context puts new functions under the same names.
void JSMathCanvasFunctionsInstall(JSGlobalContextRef ctx) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSObjectRef math = objectProperty(ctx, global, "Math");
  // Leaves before any string is created, so there is nothing to release on this path.
  if (math == nullptr) return;
  // A function's length is read-only; Object.defineProperty sets it.
  JSObjectRef object = objectProperty(ctx, global, "Object");
  // When null, the loop skips setting lengths but still installs every function.
  JSObjectRef defineProperty = object != nullptr ? objectProperty(ctx, object, "defineProperty") : nullptr;
  // Both names are created once, shared by every pass of the loop and released after it.
  JSStringRef lengthName = JSStringCreateWithUTF8CString("length");
  JSStringRef valueName = JSStringCreateWithUTF8CString("value");
  for (const MathFunction& entry : FUNCTIONS) {
    JSStringRef name = JSStringCreateWithUTF8CString(entry.name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, name, entry.callback);
    if (defineProperty != nullptr) {
      // The descriptor carries only value. Attributes left out keep their setting on an existing
      // property and default to false on a new one, so length does not become writable.
      JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
      JSObjectSetProperty(ctx, descriptor, valueName, JSValueMakeNumber(ctx, entry.length), kJSPropertyAttributeNone,
                          nullptr);
      const JSValueRef arguments[] = {function, JSValueMakeString(ctx, lengthName), descriptor};
      // Called with Object as `this`. A throw is ignored: the function then keeps the length it
      // had and is installed all the same.
      JSObjectCallAsFunction(ctx, defineProperty, object, 3, arguments, nullptr);
    }
    // DontEnum keeps the names out of for-in loops and Object.keys over Math; scripts can still
    // look them up, replace or delete them.
    JSObjectSetProperty(ctx, math, name, function, kJSPropertyAttributeDontEnum, nullptr);
    // Drops only this reference to the string, and has to come after the property is set under
    // that name.
    JSStringRelease(name);
  }
  JSStringRelease(valueName);
  JSStringRelease(lengthName);
}
