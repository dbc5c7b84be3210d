// A document context with script helpers for the node classes, until the
// document itself makes elements: makeNode(tag) makes a plain Node object,
// makeText(text) a text node's object, makeEvent() a fresh Event object.
// collect() forces a full collection and releases what finalizers queued.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "JSTestFixture.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace testing {

class NodeFixture : public JSContextTest {
 protected:
  void SetUp() override;

  // The node of a script value.
  js::SPWebKitNode nodeOf(const std::string& script);
  void collect();
};

}  // namespace testing
}  // namespace tarvo
