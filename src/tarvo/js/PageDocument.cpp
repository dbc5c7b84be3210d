// The page's document (PageDocument): its nodes, the making of elements,
// the reading of the page's cleaned XHTML into the node tree and the
// viewport. Each call works on the state of the WebKitContext the view is
// a part of.
#include "tarvo/js/page/PageDocument.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/dom/WebKitTextNode.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/util/StringUtils.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace js {

PageDocument* PageDocument::of(JSContextRef ctx) { return WebKitContext::of(ctx); }

const std::shared_ptr<WebKitNode>& PageDocument::getWindowNode() const { return page().windowNode; }

SPWebKitNode PageDocument::getDocumentNode() const {
  SPWebKitNode window = getWindowNode();
  return window ? window->getElementByTagName("document", false) : SPWebKitNode();
}

SPWebKitNode PageDocument::getBodyNode() const {
  SPWebKitNode document = getDocumentNode();
  return document ? document->getElementByTagName("body", false) : SPWebKitNode();
}

SPWebKitNode PageDocument::getHeadNode() const {
  SPWebKitNode document = getDocumentNode();
  return document ? document->getElementByTagName("head", false) : SPWebKitNode();
}

namespace {

// Elements whose text must be in place before they are attached: a script
// runs and a style element reads its rules when it is attached.
bool attachesAfterItsChildren(const std::string& name) { return name == "script" || name == "style"; }

}  // namespace

void PageDocument::buildNodesFromXML(const TiXmlNode* xml, const SPWebKitNode& parent) {
  WebKitContext& self = page();
  if (xml == nullptr || !parent || self.globalContext == nullptr) return;
  // A script may end the context while the page is built.
  JSGlobalContextRef ctx = self.globalContext;
  // One level of the markup being built: the next markup child to read, the
  // node it goes into and, for an element attached only once its children
  // are built, that element. The stack replaces recursion, so markup of any
  // depth never deepens the C++ stack.
  struct Level {
    const TiXmlNode* next;
    SPWebKitNode node;
    std::shared_ptr<JSProtectedObject> guard;
    SPWebKitNode attachTo;
  };
  std::vector<Level> levels;
  levels.push_back(Level{xml->FirstChild(), parent, nullptr, nullptr});
  while (!levels.empty()) {
    if (self.globalContext != ctx) return;
    Level& level = levels.back();
    const TiXmlNode* child = level.next;
    if (child == nullptr) {
      // Every child is built: an element waiting for them is attached now.
      Level done = level;
      levels.pop_back();
      if (done.attachTo) done.attachTo->appendChild(done.node);
      continue;
    }
    level.next = child->NextSibling();
    const SPWebKitNode into = level.node;
    if (const TiXmlText* text = child->ToText()) {
      std::shared_ptr<WebKitTextNode> node = std::make_shared<WebKitTextNode>(&self, text->ValueStr());
      JSProtectedObject guard(ctx, core::JSNode::JSClass()->makeNodeObject(ctx, node));
      into->appendChild(node);
      continue;
    }
    const TiXmlElement* element = child->ToElement();
    if (element == nullptr) continue;
    const std::string name = util::StringUtils::toLowerCase(element->ValueStr());
    // The document's own head and body stay where they are.
    const bool documentPart = name == "head" || name == "body";
    SPWebKitNode node;
    if (documentPart) node = name == "head" ? getHeadNode() : getBodyNode();
    JSObjectRef object = node ? node->getJSObject() : nullptr;
    if (!node) {
      object = createElement(ctx, name);
      if (object == nullptr) object = core::JSNode::JSClass()->makeNodeObject(ctx, name);
      node = core::JSNode::getWebKitNode(ctx, object);
    }
    if (!node || object == nullptr) continue;
    // The object is held by nothing else until the node is attached.
    auto guard = std::make_shared<JSProtectedObject>(ctx, object);
    node->setAttributesFromXML(element);
    if (self.globalContext != ctx) return;
    // An element joins the document before its children are built, so the
    // scripts among them find it and everything before them.
    const bool later = !documentPart && attachesAfterItsChildren(name);
    if (!documentPart && !later) into->appendChild(node);
    if (self.globalContext != ctx) return;
    levels.push_back(Level{element->FirstChild(), node, guard, later ? into : SPWebKitNode()});
  }
}

JSObjectRef PageDocument::createElement(JSContextRef ctx, const std::string& tag) {
  WebKitContext& self = page();
  auto found = self.tagClasses.find(tag);
  if (found != self.tagClasses.end()) return found->second->makeObject(ctx);
  if (self.knownTags.count(tag) != 0) return core::JSNode::JSClass()->makeNodeObject(ctx, tag);
  return nullptr;
}

