// The page's document as the bindings and the node tree build and read it:
// its window, document, head and body nodes, the making of elements, the
// building of nodes from markup, the scripts deferred while the page's own
// markup is built, and the viewport that maps CSS pixels to the device's.
//
// WebKitContext, the page, is a PageDocument: like PageRuntime it has no
// state of its own and answers the page's. A binding called with ctx finds
// it with of(ctx) (or PageRuntime::getDocument). Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <memory>
#include <string>

#include "tarvo/Geometry.h"

class TiXmlDocument;
class TiXmlNode;

namespace tarvo {
namespace js {

class WebKitContext;
class WebKitNode;

class PageDocument {
 public:
  PageDocument(const PageDocument&) = delete;
  PageDocument& operator=(const PageDocument&) = delete;

  // The document of the page ctx belongs to; null for a context of no page
  // and for a null ctx.
  static PageDocument* of(JSContextRef ctx);

  // The node behind the global object: it holds the window's listeners and
  // handlers and dispatches the window's events. Null without a global
  // context.
  const std::shared_ptr<WebKitNode>& getWindowNode() const;
  // The window node's first "document" child, and that node's first "body"
  // and "head" children; empty when there is none.
  std::shared_ptr<WebKitNode> getDocumentNode() const;
  std::shared_ptr<WebKitNode> getBodyNode() const;
  std::shared_ptr<WebKitNode> getHeadNode() const;

  // A new element object of the tag (WebKitContext::createElement); null
  // for a tag the runtime does not know.
  JSObjectRef createElement(JSContextRef ctx, const std::string& tag);
  // Builds the children of xml under parent, in document order
  // (WebKitContext::buildNodesFromXML).
  void buildNodesFromXML(const TiXmlNode* xml, const std::shared_ptr<WebKitNode>& parent);
  // Parses the page's cleaned XHTML and builds it
  // (WebKitContext::evaluateXHTMLDocument).
  void evaluateXHTMLDocument(const std::string& xhtml);
  const std::shared_ptr<TiXmlDocument>& getXHTMLDocument() const;
  // The text of the page's <title> (blanks collapsed), empty without one.
  std::string getTitle() const;
  // While the page's own markup is built, markup scripts with `src` and
  // `defer` are queued here instead of run when appended; they run in
  // document order once the document is interactive.
  bool isBuildingDocument() const;
  void deferScript(const std::shared_ptr<WebKitNode>& script);

  // Device pixels per CSS pixel: 1 for every new global context, until a
  // viewport meta element sets it (setViewportProperties) or a host does
  // (setViewportScale).
  float getViewportScale() const;
  void setViewportScale(float scale);
  void setViewportProperties(const std::map<std::string, std::string>& keys);
  // The scene renderer's size when there is a renderer, else the
  // application's scaled size (zero without an application).
  Dimension2D getScreenSize() const;

 protected:
  PageDocument() = default;
  ~PageDocument() = default;

 private:
  WebKitContext& page();
  const WebKitContext& page() const;
};

}  // namespace js
}  // namespace tarvo
