// The host's answer to whether the application draws with OpenGL ES, as the
// framework tests set it.
#include "FrameworkFixtures.h"
#include "tarvo/framework/Application.h"

bool useOpenGL() { return tarvo::testing::openGLInUse(); }

namespace {

[[maybe_unused]] const bool useOpenGLHandedOver = (tarvo::framework::Application::setHostUseOpenGL(&::useOpenGL), true);

}  // namespace
