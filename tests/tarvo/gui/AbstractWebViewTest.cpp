#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeWebView.h"
#include "LogCapture.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace testing {
namespace {

using gui::AbstractWebView;
using gui::SPJSObjectBindingMethod;
using gui::WebView;

// One bound call as the handler saw it. The arguments stay raw text, brackets included, such as
// "[1]".
struct Call {
  std::string method;
  std::string arguments;
};

// Googletest builds a new fixture for each test, so calls starts empty and object numbers start at
// 1 again.
class AbstractWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_shared<FakeWebView>();
    // Setting the address directly stands in for a loaded page: later registrations go into it at
    // once, without a finishPage. A file: page is accepted until a test replaces the allowed
    // origins.
    view->url = "file:///game/index.html";
  }

  // A method that records its calls and answers result (null: nothing).
  SPJSObjectBindingMethod method(const std::string& name, SPString result = SPString(), bool async = false) {
    // The handler holds a raw pointer to the fixture but its own copies of name and result, so it
    // must not run after the fixture is gone.
    return std::make_shared<WebView::JSObjectBindingMethod>(
        name,
        [this, name, result](const std::string& arguments, const SPData&, SPError&) {
          calls.push_back(Call{name, arguments});
          return result;
        },
        async);
  }

  // Method i is named "m" plus i, so a recorded name tells which index was reached.
  std::vector<SPJSObjectBindingMethod> methods(size_t count) {
    std::vector<SPJSObjectBindingMethod> list;
    for (size_t i = 0; i < count; ++i) list.push_back(method("m" + std::to_string(i)));
    return list;
  }

  // Searches the scripts gathered since the list was last cleared. Clear it before the step under
  // test, or an older script can satisfy the check.
  bool evaluated(const std::string& text) const {
    for (const std::string& script : view->scripts) {
      if (script.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<FakeWebView> view;
  std::vector<Call> calls;
};

TEST_F(AbstractWebViewTest, ObjectsAreNumberedInNameOrderAtEveryPageLoad) {
  // b.x is registered before a.y on purpose: registration order and name order then give different
  // numbers.
  view->registerJSObjectBinding("b.x", {method("bx")}, "");
  view->registerJSObjectBinding("a.y", {method("ay")}, "");
  // Registered into the current page in the order of registration.
  EXPECT_EQ(view->getObjectNumber("b.x"), 1);
  EXPECT_EQ(view->getObjectNumber("a.y"), 2);

  // Without this, scripts[0] below would still be a script from the registrations above.
  view->scripts.clear();
  view->finishPage("file:///game/next.html");
  EXPECT_EQ(view->getObjectNumber("a.y"), 1);
  EXPECT_EQ(view->getObjectNumber("b.x"), 2);
  // The check-args script first, then a.y's method 0 as id 100.
  ASSERT_FALSE(view->scripts.empty());
  EXPECT_EQ(view->scripts[0], AbstractWebView::checkArgsScript());
  EXPECT_TRUE(evaluated("STUB(100,sync)"));
  EXPECT_TRUE(evaluated("STUB(200,sync)"));

  // Id 100 meant b.x before the load and now reaches a.y. Its handler returns null, which comes
  // back as an empty string.
  EXPECT_EQ(view->processMessage("mirethjs://100[1]"), "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "ay");
  EXPECT_EQ(calls[0].arguments, "[1]");
}

TEST_F(AbstractWebViewTest, HundredMethodsRegisterAndOneMoreIsRefused) {
  // With object number 1 the hundred methods fill ids 100 to 199. A further one would need 200,
  // which is method 0 of object 2, hence the limit.
  view->registerJSObjectBinding("full", methods(100), "");
  EXPECT_TRUE(evaluated("STUB(100,sync)"));
  EXPECT_TRUE(evaluated("STUB(199,sync)"));
  view->processMessage("mirethjs://199[]");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "m99");

  // Emptied so that the check after the exception shows the refusal came before any script was
  // evaluated.
  view->scripts.clear();
  try {
    view->registerJSObjectBinding("over", methods(101), "");
    FAIL() << "101 methods were accepted";
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("registerJSObjectBinding found too many methods in a single object"),
              std::string::npos);
  }
  // Zero means the object has no number in the current page.
  EXPECT_EQ(view->getObjectNumber("over"), 0);
  EXPECT_TRUE(view->scripts.empty());
  // Not kept: the next page does not get it either.
  view->scripts.clear();
  view->finishPage("file:///game/index.html");
  EXPECT_FALSE(evaluated("\"over\""));
}

TEST_F(AbstractWebViewTest, ReadsMessagesWithAndWithoutTheirArguments) {
  struct Case {
    const char* message;
    bool read;
    int32_t object;
    int32_t index;
    const char* arguments;
  };
  // The digits before the bracket split by 100: 205 gives object 2, index 5. Reading stops at the
  // first non-digit, so "12ab" is 12, object 0 and index 12, and no leading digits give 0 and 0. A
  // number too large yields -1 for both yet still counts as read. A missing bracket or a wrong
  // prefix is not read at all.
  const Case cases[] = {
      {"mirethjs://205[1,2]", true, 2, 5, "[1,2]"},
      {"mirethjs://205", false, 0, 0, ""},
      {"mirethjs://100[]", true, 1, 0, "[]"},
      {"mirethjs://[\"a\"]", true, 0, 0, "[\"a\"]"},
      {"mirethjs://x7[1]", true, 0, 0, "[1]"},
      {"mirethjs://12ab[3]", true, 0, 12, "[3]"},
      {"mirethjs://99999999999[1]", true, -1, -1, "[1]"},
      {"mirethjs:/100[1]", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    int32_t object = 0;
    int32_t index = 0;
    std::string arguments;
    ASSERT_EQ(AbstractWebView::parseMessage(c.message, object, index, arguments), c.read);
    // For a refused message the output values are not part of the contract tested here.
    if (!c.read) continue;
    EXPECT_EQ(object, c.object);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(arguments, c.arguments);
  }
}

TEST_F(AbstractWebViewTest, AnswersTheResultTextOrNothing) {
  view->registerJSObjectBinding(
      "o",
      {method("value", String::New("{\"a\":[1,2.5,\"x\"]}")), method("none"),
       std::make_shared<WebView::JSObjectBindingMethod>(
           "fails",
           [](const std::string&, const SPData&, SPError& error) {
             // Both an error and a result are set: the error wins, so the caller gets an empty
             // string instead of "1".
             error = Error::New("boom");
             return String::New("1");
           },
           false),
       std::make_shared<WebView::JSObjectBindingMethod>(
           "throws", [](const std::string&, const SPData&, SPError&) -> SPString { throw std::runtime_error("bad"); },
           false)},
      "");
  // Must exist before the calls below, whose failures are looked up in it.
  LogCaptureScope log;
  EXPECT_EQ(view->processMessage("mirethjs://100[]"), "{\"a\":[1,2.5,\"x\"]}");
  EXPECT_EQ(view->processMessage("mirethjs://101[]"), "");
  EXPECT_EQ(view->processMessage("mirethjs://102[]"), "");
  EXPECT_EQ(view->processMessage("mirethjs://103[]"), "");
  // Unknown objects and methods, and messages without arguments, call
  // nothing.
  EXPECT_EQ(view->processMessage("mirethjs://104[]"), "");
  EXPECT_EQ(view->processMessage("mirethjs://900[]"), "");
  EXPECT_EQ(view->processMessage("mirethjs://100"), "");
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_ERROR, "callMethod Error: boom"));
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_ERROR, "callMethod Error: bad"));
  // Only "value" and "none" record themselves, so two entries show that the unknown ids reached
  // neither.
  EXPECT_EQ(calls.size(), 2u);
}

