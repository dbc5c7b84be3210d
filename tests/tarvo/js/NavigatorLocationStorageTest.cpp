// navigator, location and localStorage inside a Linux application.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PageApplicationFixture.h"
#include "linux/io/LinuxFileSystem.h"
#include "tarvo/Data.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/page/LocalStorageManager.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/Vibrator.h"

namespace tarvo {
namespace testing {
namespace {

using js::LocalStorageManager;
using js::PageHost;

// Keeps each call as one list of durations, so that a single number and a pattern can be compared
// alike: vibrate(200) is kept as {200}.
class RecordingVibrator : public util::Vibrator {
 public:
  bool hasVibrator() override { return true; }
  void vibrate(uint64_t milliseconds) override { calls.push_back({milliseconds}); }
  void vibrate(const uint64_t* durations, uint32_t count) override {
    // Copies the durations, since the pointer belongs to the caller and the tests look at them
    // only after the scripts have ended.
    calls.push_back(std::vector<uint64_t>(durations, durations + count));
  }
  void cancel() override {}
  std::vector<std::vector<uint64_t>> calls;
};

// Runs scripts against the environment objects of a page whose URL the test chooses. openPage()
// may be called several times in a test; what a script left on the old global object is gone after
// it.
class PageEnvironmentTest : public DocumentContextTest {
 protected:
  PageEnvironmentTest() : DocumentContextTest("page-env") {
    // Set in the constructor because SetUp() of the base hands drop to the application before
    // init(). The lambda reads the vibrator member when it is called, not here.
    drop = [this](ServicedApplication& app) { app.vibrator = vibrator; };
  }

  // A new global context for a page at url ("" for the application's own
  // files).
  void openPage(const std::string& url, const std::string& query) {
    // A context still running is ended first: URL, query and base path are set between two
    // contexts, so that the new one starts with all of them.
    if (context->isInitialised()) context->endGlobalContext();
    context->setURL(url);
    context->setURLQuery(query);
    context->setBasePath(url.empty() ? io::FileSystem::APP_STORAGE : io::FileSystem::EXTERNAL_STORAGE,
                         url.empty() ? std::string() : url.substr(0, url.find('?')));
    context->initGlobalContext();
  }

