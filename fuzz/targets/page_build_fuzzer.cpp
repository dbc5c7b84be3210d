// The page markup builder: a page's HTML, cleaned into XHTML and read, is
// built into the node tree of a live global context, written back with
// innerHTML and read again into another element, and every node is
// dropped. Nothing crashes, and markup written from a read-back reads back
// to itself. Each input ends with a full collection of the engine's heap,
// finished and swept, so every node the input made is freed before the
// per-input leak check: a node that outlives it is a real leak. Scripts, style elements and every "src" and
// "href" attribute are taken out first: a fuzzer runs no page code and
// reaches no file or network.
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/util/XMLUtils.h"

// The engine's synchronous full collection, exported by its library though
// not declared by its public headers.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

using tarvo::js::SPWebKitNode;
using tarvo::js::PageHost;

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
  JSObjectRef object = PageHost::getInstance()->createElement(ctx, tag);
  if (object == nullptr) return SPWebKitNode();
  guard = std::make_shared<tarvo::js::JSProtectedObject>(ctx, object);
  return tarvo::js::core::JSNode::getWebKitNode(ctx, object);
}

// Builds, writes back and drops the nodes of one input. Kept out of line,
// so that no reference to the input's objects stays in the frame that then
// collects (the engine scans the native stack for references).
__attribute__((noinline)) void buildAndDrop(PageHost* context, const uint8_t* data, size_t size) {
  JSGlobalContextRef ctx = context->getGlobalContext();
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string xhtml = com::merovand::service::js::JavaScriptServiceJSCore::tidyHTMLToXHTML(html);
  TiXmlDocument document;
  if (!tarvo::util::XMLUtils::parse(document, xhtml, false).empty()) return;
  TiXmlElement* root = document.RootElement();
  if (root == nullptr) return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  static PageHost* context = [] {
    PageHost* made = PageHost::getInstance();
    made->initGlobalContext();
    return made;
  }();
  buildAndDrop(context, data, size);
  // The element objects the input made are garbage now: a synchronous full
  // collection finalizes them (sweeping included), and the work their
  // finalizers posted for the main thread is done, which frees their nodes.
  JSSynchronousGarbageCollectForDebugging(context->getGlobalContext());
  context->frameEnded();
  return 0;
}

// The JavaScript engine and fontconfig keep process-wide blocks they never
// free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libfontconfig.so\n";
}