// A page's script runs between two evaluations: one that waits for an
// object must find all of its methods once it sees the object, both when
// the object comes into a loaded page and when a page loads.
TEST_F(AbstractWebViewTest, AnObjectReachesThePageWholeInOneScript) {
  view->registerJSObjectBinding("ext.APP", {method("makeCall"), method("makeCallAsync"), method("other")}, "");
  view->scripts.clear();
  view->finishPage("file:///game/next.html");
  // The first run inspects the page load above. The end of its body clears the list and registers
  // the object again, which is what the second run inspects.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "a page loads" : "registered into the page");
    // A load evaluates the check-args script and then the objects, while a later registration adds
    // just one script. Asserting the count also guards back() against an empty list.
    ASSERT_EQ(view->scripts.size(), run == 0 ? 2u : 1u);
    const std::string& whole = view->scripts.back();
    // Read anew in each run, because registering again may change the number the expected ids are
    // built from.
    const int32_t number = view->getObjectNumber("ext.APP");
    for (int32_t index = 0; index < 3; ++index) {
      const std::string stub = "STUB(" + std::to_string(100 * number + index) + ",sync)";
      EXPECT_NE(whole.find(stub), std::string::npos) << stub << " in " << whole;
    }
    view->scripts.clear();
    view->registerJSObjectBinding("ext.APP", {method("makeCall"), method("makeCallAsync"), method("other")}, "");
  }
}

