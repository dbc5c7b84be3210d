// A Linux application for page tests, started from a framework configuration
// written by the test: its storages live under a temporary root, its
// decision maker decides nothing, and by default its one module holds the
// JavaScript service ("jsService"), found after start-up and listened to.
// Tests that make the document context themselves start it without
// services (DocumentContextTest).
//
// A test class passes what differs to the constructor (the root's name and
// the services) and sets the rest (screen size, log level, launch, the
// application's drop hook) in its own constructor or before calling SetUp.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "linux/framework/ServicedApplication.h"
#include "tarvo/Exception.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace testing {

// Counts the pages the service loaded and keeps the errors of those it
// could not.
class PageLoadRecorder : public js::JavaScriptServiceListener {
 public:
  void onLoadFinished(const js::SPJavaScriptService&) override { ++finished; }
  void onLoadFailed(const js::SPJavaScriptService&, const SPError& error) override { failures.push_back(error); }
  int finished = 0;
  std::vector<SPError> failures;
};

// The script's value in page's global context, evaluated through the engine
// without making the page current (as a callback of the engine reaches a
// page); an exception's text otherwise.
std::string evaluateWithoutMakingCurrent(js::PageHost* page, const std::string& script);

class PageApplicationTest : public ::testing::Test {
 protected:
  // The root is /tmp/mirethjs-<name>-XXXXXX; services are the entries of
  // the module's Services dictionary in property-list text, none when
  // empty; without them, the JavaScript service alone.
  PageApplicationTest(const std::string& name, const std::string& services);
  explicit PageApplicationTest(const std::string& name);

  // The entry of the JavaScript service: data holds the entries of its
  // ServiceContext data (none when empty), more further keys of the entry.
  static std::string javaScriptService(const std::string& data = std::string(),
                                       const std::string& more = std::string());
  // The data entry that gives the service the key of the page's ciphered
  // files.
  static std::string decipherEntry(const std::string& key) { return "<key>decipher</key><string>" + key + "</string>"; }
  // The whole configuration, ready to cipher.
  static std::string configuration(const std::string& services, int logMinimumLevel);

  void SetUp() override;
  void TearDown() override;

  // Writes a file of the bundle storage, making its folders.
  void bundleFile(const std::string& name, const std::string& content);
  // The script's value as the service gives it.
  std::string result(const std::string& script) { return service->evaluateJavaScriptAndGetResult(script); }
  // Runs the main loop until done says so (or a generous number of turns).
  void turnUntil(const std::function<bool()>& done);
  // The bytes of a file; empty when it cannot be read.
  static std::string fileText(const std::string& path);

  // Set before SetUp.
  int32_t screenWidth = 320;
  int32_t screenHeight = 240;
  int logMinimumLevel = 3;
  // Tells the application that it finished launching once it is set up.
  bool launch = false;
  // Given to the application, which calls it once it made its services.
  std::function<void(ServicedApplication&)> drop;
  // Makes the application on the root; a test that needs its own kind of
  // application overrides it.
  virtual std::shared_ptr<ServicedApplication> makeApplication(const std::string& root) {
    return std::make_shared<ServicedApplication>(root);
  }

  std::string root;
  // The bundle storage's folder.
  std::string bundle;
  std::shared_ptr<ServicedApplication> application;
  // Null without services.
  std::shared_ptr<com::merovand::service::js::JavaScriptServiceJSCore> service;
  std::shared_ptr<PageLoadRecorder> listener = std::make_shared<PageLoadRecorder>();

 private:
  const std::string name;
  const std::string services;
  int savedLevel = 0;
};

// The application without services, and the document context, which the
// test drives itself: it opens its own global contexts.
class DocumentContextTest : public PageApplicationTest {
 protected:
  explicit DocumentContextTest(const std::string& name) : PageApplicationTest(name, std::string()) {}

  void SetUp() override;
  void TearDown() override;

  // Ends the global context and destroys the document context, before the
  // application ends.
  void endDocumentContext();
  // The script's value as text; an exception fails the test.
  std::string text(const std::string& script);

  js::PageHost* context = nullptr;
};

}  // namespace testing
}  // namespace tarvo
