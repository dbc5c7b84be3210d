// Preloaded into the host by the game-page test in the sanitizer build.
//
// The first Intl.Segmenter a process makes has the engine build its table of
// available locales, which it keeps for the process's life. On the way it
// makes an immortal string for the short form of each locale that names a
// script ("zh-Hans-CN" gives "zh-CN") and drops the ones the table already
// holds; nothing points to those afterwards (25 blocks, 627 bytes, with
// Debian 12's engine), so the leak checker reports them. The WebGL library
// pages make a segmenter when the library loads.
//
// The engine's allocator keeps no frame pointers, so under fast unwinding
// those stacks stop at the allocator's frame that every engine allocation
// shares: a suppression could only name the whole library, and that would
// also hide what the runtime leaks in its functions called from scripts,
// whose stacks end in the engine's call frames. So the table is built here,
// before the host's main and with the leak checker off, and the page runs
// are checked with no allowance for the engine's library.
#include <JavaScriptCore/JavaScript.h>
#include <sanitizer/lsan_interface.h>

namespace {

__attribute__((constructor)) void buildTheEnginesLocaleTable() {
  __lsan_disable();
  JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
  JSStringRef script = JSStringCreateWithUTF8CString("[...new Intl.Segmenter().segment('ab')].length");
  JSEvaluateScript(context, script, nullptr, nullptr, 0, nullptr);
  JSStringRelease(script);
  JSGlobalContextRelease(context);
  __lsan_enable();
}

}  // namespace
