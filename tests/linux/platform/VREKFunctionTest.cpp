// The callable around framework functions and GLib closures: synchronous
// and asynchronous calls both ways, and the lifetimes that tie a callable to
// the function or closure made from it.
#include "linux/platform/VREKFunction.h"

#include <glib-object.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestApplication.h"
#include "linux/platform/PlatformObjectUtils.h"
#include "linux/util/LinuxScheduler.h"
#include "support/MainLoop.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "OwnedVariant.h"

namespace tarvo {
namespace {

// Variants a test owns, printed without their types.
struct Variant : testing::OwnedVariant {
  // Takes over one reference, which the base's destructor gives back; null is allowed.
  explicit Variant(GVariant* variant) : OwnedVariant(variant) {}
  std::string print() const { return OwnedVariant::print(false); }
};

// The type is stated because "[]" alone does not tell the parser what its elements are. Text that
// does not fit gives null, without a message.
GVariant* arguments(const char* text) {
  return g_variant_ref_sink(g_variant_parse(G_VARIANT_TYPE("av"), text, nullptr, nullptr, nullptr));
}

// A platform callable: a closure that joins the texts of its arguments, and
// counts its calls and whether it has been finalised.
struct ClosureState {
  // Both fields are written through a raw pointer from the closure, so the state must outlive it;
  // the tests declare it first.
  int calls = 0;
  bool finalized = false;
};

// The marshaller GLib calls for the closure: it expects one parameter, a GVariant of type "av",
// and answers with a string.
void joinTexts(GClosure* closure, GValue* returnValue, guint, const GValue* parameters, gpointer, gpointer) {
  ClosureState* state = static_cast<ClosureState*>(closure->data);
  ++state->calls;
  // Borrowed from the GValue, so it is not released here. A null list joins nothing and gives "".
  GVariant* list = g_value_get_variant(&parameters[0]);
  std::string joined;
  for (gsize i = 0; list && i < g_variant_n_children(list); ++i) {
    GVariant* element = g_variant_get_child_value(list, i);
    // Each element is a box around the real value. Both getters return new references, hence the
    // two unrefs.
    GVariant* inner = g_variant_get_variant(element);
    // Elements that are not strings are passed over: "x", 1, "y" gives "xy".
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) joined += g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    g_variant_unref(element);
  }
  // The GValue takes over the floating string, so nothing is left to release.
  g_value_set_variant(returnValue, g_variant_new_string(joined.c_str()));
}

// The closure comes back floating, so whoever receives it takes ownership. The finalize notifier
// lets a test see when the last holder has let go.
GClosure* newJoinClosure(ClosureState* state) {
  GClosure* closure = g_closure_new_simple(sizeof(GClosure), state);
  g_closure_set_marshal(closure, joinTexts);
  g_closure_add_finalize_notifier(closure, state,
                                  [](gpointer data, GClosure*) { static_cast<ClosureState*>(data)->finalized = true; });
  return closure;
}

// Installs an application with a scheduler on the main loop for each test, and removes it
// afterwards.
class VREKFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application->setScheduler(scheduler);
    framework::Application::setInstance(application);
  }
  void TearDown() override {
    // Runs what is still pending while the application is set, so no late callback of one test
    // finds it gone or reaches the next test.
    testing::iterateMainLoopUntil([] { return !g_main_context_pending(nullptr); });
    framework::Application::setInstance(framework::SPApplication());
  }

  const util::SPLinuxScheduler scheduler = std::make_shared<util::LinuxScheduler>();
  const std::shared_ptr<testing::TestApplication> application = std::make_shared<testing::TestApplication>();
};

// Adds its two number arguments; fails for anything else.
SPFunction newAdder() {
  return std::make_shared<Function>([](const std::vector<SPObject>& values) -> SPObject {
    if (values.size() != 2) throw IllegalArgumentException("two numbers");
    auto a = std::dynamic_pointer_cast<Number>(values[0]);
    auto b = std::dynamic_pointer_cast<Number>(values[1]);
    // Casting a null argument gives null too, so it is refused like a wrong type.
    if (!a || !b) throw IllegalArgumentException("two numbers");
    return Number::NewFloat64(a->doubleValue() + b->doubleValue());
  });
}

TEST_F(VREKFunctionTest, AFunctionIsCalledSynchronouslyWithConvertedArgumentsAndResult) {
  auto callable = std::make_shared<VREKFunction>(newAdder());
  // Mixes a double and an int32, so both have to arrive as numbers: 2.5 + 4 is 6.5.
  Variant list(arguments("[<2.5>, <int32 4>]"));
  Variant result(callable->invokeSync(list.variant));
  EXPECT_EQ(result.print(), "6.5");
  // The function's exceptions reach the caller.
  Variant wrong(arguments("[<'text'>]"));
  // One argument already fails the adder's count check, and the exception has to pass through
  // invokeSync unchanged.
  EXPECT_THROW(callable->invokeSync(wrong.variant), IllegalArgumentException);
  // Converted back, the callable is the very same function.
  EXPECT_EQ(PlatformObjectUtils::fromVREKFunctionToSPFunction(callable), callable->getFunction());
  // The braces keep this an expression; with parentheses the statement would be read as a
  // declaration and construct nothing.
  EXPECT_THROW(VREKFunction{SPFunction()}, NullPointerException);
}

