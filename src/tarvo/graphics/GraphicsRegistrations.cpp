// The reflective classes of the 2D graphics engine, registered from this
// translation unit's static initialiser.
#include <memory>

#include "tarvo/Class.h"
#include "tarvo/graphics/AbstractGraphicsContext.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"

namespace tarvo {
namespace graphics {

SPClass GraphicsContext::classObject =
    NonInstantiableClassT<GraphicsContext>::getInstance("tarvo::graphics::GraphicsContext");
SPClass AbstractGraphicsContext::classObject =
    NonInstantiableClassT<AbstractGraphicsContext>::getInstance("tarvo::graphics::AbstractGraphicsContext");
// Registered as instantiable, unlike the two classes above.
SPClass gles2::GraphicsContextGLES2::classObject =
    InstantiableClassT<gles2::GraphicsContextGLES2>::getInstance("tarvo::graphics::gles2::GraphicsContextGLES2");

namespace {

// Hands the new context back through the base type's shared pointer, so callers need not know the
// back end.
SPGraphicsContext makeGraphicsContextGLES2(const util::SPGLContext& glContext) {
  return std::make_shared<gles2::GraphicsContextGLES2>(glContext);
}

// The comma expression drops the call's result and yields true, which lets a constant's
// initialiser run the registration. Initialisers here run top to bottom, so the class objects
// above are set first.
[[maybe_unused]] const bool gles2FactoryRegistered =
    (GraphicsContext::registerBackEndFactory("tarvo::graphics::gles2::GraphicsContextGLES2", makeGraphicsContextGLES2),
     true);

}  // namespace

}  // namespace graphics
}  // namespace tarvo
