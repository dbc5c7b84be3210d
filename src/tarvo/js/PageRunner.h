// Runs a located page (PageSource) on its document context.
//
// The runner gives the page its location, runs the prelude (the script
// every page gets before its own: DOMParser, selectors, document helpers),
// then what the source names: an HTML page is read, cleaned (PageMarkup)
// and built into the document, its markup scripts running as they are
// appended; a script file runs; a folder's scripts run one after another
// in their order, and one that cannot be read is reported with its name
// while the later ones still run. Once the page's scripts ran, the load
// events follow (fireLoadEvents). The runner reports; it throws nothing.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "tarvo/js/page/PageSourceLocator.h"

namespace tarvo {
namespace js {

class PageHost;

class PageRunner {
 public:
  // A script that could not run: its name as the source gives it, and why.
  struct Failure {
    std::string resource;
    std::string error;
  };
  struct Outcome {
    // Whether the page ran: its page was read, or at least one script.
    bool ran = false;
    // Why the page did not run, or the last script that failed.
    std::string error;
    // Each script that could not run, in order.
    std::vector<Failure> failures;
  };

  explicit PageRunner(PageHost& context) : context(context) {}

  // Runs the prelude; an exception is reported like any script's.
  void runPrelude();
  // The page's URL, its query and the folder its paths resolve against.
  void enter(const PageSource& source);
  // Runs what source names (nothing when its problem is set).
  Outcome run(const PageSource& source);
  // Reads, cleans and builds one HTML page; false, with the reason
  // ("Cannot open the html file '<page>': ..." or "Native exception
  // evaluating '<page>' html file: ..."), when that fails.
  bool runPage(const std::string& page, std::string& error);
  // Reads and runs one script; false, with the reason ("Native Exception
  // evaluating javascript: ..."), when it cannot be read. An exception of
  // the script itself is the page's: reported by the context, and the
  // script counts as run.
  bool runScript(const std::string& name, std::string& error);
  // The load events, every failure logged: fireLoadEvents on the context.
  void finish();

  // Once the page's scripts have run: the document becomes "interactive",
  // the deferred scripts run, then the document becomes "complete" (a
  // "readystatechange" each), the body's onload attribute runs, then the
  // document and the window dispatch "DOMContentReady", "DOMContentLoaded"
  // and "load", in that order. Stops when a handler ends the page.
  static void fireLoadEvents(PageHost& context);

 private:
  PageHost& context;
};

}  // namespace js
}  // namespace tarvo