  std::shared_ptr<RecordingVibrator> vibrator = std::make_shared<RecordingVibrator>();
};

// Checks how a page's URL is split. A page of the application's own files answers with a made-up
// host and port 80, while a remote URL without a port answers with an empty one. With a port in
// the URL, host keeps it ("h.example:8080") and hostname does not.
TEST_F(PageEnvironmentTest, LocationPartsOfLocalAndRemotePages) {
  struct Row {
    const char* label;
    const char* url;
    // Handed to the context apart from the URL, so a row whose URL has a query repeats it here.
    const char* query;
    const char* href;
    const char* host;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* protocol;
  };
  const Row rows[] = {
      {"a page of the application's files", "", "", "http://mirethjslocalhost/", "mirethjslocalhost",
       "mirethjslocalhost", "80", "", "", "http:"},
      {"remote with port, directory and query", "http://h.example:8080/game/index.html?level=2", "?level=2",
       "http://h.example:8080/game/index.html?level=2", "h.example:8080", "h.example", "8080", "/game/index.html",
       "?level=2", "http:"},
      {"remote without a port, over https", "https://h.example/game/", "", "https://h.example/game/", "h.example",
       "h.example", "", "/game/", "", "https:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    openPage(row.url, row.query);
    EXPECT_EQ(text("location.href"), row.href);
    EXPECT_EQ(text("String(location)"), row.href);
    EXPECT_EQ(text("location.host"), row.host);
    EXPECT_EQ(text("location.hostname"), row.hostname);
    EXPECT_EQ(text("location.port"), row.port);
    EXPECT_EQ(text("location.pathname"), row.pathname);
    EXPECT_EQ(text("location.search"), row.search);
    EXPECT_EQ(text("location.protocol"), row.protocol);
  }
}

// Assigning host replaces the port as well, by 80 if the value names none, whereas assigning
// hostname without a port leaves the page's 8080 in place. Whatever follows the port is dropped:
// 'h.example:81/x' gives "h.example" and "81".
TEST_F(PageEnvironmentTest, AssignedHostAndPortAnswerUntilTheNextContext) {
  struct Row {
    const char* label;
    const char* script;
    const char* hostname;
    const char* port;
  };
  const Row rows[] = {
      {"host with a port", "location.host = 'h.example:81/x'", "h.example", "81"},
      {"host alone takes port 80", "location.host = 'h.example'", "h.example", "80"},
      {"host ending in a colon", "location.host = 'h.example:'", "h.example:", "80"},
      {"hostname alone: the port is the page's again", "location.hostname = 'h.example'", "h.example", "8080"},
      {"hostname with a port", "location.hostname = 'h.example:90'", "h.example", "90"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row starts again from port 8080, so an answer of 80 can only come from the assignment
    // and not from the page or an earlier row.
    openPage("http://remote.example:8080/game/index.html", "");
    text(row.script);
    EXPECT_EQ(text("location.hostname"), row.hostname);
    EXPECT_EQ(text("location.port"), row.port);
  }
  // The last row assigned h.example:90; a new context for the same URL must answer with the page's
  // own parts again.
  openPage("http://remote.example:8080/game/index.html", "");
  EXPECT_EQ(text("location.hostname"), "remote.example");
  EXPECT_EQ(text("location.port"), "8080");
}

// Compares the navigator's strings with those built from the application's own system information,
// so the test does not depend on the machine. The vibration scripts run first and what reached the
// vibrator is checked together at the end.
TEST_F(PageEnvironmentTest, NavigatorDescribesTheRuntimeAndVibrates) {
  openPage("", "");
  const framework::SPSystemInfo system = application->getSystemInfo();
  const std::string os = system->getOperatingSystemName();
  const std::string version = system->getOperatingSystemVersion();
  const std::string model = system->getDeviceModelName();
  EXPECT_EQ(os, "linux");
  EXPECT_EQ(text("navigator.userAgent"), os + ", " + version + ", " + model);
  EXPECT_EQ(text("navigator.platform"), model);
  EXPECT_EQ(text("navigator.appVersion"), "5.0 (" + model + ";" + os + " " + version + ") ; MirethJS");
  EXPECT_EQ(text("[navigator.vendor, navigator.appName, navigator.browser].join('|')"),
            "Tarvo|Tarvo MirethJS|MirethJS");
  // The && answers with the language itself if both properties agree and with false if not, so one
  // comparison checks both.
  EXPECT_EQ(text("navigator.language === navigator.userLanguage && navigator.language"), system->getLanguage());
  EXPECT_EQ(text("navigator.isMirethJS === true"), "true");
  EXPECT_EQ(text("typeof navigator.onLine"), "boolean");

  EXPECT_EQ(text("String(navigator.vibrate(200))"), "undefined");
  // The fraction of 50.9 is cut off, and -3 and 'x' become 0, so this arrives as {100, 50, 0, 0}.
  // The call without an argument reaches the vibrator not at all.
  EXPECT_EQ(text("navigator.vibrate([100, 50.9, -3, 'x']); navigator.vibrate(); 'done'"), "done");
  EXPECT_EQ(text("try { navigator.vibrate('200'); 'no throw' } catch (e) { e }"),
            "navigator.vibrate call accepts as arguments either a number or an array of numbers");
  // The array has a length but no elements. Its 4000000000 still fits into 32 bits; the pattern
  // passed on is cut to 4096 entries instead of being built at full length.
  EXPECT_EQ(text("var huge = []; huge.length = 4000000000; navigator.vibrate(huge); 'survived'"), "survived");
  // A length beyond 32 bits saturates rather than wrapping round to 1.
  EXPECT_EQ(text("navigator.vibrate({constructor: Array, length: 4294967297, 0: 7}); 'cut'"), "cut");
  // Another receiver: nothing vibrates and the argument is not read.
  EXPECT_EQ(
      text("var read = false; var pattern = {get constructor() { read = true; return Array; }};"
           " [String(navigator.vibrate.call({}, 100)), String(navigator.vibrate.call({}, pattern)), read].join()"),
      "undefined,undefined,false");
  // Only the number, the short pattern and the two oversized ones arrive. The exact count shows
  // that the call without an argument, the string and the calls on another receiver did not reach
  // the vibrator.
  ASSERT_EQ(vibrator->calls.size(), 4u);
  EXPECT_EQ(vibrator->calls[0], std::vector<uint64_t>({200}));
  EXPECT_EQ(vibrator->calls[1], std::vector<uint64_t>({100, 50, 0, 0}));
  EXPECT_EQ(vibrator->calls[2].size(), 4096u);
  // An assertion, because the next check reads the first element. 4294967297 is 2^32 + 1, so a
  // wrapped length would give one entry here instead of 4096.
  ASSERT_EQ(vibrator->calls[3].size(), 4096u);
  EXPECT_EQ(vibrator->calls[3][0], 7u);
}

// Covers the items as getItem() and as properties see them. The scripts build on each other: the
// items left by one are counted or listed by a later one.
TEST_F(PageEnvironmentTest, LocalStorageItemsAndProperties) {
  openPage("", "");
  // The store is reached through getInstance() and not made by the page, so items from before this
  // test may still be in it. The flush leaves no save of them pending.
  LocalStorageManager::getInstance()->clear();
  LocalStorageManager::getInstance()->flush();
  EXPECT_EQ(text("localStorage.setItem('n', 5); typeof localStorage.getItem('n') + localStorage.getItem('n')"),
            "string5");
  EXPECT_EQ(text("localStorage.score = 12; localStorage.score === '12' && localStorage.getItem('score')"), "12");
  // A missing item is undefined when read as a property but null from getItem().
  EXPECT_EQ(text("String(localStorage.never) + ' ' + String(localStorage.getItem('never'))"), "undefined null");
  // Keys are listed in sorted order, not in the order they were set: 'b' is set first, yet key(0)
  // is 'a'. An index of -1 counts as 0, 1.9 as 1, one past the end gives an empty string, and no
  // index at all gives undefined.
  EXPECT_EQ(text("localStorage.clear(); localStorage.setItem('b', 1); localStorage.setItem('a', 2);"
                 "[localStorage.key(0), localStorage.key(-1), JSON.stringify(localStorage.key(5)),"
                 " localStorage.key(1.9), String(localStorage.key())].join(',')"),
            "a,a,\"\",b,undefined");
  EXPECT_EQ(text("localStorage.setItem('e', ''); JSON.stringify(localStorage.getItem('e'))"), "\"\"");
  // Deleting the property leaves the item in the store, and items are not listed among the
  // object's keys. It takes removeItem(), as in the next script, to remove one.
  EXPECT_EQ(text("delete localStorage.e; localStorage.getItem('e') === '' && "
                 "Object.keys(localStorage).indexOf('e') < 0"),
            "true");
  // setItem() with a key but no value stores nothing, so the item reads as null afterwards.
  EXPECT_EQ(text("localStorage.removeItem('e'); localStorage.setItem('only one'); localStorage.getItem('e') === null"
                 " && localStorage.getItem('only one') === null"),
            "true");
  // Assigning to length or to the name of a function makes no item. The two counted are 'a' and
  // 'b' from above; join() prints the two nulls as empty, hence the trailing commas.
  EXPECT_EQ(text("var before = localStorage.length; localStorage.length = 9; localStorage.key = 3;"
                 "[before, localStorage.length, localStorage.getItem('key'), localStorage.getItem('length')].join()"),
            "2,2,,");
}

// The functions of localStorage and location called on other objects as
// `this` neither read nor change the store and convert no argument; called
// without arguments on their own object they answer as the table says.
TEST_F(PageEnvironmentTest, StorageAndLocationFunctionsCheckTheirThis) {
  openPage("", "");
  LocalStorageManager::getInstance()->clear();
  // The spy sets touched as soon as anything converts it to a string or a number, which reveals a
  // call that reads its arguments before it checks `this`. refusals() leaves the owner out of the
  // foreigners and collects distinct answers, so a single word in the result means that all the
  // others were answered alike.
  text(
      "localStorage.setItem('kept', 'yes'); var touched = false;"
      "var spy = { toString: function () { touched = true; return 'kept'; },"
      "            valueOf: function () { touched = true; return 0; } };"
      "var foreigners = [{}, document.createElement('div'), localStorage, location, navigator, undefined, 3];"
      "function outcome(call) {"
      "  try { var value = call(); return value === null ? 'null' : String(value); }"
      "  catch (e) { return 'throws ' + e; } }"
      // The answers, each once, of the owner's function on the other objects.
      "function refusals(owner, name) {"
      "  var member = owner[name], answers = [];"
      "  foreigners.filter(function (other) { return other !== owner; }).forEach(function (other) {"
      "    var answer = outcome(function () { return member.call(other, spy, spy); });"
      "    if (answers.indexOf(answer) < 0) answers.push(answer);"
      "  });"
      "  return answers.join(); }");
  struct Row {
    const char* owner;
    const char* function;
    const char* alone;    // the answer of a call without arguments on the owner
    const char* foreign;  // the answer of a call on any other `this`
  };
  const Row rows[] = {
      {"localStorage", "setItem", "undefined", "undefined"},
      {"localStorage", "getItem", "null", "null"},
      {"localStorage", "removeItem", "undefined", "undefined"},
      {"localStorage", "key", "undefined", "undefined"},
      {"localStorage", "clear", "undefined", "undefined"},
      {"location", "toString", "http://mirethjslocalhost/", "undefined"},
  };
  // The refused calls have to come before the calls on the owners: they need the item 'kept' in
  // the store to show that none of them changed it, and the clear row of the next loop empties it.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.owner) + "." + row.function);
    EXPECT_EQ(text(std::string("refusals(") + row.owner + ", '" + row.function + "')"), row.foreign);
    EXPECT_EQ(text("touched"), "false") << "arguments of a refused call are not converted";
    EXPECT_EQ(text("localStorage.length + ' ' + localStorage.getItem('kept')"), "1 yes")
        << "a refused call leaves the store as it was";
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.owner) + "." + row.function);
    EXPECT_EQ(text(std::string("outcome(function () { return ") + row.owner + "." + row.function + "(); })"),
              row.alone);
  }
  EXPECT_EQ(text("localStorage.length"), "0") << "the owner's own clear() empties the store";
}

// A hundred changes in one script leave a save pending instead of a finished write; flush() then
// writes without waiting for the main loop, which this test does not turn.
TEST_F(PageEnvironmentTest, ChangesOfOneTurnAreWrittenOnceAndFlushWritesAtOnce) {
  openPage("", "");
  text("localStorage.clear(); for (var i = 0; i < 100; ++i) localStorage.setItem('k' + i, i);");
  LocalStorageManager* store = LocalStorageManager::getInstance();
  EXPECT_TRUE(store->isSavePending());
  store->flush();
  EXPECT_FALSE(store->isSavePending());
  // Reads the file itself rather than asking the store, whose memory would hold the items even if
  // nothing had been written. The file is enciphered, so it is deciphered before decode() can read
  // its list.
  const SPData plain = util::Cipher::decipher(
      application->getFileSystem()->loadFile(io::FileSystem::INTERNAL_STORAGE, LocalStorageManager::FILE_NAME),
      LocalStorageManager::getPassword());
  EXPECT_EQ(LocalStorageManager::decode(plain->toString()).size(), 100u);
  // Ordinary items are written as plain key and string elements.
  const std::map<std::string, std::string> ordinary = {{"a", "x"}, {"b", ""}};
  // The map is sorted, which fixes the order of the elements, and an empty value still gets its
  // own string element with an empty CDATA section.
  EXPECT_EQ(LocalStorageManager::encode(ordinary),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist version=\"1.0\"><dict><key>a</key><string>"
            "<![CDATA[x]]></string><key>b</key><string><![CDATA[]]></string></dict></plist>");
}

// A save that cannot be kept reaches the page: a store that cannot be
// written refuses the page's first change, and one whose write fails later
// (the disk filled) refuses the next change, which is undone; nothing the
// page set is dropped from memory, and a save that works again keeps it all.
TEST_F(PageEnvironmentTest, SavesThatFailReachThePageAsQuotaErrors) {
  // The cast is unchecked and holds only while the application's file system is a LinuxFileSystem;
  // setStoragePath() is called through that type.
  const auto files = std::static_pointer_cast<io::LinuxFileSystem>(application->getFileSystem());
  const std::string internal = files->getStoragePath(io::FileSystem::INTERNAL_STORAGE);
  // A folder beneath a plain file cannot be made, whoever the user is.
  const std::string blocked = root + "/a-file/internal";
  // The stream is a temporary and closes at the end of this statement, so the plain file is in
  // place before the storage path beneath it is used.
  std::ofstream(root + "/a-file") << "not a folder";
  files->setStoragePath(io::FileSystem::INTERNAL_STORAGE, blocked);
  openPage("", "");
  // Answers 'kept', or the name, code and type of the error. The same script is run in all three
  // stages, so only the state of the storage path makes its answer differ.
  const std::string attempt =
      "var outcome; try { localStorage.setItem('k', 'v'); outcome = 'kept'; } "
      "catch (e) { outcome = e.name + ' ' + e.code + ' ' + (e instanceof Error); } outcome";
  EXPECT_EQ(text(attempt), "QuotaExceededError 22 true");
  // The refused change was undone: the item is missing and is not counted.
  EXPECT_EQ(text("String(localStorage.getItem('k')) + ' ' + localStorage.length"), "null 0");
  // Removing, clearing and assigning a property report the failure just as setItem() does, even
  // though there is no item 'k' to remove.
  for (const char* call : {"localStorage.removeItem('k')", "localStorage.clear()", "localStorage.other = 1"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(text(std::string("try { ") + call + "; 'no error' } catch (e) { e.name }"), "QuotaExceededError");
  }

  // Writable at first; the write at the end of the turn fails.
  files->setStoragePath(io::FileSystem::INTERNAL_STORAGE, internal);
  openPage("", "");
  text("localStorage.clear(); localStorage.setItem('first', '1');");
  // Swapped after the script has changed the store and before flush(), so 'first' is already in
  // memory when its write fails.
  files->setStoragePath(io::FileSystem::INTERNAL_STORAGE, blocked);
  LocalStorageManager* store = LocalStorageManager::getInstance();
  store->flush();
  // The failed write keeps the item marked as unsaved, and the error stays readable until a later
  // save works.
  EXPECT_TRUE(store->hasUnsavedChanges());
  EXPECT_FALSE(store->getSaveError().empty());
  EXPECT_EQ(text(attempt), "QuotaExceededError 22 true");
  // Only the change that met the error is undone; 'first', accepted earlier but not yet on disk,
  // is still there.
  EXPECT_EQ(text("localStorage.getItem('first') + ' ' + localStorage.getItem('k')"), "1 null");
  // The disk has room again: the next change is kept with the earlier ones.
  files->setStoragePath(io::FileSystem::INTERNAL_STORAGE, internal);
  // No flush() follows, yet nothing is unsaved afterwards: after a failure the change itself tries
  // the save again, and that writes 'first' along with 'k'.
  EXPECT_EQ(text(attempt), "kept");
  EXPECT_FALSE(store->hasUnsavedChanges());
  const SPData plain = util::Cipher::decipher(
      files->loadFile(io::FileSystem::INTERNAL_STORAGE, LocalStorageManager::FILE_NAME),
      LocalStorageManager::getPassword());
  EXPECT_EQ(LocalStorageManager::decode(plain->toString()),
            (std::map<std::string, std::string>{{"first", "1"}, {"k", "v"}}));
}

// Each origin has a store of its own; the game's own pages keep "ls.cdf".
TEST_F(PageEnvironmentTest, EachOriginHasItsOwnStore) {
  struct Row {
    const char* url;
    const char* origin;
    const char* file;
  };
  // An origin is scheme, host in lower case and port, with 80 or 443 filled in if the URL names
  // none; path and query do not count. In the file name "://" and the colon before the port become
  // "_", and other special characters are percent-encoded, so "[::1]" turns into "%5B%3A%3A1%5D".
  // A local path has an empty origin and shares the game's file.
  const Row rows[] = {
      {"", "", "ls.cdf"},
      {"/some/local/page.html", "", "ls.cdf"},
      {"http://Example.ORG/game/index.html?x=1", "http://example.org:80", "ls-http_example.org_80.cdf"},
      {"https://example.org/other/", "https://example.org:443", "ls-https_example.org_443.cdf"},
      {"http://example.org:8080/", "http://example.org:8080", "ls-http_example.org_8080.cdf"},
      {"http://[::1]:81/a", "http://[::1]:81", "ls-http_%5B%3A%3A1%5D_81.cdf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(LocalStorageManager::originOf(row.url), row.origin);
    EXPECT_EQ(LocalStorageManager::fileNameFor(row.origin), row.file);
  }
  // This origin has 314 characters, more than the 255 bytes Linux file systems commonly allow for
  // a name, so it cannot be spelled out like those in the table.
  const std::string longOrigin = "http://" + std::string(300, 'a') + ".org:80";
  EXPECT_LE(LocalStorageManager::fileNameFor(longOrigin).size(), 30u);

  LocalStorageManager* store = LocalStorageManager::getInstance();
  openPage("", "");
  store->setOrigin("");
  text("localStorage.clear(); localStorage.setItem('token', 'local game');");
  // The origin is switched on the store while the page's context stays the same, so the same
  // localStorage object answers from another store from here on.
  store->setOrigin("http://127.0.0.1:8080");
  EXPECT_EQ(text("String(localStorage.getItem('token'))"), "null");
  text("localStorage.setItem('token', 'remote page');");
  store->setOrigin("");
  EXPECT_EQ(text("localStorage.getItem('token')"), "local game");
  store->setOrigin("http://127.0.0.1:8080");
  EXPECT_EQ(text("localStorage.getItem('token')"), "remote page");
  // Goes back to the game's own store, because the instance may be used again by tests that run
  // later in this process.
  store->setOrigin("");
}

// A writer killed at any moment leaves a store that loads whole: one of the
// generations it wrote, never a mixture.
TEST_F(PageEnvironmentTest, AKillDuringAWriteLoopNeverLeavesATornStore) {
  const io::SPFileSystem files = application->getFileSystem();
  // The waits grow from 50 ms to 235 ms in steps of 37 ms, so the kills fall on different moments
  // of the child's loop.
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child works on its own copy of the store's memory but writes the same file as its parent
    // would. Its loop has no end, so it does not return into the test framework; only the kill
    // stops it.
    if (child == 0) {
      LocalStorageManager* store = LocalStorageManager::getInstance();
      for (uint64_t generation = 1;; ++generation) {
        const std::string mark = std::to_string(generation);
        store->setItem("generation", mark);
        // Ties the blob to its generation by length and ending: generation 1234 has 200234 times
        // 'x' followed by "1234". Both items are set before flush(), so a file holding two
        // generations can be told from a whole one.
        store->setItem("blob", std::string(200000 + generation % 1000, 'x') + mark);
        store->flush();
      }
    }
    usleep(50000 + attempt * 37000);
    // SIGKILL cannot be caught, so the child gets no chance to finish a write it has begun.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is gone, so that nothing writes to the file while it is read below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child may be killed before its first file exists. In later attempts the file may also be
    // one that an earlier child left, which has to be whole just the same.
    if (!files->exists(io::FileSystem::INTERNAL_STORAGE, LocalStorageManager::FILE_NAME)) continue;
    const SPData plain = util::Cipher::decipher(
        files->loadFile(io::FileSystem::INTERNAL_STORAGE, LocalStorageManager::FILE_NAME),
        LocalStorageManager::getPassword());
    const std::map<std::string, std::string> items = LocalStorageManager::decode(plain->toString());
    // Asserted first because at() throws for a missing key, and the blob can only be judged once
    // its generation is known.
    ASSERT_EQ(items.count("generation"), 1u);
    const std::string mark = items.at("generation");
    const uint64_t generation = std::stoull(mark);
    EXPECT_EQ(items.at("blob"), std::string(200000 + generation % 1000, 'x') + mark);
  }
  // Within this process the store still reads as a store.
  LocalStorageManager::getInstance()->loadData();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
