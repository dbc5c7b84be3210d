// Path commands of a page's 2D contexts, written by the page's script into
// a native buffer and applied by native code later, so that building a path
// costs no native call per command.
//
// Each page (its realm) has one queue. When the page's 2D context class is
// made, install() makes a Float64Array of the engine's (kept protected, its
// bytes read in place by native code) and a small strict-mode script
// closure over that array, two native functions and the class's reader of
// a context object's handle; the closure answers the path-building methods
// (beginPath, moveTo, lineTo, bezierCurveTo, quadraticCurveTo, arc, arcTo,
// rect, closePath), which the class's prototype then holds in place of its
// forwarding ones. The closure reaches nothing of the
// page (no global, no prototype), so what a page replaces later does not
// change it; the array and the closure's state are not reachable from the
// page.
//
// A method checks `this` once per run of calls on one context (a native
// call, "select", with `this`'s handle, that applies everything pending and
// makes `this` the queue's target when the handle names a live 2D context;
// a foreign `this`, without a handle, does nothing, as the native method
// does), converts its arguments in order
// with the language's ToNumber (a throwing valueOf ends the call with
// nothing written), and appends the command: a code and its numbers. A full
// buffer is applied by one native call ("flush") before the command goes
// in.
//
// The pending commands all belong to the queue's target and are applied to
// it, in order, by applyPending(), as the calls on its graphics context that
// the binding's entry points make (the graphics context looked up once per
// run of commands, the numbers narrowed to floats as there): the
// 2D context class calls it before every native entry on any context (its
// lookup of `this`), and so does every native reader of a context's path or
// transform (the canvas's size, dispose, the screen's frame). A context
// that ends is forgotten with its commands. The applier reads the count and
// every code from the buffer and checks them before reading on: a
// malformed buffer ends the application with the rest dropped.
//
// The same closure keeps the page's style cache: a Map (of the closure's
// own, the page cannot reach it) from a style string to a style id. The
// class's fillStyle and strokeStyle setters hand a string to writeStyle,
// which looks the string up and writes the id as a command; only a string
// not found makes a native call ("styleOf"), which reads and parses the
// text once and enters it in the queue's table of styles. The ids of a page
// name entries of its own table, of the table's present serial: a serial is
// given once in the process, a new one each time a full cache starts again
// (the script empties its Map at the same time), so an id that is forged,
// stale or another page's names nothing and the command does nothing. A
// string longer than a kept text, or with a character beyond ASCII or a
// NUL, is no entry (it is remembered in the Map as "none" while it is
// short): the setter takes the native road for it, as for every value that
// is not a string.
//
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tarvo/Color4.h"

#include "tarvo/js/core/CanvasPathCalls.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/js/page/PageRealm.h"

namespace tarvo {
namespace js {
namespace core {

class CanvasRenderingContext;

class PathCommandQueue : public ContextDestroyListener {
 public:
  // The buffer's size in numbers: slot 0 holds the count of the numbers
  // written after it.
  static constexpr size_t CAPACITY = 4096;

  // The command codes, each followed by its numbers: the path calls'
  // codes (PathCall, 1 to LAST_PATH_CALL), then the styles'.
  enum Command {
    FILL_STYLE = LAST_PATH_CALL + 1,  // style id
    STROKE_STYLE,                     // style id
  };

  // The entries of a page's style table, and the longest text one keeps.
  // A frame that sets more distinct strings than the table holds, in the
  // same order every frame, finds none of them (the table starts again
  // before they come round): room for 8192 keeps a page with a colour of
  // its own for each of thousands of shapes on the cache (about 1 MB of
  // entries when full).
  static constexpr size_t STYLE_CAPACITY = 8192;
  static constexpr size_t STYLE_TEXT = 96;

  // The methods the closure answers, in the order of functionAt.
  static constexpr size_t METHOD_COUNT = 9;
  static const char* const METHOD_NAMES[METHOD_COUNT];

  PathCommandQueue();
  ~PathCommandQueue() override;
  PathCommandQueue(const PathCommandQueue&) = delete;
  PathCommandQueue& operator=(const PathCommandQueue&) = delete;

  // The queue of ctx's page (one a page's global context, in its realm),
  // installed on first use with handleOf (the page class's reader of
  // handles); null when ctx is not the global context of a page (such a
  // context keeps the forwarding methods), when the first use gives no
  // handleOf, or when the closure could not be made (logged).
  static PathCommandQueue* forContext(JSContextRef ctx, JSObjectRef handleOf = nullptr);

  // The closure's function for METHOD_NAMES[index]; null once the global
  // context ended.
  JSObjectRef functionAt(size_t index) const;
  // The closure's writeStyle(self, code, value): true when it took the
  // value (a string of the cache, written as code FILL_STYLE or
  // STROKE_STYLE with its id, or nothing for a `this` that is no context),
  // false when the setter's native road is to take it. Null once the
  // global context ended.
  JSObjectRef styleWriter() const;

  // A style string as read once: its text (NUL-terminated) and its colour,
  // when it is one.
  struct StyleEntry {
    char text[STYLE_TEXT + 1];
    size_t length;
    Color4<unsigned char> color;
    bool parses;
  };
  // The entry an id names in this queue's table; null for any other number
  // (a forged, stale or other page's id).
  const StyleEntry* styleAt(double id) const;
  // The serial given last in the process (0 before the first).
  static uint64_t lastStyleSerialGiven() { return lastStyleSerial; }

  // Applies the pending commands of the page's queue to their target: a
  // page's commands draw only to its own contexts, so a page's call
  // applies its own.
  static void applyPending(const PageRealm& page) {
    PathCommandQueue* queue = page.find<PathCommandQueue>();
    if (queue != nullptr && queue->data != nullptr && queue->data[0] != 0) queue->apply();
  }

  // Drops the pending commands of the page's queue when its target is
  // context, and the target: called when a context ends.
  static void forget(const PageRealm& page, const CanvasRenderingContext* context);

  // The end of the global context: pending commands are dropped and the
  // buffer is no longer read.
  void contextDestroyed() override;

 private:
  bool install(JSContextRef ctx, JSObjectRef handleOf);
  void apply();
  static JSValueRef Select(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                           JSValueRef*);
  static JSValueRef Flush(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*);
  static JSValueRef StyleOf(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                            JSValueRef*);


  // The buffer: the page's Float64Array, protected, and its bytes; data is
  // null before install and after the end of the global context.
  SPJSProtectedObject buffer;
  double* data = nullptr;
  JSGlobalContextRef globalContext = nullptr;
  bool installFailed = false;
  bool listening = false;
  // The page it was installed in.
  PageTie tie;
  CanvasRenderingContext* target = nullptr;
  std::array<SPJSProtectedObject, METHOD_COUNT> functions;
  SPJSProtectedObject writeStyle;

  // The style table: the id of styles[i] is styleSerial * STYLE_CAPACITY + i.
  // Serial 0 is never given: a table without one has no entries.
  std::vector<StyleEntry> styles;
  uint64_t styleSerial = 0;
  // The last serial given in the process.
  static uint64_t lastStyleSerial;
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
