// The reflective classes of the embedding layer, registered from this
// translation unit's static initialiser, and its module table: the widget
// half of a widget view (GTK and WebKit), loaded with the first widget view.
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/ViewWidget.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace mirethjs {

SPClass LinuxMirethJSView::classObject =
    InstantiableClassT<LinuxMirethJSView>::getInstance("tarvo::mirethjs::LinuxMirethJSView");

namespace {

struct EmbedModules {
  EmbedModules() { Class::addModule(ViewWidget::CLASS_NAME, TARVO_MODULE_EMBED_WIDGET); }
} modules;

}  // namespace

}  // namespace mirethjs
}  // namespace tarvo
