/*
 * Checks how a ServiceContext hands out typed values and which exceptions guard its life cycle.
 * The fixture builds a context and initialises it with a module context and a dictionary, and the
 * tests then read through the plain, checked and default getters. Reading needs an earlier init,
 * and a second init is accepted only after end. Expected failures are mostly compared by exception
 * type and reason, through HasMessageForm on the text of what().
 */
#include "tarvo/framework/ServiceContext.h"

#include <gtest/gtest.h>

#include "FrameworkFixtures.h"
#include "MessageForm.h"
#include "tarvo/framework/ApplicationContext.h"

namespace tarvo {
namespace framework {
namespace {

using testing::dict;
using testing::str;

class ServiceContextTest : public ::testing::Test {
 protected:
  SPServiceContext initialised(const SPDictionary& values) {
    SPServiceContext context = std::make_shared<ServiceContext>();
    context->init(module, values);
    return context;
  }
  // This module context is not initialised itself; ServiceContext::init accepts that and refuses a
  // null one.
  SPModuleContext module = std::make_shared<ModuleContext>();
};

TEST_F(ServiceContextTest, ReadsTypedValues) {
  SPServiceContext context = initialised(dict({{"name", str("x")}, {"count", Int64::New(3)}}));
  EXPECT_EQ(context->getCheckedValue<String>("name", true)->toString(), "x");
  EXPECT_EQ(context->getCheckedValue<Number>("count", true)->int32Value(), 3);
  EXPECT_EQ(context->getCheckedValue<String>("absent", false), nullptr);
  EXPECT_EQ(context->getModuleContext(), module);
}

TEST_F(ServiceContextTest, WithoutValuesAnswersDefaultsAndRefusesMandatoryKeys) {
  SPServiceContext context = initialised(SPDictionary());
  EXPECT_EQ(context->getValue("x", false), nullptr);
  Boolean fallback(true);
  SPBoolean value = context->getCheckedDefaultValue<Boolean>("flag", fallback);
  ASSERT_NE(value, nullptr);
  // The result must be a separate object: fallback lives on the stack, so a shared pointer to its
  // address would outlive it or try to delete it.
  EXPECT_NE(value.get(), &fallback);
  EXPECT_EQ(context->getCheckedDefaultValue<String>("text", String("d"))->toString(), "d");
  try {
    context->getValue("x", true);
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "The given 'x' key name cannot be found inside the ServiceContext values."));
  }
}

TEST_F(ServiceContextTest, WrongTypeNamesTheRootClass) {
  SPServiceContext context = initialised(dict({{"port", Int64::New(80)}}));
  try {
    // Passing false excuses a missing key, not a wrong type: port is present as the Int64 80, so
    // asking for a String throws instead of giving null.
    context->getCheckedValue<String>("port", false);
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "The given value for the 'port' attribute is not a tarvo::Object"));
  }
  // The default stands in for an absent value; a present value of another type still throws.
  EXPECT_THROW(context->getCheckedDefaultValue<Boolean>("port", Boolean(false)), IllegalArgumentException);
}

TEST_F(ServiceContextTest, LifecycleErrors) {
  struct Row {
    const char* label;
    std::function<void()> action;
    const char* type;
    const char* reason;
  } rows[] = {
      {"read before init", [] { ServiceContext().getValue("x", false); }, "IllegalStateException",
       "The ServiceContext object has not been initialized yet"},
      {"end before init", [] { ServiceContext().end(); }, "IllegalStateException",
       "Trying to end a non initialized ServiceContext"},
      {"init twice",
       [this] {
         SPServiceContext context = initialised(SPDictionary());
         context->init(module, SPDictionary());
       },
       "IllegalStateException", "Trying to initialize an already initialized ServiceContext"},
      {"null module context", [] { ServiceContext().init(SPModuleContext(), SPDictionary()); },
       "NullPointerException", "The given module context cannot be null."},
      {"module end before init", [] { ModuleContext().end(); }, "IllegalStateException",
       "Trying to end a non initialized ModuleContext"},
      {"null application context", [] { ModuleContext().init(SPApplicationContext(), SPDictionary()); },
       "NullPointerException", "The given application context cannot be null"},
  };
  // FAIL returns from the whole test, so a row that throws nothing stops the rows after it, while
  // a failed EXPECT_TRUE lets the loop go on.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      row.action();
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), row.type, row.reason));
    }
  }
}

TEST_F(ServiceContextTest, ReadingAfterEndFailsAndInitMayFollowEnd) {
  SPServiceContext context = initialised(dict({{"a", str("1")}}));
  context->end();
  EXPECT_THROW(context->getValue("a", false), IllegalStateException);
  context->init(module, SPDictionary());
  // The old value of a did not survive end and init, so an optional read gives null and not "1".
  EXPECT_EQ(context->getValue("a", false), nullptr);
}

}  // namespace
}  // namespace framework
}  // namespace tarvo
