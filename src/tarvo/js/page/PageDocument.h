// The page's document as the bindings and the node tree build and read it:
// its window, document, head and body nodes, the making of elements, the
// building of nodes from markup, the scripts deferred while the page's own
// markup is built, and the viewport that maps CSS pixels to the device's.
//
// WebKitContext, the page, is a PageDocument: like PageRuntime it has no
// state of its own, and its calls (PageDocument.cpp) work on the page's. A binding called with ctx finds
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

  // A new element object of the tag: the element class registered for the
  // tag, else a plain Node for the known tags without a class of their own;
  // null for any other tag. The tag is compared exactly.
  JSObjectRef createElement(JSContextRef ctx, const std::string& tag);
  // Builds the children of xml under parent, in document order: texts become
  // text nodes, elements the node of createElement for their lower-cased
  // name (a plain node when no class takes it) with their attributes. Each
  // element is appended before its children are built, so a script sees
  // every element that encloses it and everything before it; script and
  // style elements are appended once their text is built (a script runs
  // when it is appended). "head" and "body" take the document's own nodes,
  // which stay where they are. Comments and declarations are skipped. Works
  // with a stack of its own: no depth of markup deepens the C++ stack.
  // Nothing without a global context.
  void buildNodesFromXML(const TiXmlNode* xml, const std::shared_ptr<WebKitNode>& parent);
  // Parses the page's cleaned XHTML (UTF-8), keeps the document until the
  // next one and builds it under the window node. tarvo::Exception "Error
  // parsing xhtml document: <reason>" when it does not parse. A document
  // without an "html" element builds nothing.
  void evaluateXHTMLDocument(const std::string& xhtml);
  const std::shared_ptr<TiXmlDocument>& getXHTMLDocument() const;
  // The text of the page's <title> (blanks collapsed), empty without one.
  std::string getTitle() const;
  // While the page's own markup is built (evaluateXHTMLDocument), markup
  // scripts with `src` and `defer` are queued here instead of run when
  // appended; PageHost::dispatchLoad runs them in document order
  // (PageHost::runDeferredScripts) once the document is interactive,
  // before "DOMContentLoaded".
  bool isBuildingDocument() const;
  void deferScript(const std::shared_ptr<WebKitNode>& script);

  // Device pixels per CSS pixel: 1 for every new global context, until a
  // viewport meta element sets it (setViewportProperties) or a host does
  // (setViewportScale).
  float getViewportScale() const;
  void setViewportScale(float scale);
  // Sets the viewport scale from the keys of a viewport meta element, with
  // P the application's scaled width and D the screen density read now:
  // the width W is "width" as a number above 0 (its leading decimal
  // number, so "320px" is 320), P / D for "device-width", else P;
  // "initial-scale" s sets W = P / (D s), "minimum-scale" raises W to at
  // least that and "maximum-scale" lowers it to at most that (scales of 0
  // or less, or that are not numbers, are ignored); the scale is P / W.
  // Other keys are ignored; nothing without an application, and a scale
  // that comes out unusable (0, infinite) leaves the scale as it was.
  void setViewportProperties(const std::map<std::string, std::string>& keys);
  // The scene renderer's size when there is a renderer, else the
  // application's scaled size (zero without an application).
  Dimension2D getScreenSize() const;

 protected:
  PageDocument() = default;
  ~PageDocument() = default;

 private:
  // The page this view is a part of (defined with WebKitContext).
  inline WebKitContext& page();
  inline const WebKitContext& page() const;
};

}  // namespace js
}  // namespace tarvo
