/*
 * Turns a located source into evaluated content and then into load events, handing failures back
 * in an Outcome or to the log. Nothing is kept between calls but the context reference, so the
 * caller sets the order: enter comes first, because the loader and resolveURL work from the
 * location it sets, then runPrelude, run and finish. Inside run, an HTML page goes through runPage
 * as one unit, while scripts go one by one through runScript.
 */
#include "tarvo/js/PageRunner.h"

#include <exception>

#include "tarvo/Log.h"
#include "tarvo/StringEncoding.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSDocument.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/PageMarkup.h"

extern const unsigned char pagePreludeScript[];
extern const unsigned int pagePreludeScript_size;

namespace tarvo {
namespace js {

void PageRunner::runPrelude() {
  // The length is passed along, so the array needs no terminating zero.
  const std::string prelude(reinterpret_cast<const char*>(pagePreludeScript), pagePreludeScript_size);
  context.evaluateJavaScriptWithoutResult(prelude, std::string(), std::string());
}

void PageRunner::enter(const PageSource& source) {
  context.setURL(source.url);
  context.setURLQuery(source.query);
  context.setBasePath(source.storageType, source.basePath);
}

PageRunner::Outcome PageRunner::run(const PageSource& source) {
  Outcome outcome;
  // A source with a problem ends here before anything is read: ran stays false and failures stays
  // empty, even for a script file. The HTML and script texts match those of runPage and runScript.
  if (!source.problem.empty()) {
    switch (source.kind) {
      case PageSource::HTML_PAGE:
        outcome.error = "Cannot open the html file '" + source.page + "': " + source.problem;
        break;
      case PageSource::SCRIPT_FILE:
        outcome.error = "Native Exception evaluating javascript: " + source.problem;
        break;
      default:
        outcome.error = source.problem;
        break;
    }
    return outcome;
  }
  if (source.kind == PageSource::HTML_PAGE) {
    outcome.ran = runPage(source.page, outcome.error);
    return outcome;
  }
  // A failure does not end the loop, so error may be set although ran is true: with scripts a, b
  // and c where only b fails, ran is true, error is b's and failures has one entry. An empty list
  // leaves ran false without an error.
  for (const std::string& script : source.scripts) {
    std::string error;
    if (runScript(script, error)) {
      outcome.ran = true;
    } else {
      outcome.error = error;
      outcome.failures.push_back(Failure{script, error});
    }
  }
  return outcome;
}

bool PageRunner::runPage(const std::string& page, std::string& error) {
  StringEncoding encoding = UTF8_STRING_ENCODING;
  std::string text;
  try {
    text = context.getResourceLoader().loadString(page, true, &encoding);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Cannot open the html file '%s': %s", page.c_str(), e.what());
    error = "Cannot open the html file '" + page + "': " + e.what();
    return false;
  }
  const std::string xhtml = PageMarkup::toXHTML(text);
  VREK_LOG_DEBUG_TAG("JS", "Evaluate html file %s (%s)", page.c_str(), stringEncodingToString(encoding).c_str());
  try {
    context.evaluateXHTMLDocument(xhtml);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Native exception evaluating '%s' html file: %s", page.c_str(), e.what());
    error = "Native exception evaluating '" + page + "' html file: " + e.what();
    return false;
  }
  return true;
}

bool PageRunner::runScript(const std::string& name, std::string& error) {
  const std::string prefix = "Native Exception evaluating javascript: ";
  StringEncoding encoding = UTF8_STRING_ENCODING;
  std::string text;
  try {
    text = context.getResourceLoader().loadString(name, true, &encoding);
  } catch (const std::exception& e) {
    error = prefix + e.what();
    return false;
  } catch (...) {
    error = prefix + "Unknown";
    return false;
  }
  VREK_LOG_DEBUG_TAG("JS", "Evaluate JavaScript from file %s (%s)", name.c_str(),
                     stringEncodingToString(encoding).c_str());
  try {
    // Reports name the file by its absolute path, which a terminal or an
    // editor can open.
    const std::string absolute = context.getLocation().resolveURL(name);
    // When the name resolves to nothing, reports fall back to the name as given.
    context.evaluateJavaScript(text, std::string(), absolute.empty() ? name : absolute);
    return true;
  } catch (const std::exception& e) {
    error = prefix + e.what();
  } catch (...) {
    error = prefix + "Unknown";
  }
  return false;
}

void PageRunner::finish() {
  // One try covers the whole sequence, so a native exception in an early step skips the later
  // ones.
  try {
    fireLoadEvents(context);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception performing onload callback: %s", e.what());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception performing onload callback: Unknown");
  }
}

void PageRunner::fireLoadEvents(PageHost& context) {
  if (context.getGlobalContext() == nullptr) return;
  // Each step looks the nodes up again: a handler may replace the page.
  core::JSDocument::setReadyState(context.getDocumentNode(), 1);
  context.runDeferredScripts();
  // A deferred script may have ended the global context, and the steps below need one.
  if (context.getGlobalContext() == nullptr) return;
  core::JSDocument::setReadyState(context.getDocumentNode(), 2);
  if (SPWebKitNode body = context.getBodyNode()) {
    const std::string onload = body->getAttribute("onload");
    if (!onload.empty()) context.evaluateJavaScript(onload, std::string(), std::string());
  }
  // Both nodes are fetched anew for every type, and one that is gone is skipped.
  for (const char* type : {"DOMContentReady", "DOMContentLoaded", "load"}) {
    if (SPWebKitNode document = context.getDocumentNode()) document->dispatchEvent(type);
    if (SPWebKitNode window = context.getWindowNode()) window->dispatchEvent(type);
  }
}

}  // namespace js
}  // namespace tarvo
