// The host's answer to whether the application draws with OpenGL ES, as the
// framework tests set it.
#include "FrameworkFixtures.h"

bool useOpenGL() { return tarvo::testing::openGLInUse(); }
