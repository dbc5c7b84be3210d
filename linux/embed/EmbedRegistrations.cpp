// The reflective classes of the embedding layer, registered from this
// translation unit's static initialiser.
#include "linux/embed/LinuxMirethJSView.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace mirethjs {

SPClass LinuxMirethJSView::classObject =
    InstantiableClassT<LinuxMirethJSView>::getInstance("tarvo::mirethjs::LinuxMirethJSView");

}  // namespace mirethjs
}  // namespace tarvo