TEST_F(AbstractWebViewTest, NamesReachThePageAsStringLiterals) {
  view->registerJSObjectBinding("ext.a'b", {method("c\"d'); alert(1); //")}, "this.ok = 1;");
  ASSERT_EQ(view->scripts.size(), 2u);
  const std::string& statement = view->scripts[1];
  // The quotes in both names arrive escaped, so the text after c"d' stays inside the property name
  // and does not run as a statement.
  EXPECT_NE(statement.find("(\"ext.a\\u0027b\")[\"c\\\"d\\u0027); alert(1); //\"] = STUB(100,sync)"),
            std::string::npos)
      << statement;
  // The object's script runs with the object as this.
  EXPECT_NE(statement.find("(function(){this.ok = 1;\n}).call("), std::string::npos) << statement;
}

TEST_F(AbstractWebViewTest, AnUnregisteredObjectIsNotInjectedAgainAndItsCallsAreIgnored) {
  view->registerJSObjectBinding("gone", {method("m")}, "");
  view->registerJSObjectBinding("kept", {method("k")}, "");
  view->unregisterJSObjectBinding("gone");
  view->unregisterJSObjectBinding("never");
  // Id 100 belonged to "gone". Had "kept" moved down from 2 to 1 within the same page, this would
  // call it; numbers change at the next load, as the last check shows.
  view->processMessage("mirethjs://100[]");
  EXPECT_TRUE(calls.empty());
  view->scripts.clear();
  view->finishPage("file:///game/index.html");
  EXPECT_FALSE(evaluated("\"gone\""));
  EXPECT_TRUE(evaluated("\"kept\""));
  EXPECT_EQ(view->getObjectNumber("kept"), 1);
}

TEST_F(AbstractWebViewTest, OnlyPagesOfAllowedOriginsGetTheObjects) {
  view->registerJSObjectBinding("o", {method("m")}, "");
  view->scripts.clear();
  // A page outside the allowed origins gets no script at all, not even the check-args one, and the
  // numbers of the previous page are dropped.
  view->finishPage("http://elsewhere.example/game/");
  EXPECT_TRUE(view->scripts.empty());
  EXPECT_EQ(view->getObjectNumber("o"), 0);
  view->processMessage("mirethjs://100[]");
  EXPECT_TRUE(calls.empty());

  // The new list replaces the earlier one. Its first entry matches despite the capital letter and
  // the explicit port 80, and the malformed second entry does not disturb it.
  view->setAllowedOrigins({"http://Elsewhere.example:80", "not an origin"});
  view->finishPage("http://elsewhere.example/game/");
  EXPECT_EQ(view->getObjectNumber("o"), 1);
  // file: pages are no longer in the list.
  EXPECT_FALSE(view->isAllowedURL("file:///game/index.html"));
}

TEST_F(AbstractWebViewTest, OriginsOfAddresses) {
  // Scheme and host come out in lower case, user info is dropped, and http and https gain their
  // default port. Ports compare as numbers, so 0080 becomes 80, and 65536 is one past the largest
  // allowed. An empty result means the address has no usable origin.
  const std::pair<const char*, const char*> cases[] = {
      {"file:///a/b.html", "file:"},
      {"FILE:///a", "file:"},
      {"http://Host.example/x?y#z", "http://host.example:80"},
      {"https://host.example", "https://host.example:443"},
      {"http://user:pw@host.example:8080/", "http://host.example:8080"},
      {"http://[::1]:9000/x", "http://[::1]:9000"},
      {"http://host:0080/", "http://host:80"},
      {"http://host:/", "http://host:80"},
      {"x://a/", "x://a"},
      {"x://A:007/p", "x://a:7"},
      // A browser reads a second colon as part of the port: no address.
      {"x://a:b:/", ""},
      {"x://a:1:2/", ""},
      {"http://host:65536/", ""},
      {"http://host:000000000080/", "http://host:80"},
      // A backslash ends the host in the schemes whose slashes it stands for.
      {"https://evil\\@good/", "https://evil:443"},
      {"wss://evil\\x@good/", "wss://evil:443"},
      {"https://user@good\\@x", "https://good:443"},
      {"x://evil\\@good/", "x://good"},
      {"about:blank", ""},
      {"data:text/html,x", ""},
      {"javascript:alert(1)", ""},
      {"http://host:8x/", ""},
      {"http:///path", ""},
      {"/local/path", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AbstractWebView::originOf(c.first), c.second) << c.first;
    // An origin reads back as itself, so an allowed entry can match.
    if (*c.second != '\0') {
      EXPECT_EQ(AbstractWebView::originOf(c.second), c.second) << c.first;
    }
  }
}

TEST_F(AbstractWebViewTest, ThePageGenerationChangesWithEveryPage) {
  const uint64_t first = view->getPageGeneration();
  view->finishPage("file:///a.html");
  const uint64_t second = view->getPageGeneration();
  EXPECT_NE(first, second);
  // The same address again still counts as a new page, so the generation cannot be derived from
  // the URL.
  view->finishPage("file:///a.html");
  EXPECT_NE(second, view->getPageGeneration());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
