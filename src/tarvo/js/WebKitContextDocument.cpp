// Reading the page's cleaned XHTML into the node tree, and the input the
// document receives.
#include <tinyxml.h>

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/PageRunner.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSScriptNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace js {

// Replaces the page's document and builds its nodes under the window node. Parse errors are logged
// and then thrown; a document without an html element builds nothing and leaves the deferred
// scripts as they were.
void WebKitContext::evaluateXHTMLDocument(const std::string& xhtml) {
  auto document = std::make_shared<TiXmlDocument>();
  // White space is kept: it is part of the scripts' and the texts' content.
  const std::string problem = util::XMLUtils::parse(*document, xhtml, false);
  // Stored before the error check, so after a failed parse getTitle reads this document, not the
  // previous one.
  xhtmlDocument = document;
  if (!problem.empty()) {
    VREK_LOG_ERROR_TAG("JS", "Error parsing xhtml document: %s", problem.c_str());
    throw Exception("Error parsing xhtml document: " + problem);
  }
  const TiXmlElement* html = document->FirstChildElement("html");
  if (html == nullptr) return;
  deferredScripts.clear();
  buildingDocument = true;
  // The flag must be cleared on both ways out: left set by an exception, it would go on marking
  // the document as being built.
  try {
    buildNodesFromXML(html, getWindowNode());
  } catch (...) {
    buildingDocument = false;
    throw;
  }
  buildingDocument = false;
}

void WebKitContext::runDeferredScripts() {
  std::vector<SPWebKitNode> scripts;
  // The swap empties the member before any script runs, so a script deferred meanwhile joins the
  // next run and cannot disturb this loop. The local list also keeps the nodes alive if a script
  // ends the page, which clears the member.
  scripts.swap(deferredScripts);
  for (const SPWebKitNode& script : scripts) {
    // A deferred script may end the page.
    if (globalContext == nullptr) return;
    if (auto data = std::dynamic_pointer_cast<core::ScriptData>(script)) data->runDeferred();
  }
}

// Collapses each run of blanks to one space and trims both ends: a title of two spaces, "My", a
// line break, a tab and "page " gives "My page". Empty without a document or title.
std::string WebKitContext::getTitle() const {
  if (!xhtmlDocument) return std::string();
  const TiXmlElement* html = xhtmlDocument->FirstChildElement("html");
  const TiXmlElement* head = html != nullptr ? html->FirstChildElement("head") : nullptr;
  const TiXmlElement* title = head != nullptr ? head->FirstChildElement("title") : nullptr;
  if (title == nullptr) return std::string();
  std::string text;
  for (const TiXmlNode* child = title->FirstChild(); child != nullptr; child = child->NextSibling()) {
    // Only direct text children count; comments and nested elements add nothing.
    if (child->ToText() != nullptr) text += child->Value();
  }
  std::string collapsed;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
    } else {
      collapsed += c;
    }
  }
  if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

void WebKitContext::dispatchLoad() { PageRunner::fireLoadEvents(*this); }

void WebKitContext::updateScreenDensity() {
  framework::SPApplication application = framework::Application::getInstance();
  // Without an application or its system info the earlier density stays, 1 at first.
  if (application && application->getSystemInfo()) screenDensity = application->getSystemInfo()->getScreenDensity();
}

// At density 2 and viewport scale 0.5, the point (100, 50) becomes (400, 200). A scale of zero or
// less counts as 1, which avoids dividing by zero.
Point2D WebKitContext::toCSSPixels(const Point2D& point) const {
  const float scale = viewportScale > 0 ? viewportScale : 1.0f;
  return Point2D(point.x * screenDensity / scale, point.y * screenDensity / scale);
}

// Converts positions in place, so the caller's touch objects change even when there is no body to
// receive them; dispatching them again without fresh positions would scale them twice.
void WebKitContext::dispatchTouches(std::vector<input::SPTouch>& touches, const std::string& type) {
  for (const input::SPTouch& touch : touches) {
    if (!touch) continue;
    touch->previousPosition = touch->position;
    touch->position = toCSSPixels(touch->position);
  }
  SPWebKitNode body = getBodyNode();
  // Touches are tested against the rectangles as laid out now.
  if (body) body->layoutIfNeeded();
  if (body) body->dispatchTouchesInTree(touches, type);
}

void WebKitContext::dispatchTouchesStart(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchstart"); }

void WebKitContext::dispatchTouchesMove(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchmove"); }

void WebKitContext::dispatchTouchesEnd(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchend"); }

void WebKitContext::dispatchTouchesCancel(std::vector<input::SPTouch>& touches) {
  dispatchTouches(touches, "touchcancel");
}

// Unlike touches, clicks enter the tree at the window node, and the caller's point stays
// unchanged. Layout comes first so that the click meets current rectangles.
void WebKitContext::dispatchClick(const Point2D& point) {
  if (SPWebKitNode window = getWindowNode()) {
    window->layoutIfNeeded();
    window->dispatchClickInTree(toCSSPixels(point), "click");
  }
}

void WebKitContext::dispatchDoubleClick(const Point2D& point) {
  if (SPWebKitNode window = getWindowNode()) {
    window->layoutIfNeeded();
    window->dispatchClickInTree(toCSSPixels(point), "dblclick");
  }
}

void WebKitContext::cancelTouches() {
  if (SPWebKitNode window = getWindowNode()) window->cancelAllTouches();
}

}  // namespace js
}  // namespace tarvo
