// The classes the window module registers by name: the debug console's
// window, which the debug service makes once this module is loaded.
#include "linux/debug/DebugConsoleWindow.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace debug {

SPClass GtkDebugConsole::classObject = InstantiableClassT<GtkDebugConsole>::getInstance(DebugConsole::CLASS_NAME);

}  // namespace debug
}  // namespace tarvo
