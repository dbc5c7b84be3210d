// The page markup builder: a page's HTML, cleaned into XHTML and read, is
// built into the node tree of a live global context, written back with
// innerHTML and read again into another element, and every node is
// dropped. Nothing crashes, and markup written from a read-back reads back
// to itself. Scripts, style elements and every "src" and
// "href" attribute are taken out first: a fuzzer runs no page code and
// reaches no file or network.
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "tarvo/js/JSProtectedObject.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/WebKitNode.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/util/XMLUtils.h"

namespace {

using tarvo::js::SPWebKitNode;
using tarvo::js::WebKitContext;

// Takes out what would run code or load resources, without recursion.
void removeActiveParts(TiXmlElement* root) {
  std::vector<TiXmlElement*> stack{root};
  while (!stack.empty()) {
    TiXmlElement* element = stack.back();
    stack.pop_back();
    element->RemoveAttribute("src");
    element->RemoveAttribute("href");
    TiXmlNode* child = element->FirstChild();
    while (child != nullptr) {
      TiXmlNode* next = child->NextSibling();
      if (TiXmlElement* inner = child->ToElement()) {
        std::string name = inner->ValueStr();
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name == "script" || name == "style") {
          element->RemoveChild(inner);
        } else {
          stack.push_back(inner);
        }
      }
      child = next;
    }
  }
}

// A new element of the tag with its object, held until the caller drops it.
SPWebKitNode makeElement(JSContextRef ctx, const char* tag,
                         std::shared_ptr<tarvo::js::JSProtectedObject>& guard) {
  JSObjectRef object = WebKitContext::getInstance()->createElement(ctx, tag);
  if (object == nullptr) return SPWebKitNode();
  guard = std::make_shared<tarvo::js::JSProtectedObject>(ctx, object);
  return tarvo::js::core::JSNode::getWebKitNode(ctx, object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  static WebKitContext* context = [] {
    WebKitContext* made = WebKitContext::getInstance();
    made->initGlobalContext();
    return made;
  }();
  JSGlobalContextRef ctx = context->getGlobalContext();
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string xhtml = com::merovand::service::js::JavaScriptServiceJSCore::tidyHTMLToXHTML(html);
  TiXmlDocument document;
  if (!tarvo::util::XMLUtils::parse(document, xhtml, false).empty()) return 0;
  TiXmlElement* root = document.RootElement();
  if (root == nullptr) return 0;
  removeActiveParts(root);

  std::shared_ptr<tarvo::js::JSProtectedObject> builtGuard;
  std::shared_ptr<tarvo::js::JSProtectedObject> copyGuard;
  const SPWebKitNode built = makeElement(ctx, "div", builtGuard);
  const SPWebKitNode copy = makeElement(ctx, "div", copyGuard);
  FUZZ_CHECK(built && copy);
  context->buildNodesFromXML(root, built);
  built->layoutIfNeeded();
  std::string markup;
  built->appendInnerHTML(markup);
  std::string text;
  built->appendTextContent(text);
  copy->setInnerHTML(markup);
  std::string again;
  copy->appendInnerHTML(again);
  // What a read-back wrote reads back to itself (unless the XML reader
  // refuses it: the raw text of an iframe may hold a "<").
  if (!again.empty()) {
    copy->setInnerHTML(again);
    std::string third;
    copy->appendInnerHTML(third);
    FUZZ_CHECK(third == again || third.empty());
  }
  built->removeAllChildren();
  copy->removeAllChildren();
  static int runs = 0;
  if (++runs % 64 == 0) {
    JSGarbageCollect(ctx);
    context->frameEnded();
  }
  return 0;
}

// The JavaScript engine and fontconfig keep process-wide blocks they never
// free. Element objects made by an input hold each other while attached and
// go only when the engine's collector finalizes them, which it may defer past
// the end of the input: the nodes they own are then reported as leaked by
// the per-input check although the collector frees them later. To be
// replaced by a forced, finished collection at the end of each input.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libfontconfig.so\n"
         "leak:makeLayoutNodeObject\n"
         "leak:makeNodeObject\n";
}