TEST_F(VREKFunctionTest, AFunctionIsCalledAsynchronouslyOnALaterTurn) {
  auto callable = std::make_shared<VREKFunction>(newAdder());
  std::vector<std::string> answers;
  // Copies the text out at once, so nothing of the result has to outlive the callback. Null is
  // recorded as "(null)".
  auto record = [&answers](GVariant* result) {
    if (!result) {
      answers.push_back("(null)");
      return;
    }
    gchar* text = g_variant_print(result, FALSE);
    answers.push_back(text);
    g_free(text);
  };
  Variant good(arguments("[<1.0>, <2.0>]"));
  Variant bad(arguments("[]"));
  callable->invokeAsync(good.variant, record);
  callable->invokeAsync(bad.variant, record);
  // No main loop has run since the two calls, so an answer here would mean that the callback ran
  // inside invokeAsync.
  EXPECT_TRUE(answers.empty()) << "never inside the call";
  ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return answers.size() == 2; }));
  // A failure reaches the callback as null.
  EXPECT_EQ(answers, (std::vector<std::string>{"3.0", "(null)"}));
  // A missing callback is refused at once in the call, not later from the main loop.
  EXPECT_THROW(callable->invokeAsync(good.variant, VREKFunction::Callback()), NullPointerException);
}

TEST_F(VREKFunctionTest, AClosureIsCalledSynchronouslyAndAsynchronously) {
  // Declared outside the block so that it can still be read after the callable is gone.
  ClosureState state;
  {
    auto callable = std::make_shared<VREKFunction>(newJoinClosure(&state));
    Variant list(arguments("[<'a'>, <'b'>]"));
    Variant result(callable->invokeSync(list.variant));
    EXPECT_EQ(result.print(), "'ab'");

    std::string answer;
    bool answered = false;
    // The lambda refers to locals, so the test waits for the answer before they go out of scope.
    callable->invokeAsync(arguments("[<'late'>]"), [&](GVariant* value) {
      answered = true;
      answer = value ? g_variant_get_string(value, nullptr) : "(null)";
    });
    EXPECT_FALSE(answered);
    ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return answered; }));
    EXPECT_EQ(answer, "late");
    // One synchronous and one asynchronous call.
    EXPECT_EQ(state.calls, 2);
    EXPECT_FALSE(state.finalized);
  }
  // The callable held the closure, and nothing else did.
  EXPECT_TRUE(state.finalized);
}

TEST_F(VREKFunctionTest, AClosureBecomesAFrameworkFunctionThatHoldsItUntilTheFunctionGoes) {
  ClosureState state;
  // The test keeps no pointer to the callable, so the returned function alone has to keep it and
  // the closure alive.
  SPFunction function =
      PlatformObjectUtils::fromVREKFunctionToSPFunction(std::make_shared<VREKFunction>(newJoinClosure(&state)));
  ASSERT_TRUE(function);
  // The number crosses as a double and joinTexts skips it, leaving "xy".
  SPObject result = function->invokeSync({String::New("x"), Number::NewInt32(1), String::New("y")});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->toString(), "xy");
  EXPECT_FALSE(state.finalized);
  // Drops the last holder; the closure must be finalised right here, without a turn of the main
  // loop.
  function.reset();
  EXPECT_TRUE(state.finalized);
}

TEST_F(VREKFunctionTest, AFunctionGivenToGLibAsAClosureIsCalledThroughIt) {
  auto callable = std::make_shared<VREKFunction>(newAdder());
  GClosure* closure = callable->newClosure();
  // The closure starts floating: taking a reference and then sinking it leaves the test with
  // exactly one, given back at the end.
  g_closure_ref(closure);
  g_closure_sink(closure);
  // Watches the callable without keeping it alive.
  std::weak_ptr<VREKFunction> weak = callable;
  callable.reset();
  EXPECT_FALSE(weak.expired()) << "the closure holds the callable";

  GValue parameter = G_VALUE_INIT;
  g_value_init(&parameter, G_TYPE_VARIANT);
  // The GValue takes over the reference, so the list is not released separately.
  g_value_take_variant(&parameter, arguments("[<4.0>, <0.5>]"));
  GValue result = G_VALUE_INIT;
  g_value_init(&result, G_TYPE_VARIANT);
  g_closure_invoke(closure, &result, 1, &parameter, nullptr);
  Variant answer(g_value_dup_variant(&result));
  EXPECT_EQ(answer.print(), "4.5");
  // A failure cannot cross GLib: the closure answers null.
  g_value_take_variant(&parameter, arguments("[]"));
  // A GValue must be unset before it can be initialised again; this also drops the first answer.
  g_value_unset(&result);
  g_value_init(&result, G_TYPE_VARIANT);
  g_closure_invoke(closure, &result, 1, &parameter, nullptr);
  EXPECT_FALSE(g_value_get_variant(&result));
  g_value_unset(&result);
  g_value_unset(&parameter);

  // Round trip: the closure wrapped again is a callable of its own that
  // still reaches the function.
  auto wrapped = std::make_shared<VREKFunction>(closure);
  SPFunction function = PlatformObjectUtils::fromVREKFunctionToSPFunction(wrapped);
  // The call goes through the wrapped closure to the first callable and on to the adder: 1 + 2 is
  // 3.
  SPObject sum = function->invokeSync({Number::NewInt32(1), Number::NewInt32(2)});
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->toString(), "3");
  function.reset();
  wrapped.reset();
  // The test's own reference goes last. The first callable may die only now, which shows that
  // neither the function nor the wrapper left a reference behind.
  g_closure_unref(closure);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace tarvo