Dimension2D PageDocument::getScreenSize() const {
  const WebKitContext& self = page();
  if (self.sceneRenderer) {
    return Dimension2D(static_cast<float>(self.sceneRenderer->getWidth()),
                       static_cast<float>(self.sceneRenderer->getHeight()));
  }
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return Dimension2D();
  return Dimension2D(static_cast<float>(application->getScaledWidth()),
                     static_cast<float>(application->getScaledHeight()));
}

namespace {

// The longest leading decimal number of text (an optional sign, digits, a
// fraction); 0 when it starts with none.
double leadingNumber(const std::string& text) {
  size_t end = 0;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const size_t digitsStart = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  bool digits = end > digitsStart;
  if (end < text.size() && text[end] == '.') {
    const size_t fractionStart = ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    digits = digits || end > fractionStart;
  }
  if (!digits) return 0;
  const double value = std::strtod(text.substr(0, end).c_str(), nullptr);
  return std::isfinite(value) ? value : 0;
}

// The number of a scale key; 0 when absent.
double scaleKey(const std::map<std::string, std::string>& keys, const char* name) {
  auto found = keys.find(name);
  return found != keys.end() ? leadingNumber(found->second) : 0;
}

}  // namespace

void PageDocument::setViewportProperties(const std::map<std::string, std::string>& keys) {
  WebKitContext& self = page();
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return;
  const double pixels = static_cast<double>(application->getScaledWidth());
  double density = application->getSystemInfo() ? application->getSystemInfo()->getScreenDensity() : 1.0;
  // A density the platform cannot give would make every width infinite.
  if (!(density > 0) || !std::isfinite(density)) density = 1.0;
  if (!(pixels > 0)) return;
  double width = pixels;
  auto found = keys.find("width");
  if (found != keys.end()) {
    if (found->second == "device-width") {
      width = pixels / density;
    } else {
      const double number = leadingNumber(found->second);
      if (number > 0) width = number;
    }
  }
  const double initial = scaleKey(keys, "initial-scale");
  if (initial > 0) width = pixels / (density * initial);
  const double minimum = scaleKey(keys, "minimum-scale");
  if (minimum > 0) width = std::max(width, pixels / (density * minimum));
  const double maximum = scaleKey(keys, "maximum-scale");
  if (maximum > 0) width = std::min(width, pixels / (density * maximum));
  // Scales so large that the width underflows give no usable scale.
  const float scale = static_cast<float>(pixels / width);
  if (!(scale > 0) || !std::isfinite(scale)) {
    VREK_LOG_WARNING_TAG("JS", "Viewport settings give no usable scale; the scale stays %g", self.viewportScale);
    return;
  }
  self.viewportScale = scale;
}

void PageDocument::evaluateXHTMLDocument(const std::string& xhtml) {
  WebKitContext& self = page();
  auto document = std::make_shared<TiXmlDocument>();
  // White space is kept: it is part of the scripts' and the texts' content.
  const std::string problem = util::XMLUtils::parse(*document, xhtml, false);
  self.xhtmlDocument = document;
  if (!problem.empty()) {
    VREK_LOG_ERROR_TAG("JS", "Error parsing xhtml document: %s", problem.c_str());
    throw Exception("Error parsing xhtml document: " + problem);
  }
  const TiXmlElement* html = document->FirstChildElement("html");
  if (html == nullptr) return;
  self.deferredScripts.clear();
  self.buildingDocument = true;
  try {
    buildNodesFromXML(html, getWindowNode());
  } catch (...) {
    self.buildingDocument = false;
    throw;
  }
  self.buildingDocument = false;
}

std::string PageDocument::getTitle() const {
  const WebKitContext& self = page();
  if (!self.xhtmlDocument) return std::string();
  const TiXmlElement* html = self.xhtmlDocument->FirstChildElement("html");
  const TiXmlElement* head = html != nullptr ? html->FirstChildElement("head") : nullptr;
  const TiXmlElement* title = head != nullptr ? head->FirstChildElement("title") : nullptr;
  if (title == nullptr) return std::string();
  std::string text;
  for (const TiXmlNode* child = title->FirstChild(); child != nullptr; child = child->NextSibling()) {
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

const std::shared_ptr<TiXmlDocument>& PageDocument::getXHTMLDocument() const { return page().xhtmlDocument; }
bool PageDocument::isBuildingDocument() const { return page().buildingDocument; }
void PageDocument::deferScript(const std::shared_ptr<WebKitNode>& script) { page().deferredScripts.push_back(script); }
float PageDocument::getViewportScale() const { return page().viewportScale; }
void PageDocument::setViewportScale(float scale) { page().viewportScale = scale; }

}  // namespace js
}  // namespace tarvo
