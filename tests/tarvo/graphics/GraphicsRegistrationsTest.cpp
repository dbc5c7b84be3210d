/*
 * Looks up class objects by their registered names and checks what they answer about instances,
 * names and instantiation. One context object serves as the instance for both names, since it
 * derives from both types.
 */
#include <gtest/gtest.h>

#include <string>

#include "MessageForm.h"
#include "graphics/TestGraphicsContext.h"
#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/graphics/AbstractGraphicsContext.h"
#include "tarvo/graphics/GraphicsContext.h"

namespace tarvo {
namespace graphics {
namespace {

// Every class name the graphics library registers resolves in a program
// that links it, and none of them can be instantiated by name.
TEST(GraphicsRegistrationsTest, EveryRegisteredNameResolves) {
  const std::string names[] = {"tarvo::graphics::GraphicsContext", "tarvo::graphics::AbstractGraphicsContext"};
  auto context = std::make_shared<testing::TestGraphicsContext>();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SPClass clazz = Class::forName(name);
    // Ends the whole test on failure, as the lines below dereference the class object.
    ASSERT_NE(clazz, nullptr);
    EXPECT_EQ(clazz->getName(), name);
    EXPECT_TRUE(clazz->isInstance(context));
    // The counterexample: a plain Object shows that isInstance does not accept just anything.
    EXPECT_FALSE(clazz->isInstance(std::make_shared<Object>()));
    try {
      clazz->newInstance();
      // Reached only if newInstance returns. An exception of another type is not caught here, and
      // GoogleTest reports it as a failure.
      ADD_FAILURE() << "newInstance did not throw";
    } catch (const IllegalStateException& e) {
      EXPECT_TRUE(tarvo::testing::HasMessageForm(
          e.what(), "IllegalStateException",
          "Cannot instantiate '" + name +
              "' class because it's either an interface (pure virtual) data type or a class that has no default "
              "constructor or the default constructor is not accessible."));
    }
  }
  EXPECT_EQ(Class::forName("tarvo::graphics::GraphicsContext"), GraphicsContext::classObject);
  // The test context declares no class object of its own, so getClass answers with its base's.
  EXPECT_EQ(context->getClass(), AbstractGraphicsContext::classObject);
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo
