// The portable request: its stored state, listener delivery, the error rule,
// the status names and the in-flight registry, over a request whose platform
// half is a test double that reports what the test sets; and the refusal of
// XMLHttpRequest::New when no platform layer is linked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/net/AbstractXMLHttpRequest.h"
#include "tarvo/net/WebUtils.h"
#include "tarvo/net/XMLHttpRequest.h"

namespace tarvo {
namespace net {
namespace {

class StubRequest : public AbstractXMLHttpRequest {
 public:
  void abort() override {}
  std::string getResponseText(StringEncoding*, bool) override { return std::string(); }
  SPData getResponseData(bool) override { return SPData(); }
  std::string getResponseHeader(const std::string&) const override { return std::string(); }
  std::string getAllResponseHeaders() const override { return std::string(); }
  int32_t getStatus() const override { return status; }

  int32_t status = 0;
};

// Records each event as a word; onLoadEnd may run an action.
class Recorder : public XMLHttpRequestListener {
 public:
  explicit Recorder(std::string name, std::vector<std::string>* journal) : name(std::move(name)), journal(journal) {}

  void onLoadStart(const SPXMLHttpRequest&) override { record("loadstart"); }
  void onProgress(const SPXMLHttpRequest&) override { record("progress"); }
  void onAbort(const SPXMLHttpRequest&) override { record("abort"); }
  void onError(const SPXMLHttpRequest&, const SPError& error) override { record("error:" + error->getMessage()); }
  void onLoad(const SPXMLHttpRequest&) override { record("load"); }
  void onTimeout(const SPXMLHttpRequest&, const SPError& error) override { record("timeout:" + error->getMessage()); }
  void onLoadEnd(const SPXMLHttpRequest& request) override {
    record("loadend");
    if (onEnd) onEnd(request);
  }
  void onReadyStateChange(const SPXMLHttpRequest& request) override {
    record("rsc:" + std::to_string(request->getReadyState()));
  }

  std::function<void(const SPXMLHttpRequest&)> onEnd;

 private:
  void record(const std::string& event) { journal->push_back(name + " " + event); }

  const std::string name;
  std::vector<std::string>* journal;
};

TEST(AbstractXMLHttpRequest, NeverOpenedRequestHasItsDefaults) {
  auto request = std::make_shared<StubRequest>();
  EXPECT_EQ(request->getReadyState(), 0);
  EXPECT_EQ(request->getCachePolicy(), 0);
  EXPECT_EQ(request->getBufferSize(), 20480);
  EXPECT_EQ(request->getTimeout(), 0);
  EXPECT_TRUE(request->isAsync());
  EXPECT_EQ(request->getStatusText(), "");
  EXPECT_EQ(request->getError(), nullptr);
}

TEST(AbstractXMLHttpRequest, HeadersAreReplacedByNameAndKeptInNameOrder) {
  auto request = std::make_shared<StubRequest>();
  request->setRequestHeader("X", "1");
  request->setRequestHeader("B", "b");
  request->setRequestHeader("X", "2");
  const std::map<std::string, std::string> expected{{"B", "b"}, {"X", "2"}};
  EXPECT_EQ(request->getRequestHeaders(), expected);
}

TEST(AbstractXMLHttpRequest, ListenersAreKeptOnceAndToldInOrderOfTheListAtTheStart) {
  auto request = std::make_shared<StubRequest>();
  std::vector<std::string> journal;
  auto first = std::make_shared<Recorder>("first", &journal);
  auto second = std::make_shared<Recorder>("second", &journal);
  auto third = std::make_shared<Recorder>("third", &journal);
  request->addXMLHttpRequestListener(first);
  request->addXMLHttpRequestListener(second);
  request->addXMLHttpRequestListener(first);
  request->removeXMLHttpRequestListener(third);  // not listed: no change
  // The first removes the second and adds the third during the delivery:
  // the second is still told this time, the third only next time.
  first->onEnd = [&](const SPXMLHttpRequest& self) {
    self->removeXMLHttpRequestListener(second);
    self->addXMLHttpRequestListener(third);
  };
  request->notifyLoadEnd();
  EXPECT_EQ(journal, (std::vector<std::string>{"first loadend", "second loadend"}));
  journal.clear();
  first->onEnd = nullptr;
  request->notifyLoad();
  EXPECT_EQ(journal, (std::vector<std::string>{"first load", "third load"}));
  request->removeAllXMLHttpRequestListeners();
  journal.clear();
  request->notifyLoad();
  EXPECT_TRUE(journal.empty());
}

TEST(AbstractXMLHttpRequest, ErrorRuleAndStatusText) {
  struct Row {
    const char* label;
    int32_t status;
    const char* statusText;
    int32_t errorCode;  // -1: no error
    const char* errorMessage;
  };
  const Row rows[] = {
      {"no response yet", 0, "", 0, "The server responded with status 0 (STATUS_CODE 0)"},
      {"success", 200, "OK", -1, ""},
      {"created is no success for these callers", 201, "CREATED", 201, "The server responded with status 201 (CREATED)"},
      {"not found", 404, "NOT_FOUND", 404, "The server responded with status 404 (NOT_FOUND)"},
      {"a code without a name", 418, "STATUS_CODE 418", 418, "The server responded with status 418 (STATUS_CODE 418)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto request = std::make_shared<StubRequest>();
    request->status = row.status;
    EXPECT_EQ(request->getStatusText(), row.statusText);
    const SPError error = request->getResponseError();
    if (row.errorCode < 0) {
      EXPECT_EQ(error, nullptr);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->getCode(), row.errorCode);
      EXPECT_EQ(error->getMessage(), row.errorMessage);
    }
  }
}

TEST(AbstractXMLHttpRequest, StoredErrorWinsUntilTheNextOpen) {
  auto request = std::make_shared<StubRequest>();
  request->status = 200;
  const SPError failure = Error::New("Timeout (2.50 seconds)");
  request->notifyTimeout(failure);
  EXPECT_EQ(request->getError(), failure);
  EXPECT_EQ(request->getResponseError(), failure);
  request->addLoadedBytes(10);
  request->open("GET", "http://h/", true, "", "");
  EXPECT_EQ(request->getError(), nullptr);
  EXPECT_EQ(request->getResponseError(), nullptr);
  EXPECT_EQ(request->getLoadedBytes(), 0);
}

TEST(AbstractXMLHttpRequest, StatusNames) {
  struct Row {
    int32_t code;
    const char* name;
  };
  const Row rows[] = {{100, "CONTINUE"},          {203, "NONAUTHORITATIVE"},
                      {305, "USEPROXY"},          {306, "STATUS_CODE 306"},
                      {307, "TEMPORARY_REDIRECT"}, {413, "REQUESTENTITYTOOLARGE"},
                      {416, "REQUESTED_RANGE_NOT_SATISFIABLE"}, {505, "VERSION_NOT_SUPPORTED"},
                      {-1, "STATUS_CODE -1"}};
  for (const Row& row : rows) EXPECT_EQ(statusCodeToString(row.code), row.name) << row.code;
}

TEST(AbstractXMLHttpRequest, AsynchronousRequestIsHeldFromSendUntilLoadEnd) {
  std::weak_ptr<StubRequest> watch;
  {
    auto request = std::make_shared<StubRequest>();
    watch = request;
    request->open("GET", "http://h/", true, "", "");
    request->send(SPData());
    EXPECT_TRUE(AbstractXMLHttpRequest::isInFlight(request.get()));
  }
  ASSERT_FALSE(watch.expired());
  std::vector<std::string> journal;
  watch.lock()->addXMLHttpRequestListener(std::make_shared<Recorder>("r", &journal));
  watch.lock()->notifyLoadEnd();
  EXPECT_EQ(journal, std::vector<std::string>{"r loadend"});
  EXPECT_TRUE(watch.expired());
}

TEST(AbstractXMLHttpRequest, SendingAgainFromLoadEndKeepsTheNewTransferHeld) {
  std::weak_ptr<StubRequest> watch;
  std::vector<std::string> journal;
  auto recorder = std::make_shared<Recorder>("r", &journal);
  int ends = 0;
  recorder->onEnd = [&](const SPXMLHttpRequest& self) {
    if (++ends == 1) self->send(SPData());
  };
  {
    auto request = std::make_shared<StubRequest>();
    watch = request;
    request->addXMLHttpRequestListener(recorder);
    request->open("GET", "http://h/", true, "", "");
    request->send(SPData());
  }
  watch.lock()->notifyLoadEnd();
  ASSERT_FALSE(watch.expired()) << "the second transfer lost its hold";
  watch.lock()->notifyLoadEnd();
  EXPECT_TRUE(watch.expired());
}

// This program links no platform layer: a new request is refused with an
// error that says why, instead of calling into a library that is not there.
TEST(XMLHttpRequest, NewWithoutAPlatformLayerRaisesAClearError) {
  try {
    XMLHttpRequest::New();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "No platform layer has registered an HTTP request class "
                                        "('tarvo::net::PlatformXMLHttpRequest'): requests cannot be made"));
  }
  // A platform whose transfers are a module that cannot be loaded: the
  // error says which module and why.
  Class::addModule(XMLHttpRequest::PLATFORM_CLASS_NAME, "/nonexistent/libtransfers.so");
  try {
    XMLHttpRequest::New();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("The platform's HTTP request class could not be loaded"), std::string::npos) << message;
    EXPECT_NE(message.find("/nonexistent/libtransfers.so"), std::string::npos) << message;
  }
}

// Nor can an address be opened or text shared; an opener handed over gets
// the address, and shared text as a mail body with every other byte escaped.
TEST(WebUtils, OpeningGoesThroughTheOpenerThePlatformHandsOver) {
  EXPECT_THROW(util::WebUtils::openURL("https://example.com/"), IllegalStateException);
  EXPECT_THROW(util::WebUtils::share("score"), IllegalStateException);
  static std::vector<std::string> opened;
  util::WebUtils::setOpener([](const std::string& url) { opened.push_back(url); });
  util::WebUtils::openURL("https://example.com/");
  util::WebUtils::share("A b&c\xc3\xa9~");
  util::WebUtils::setOpener(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/", "mailto:?body=A%20b%26c%C3%A9~"}));
}

}  // namespace
}  // namespace net
}  // namespace tarvo
