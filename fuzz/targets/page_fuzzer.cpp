// A page's HTML: cleaning it into XHTML and reading the result never fails
// other than by refusing the text with tarvo::Exception. No global context
// exists, so the page's scripts are handed over and not run.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "tarvo/Exception.h"
#include "tarvo/js/PageHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string xhtml = com::merovand::service::js::JavaScriptServiceJSCore::tidyHTMLToXHTML(html);
  try {
    tarvo::js::PageHost::getInstance()->evaluateXHTMLDocument(xhtml);
  } catch (const tarvo::Exception&) {
  }
  return 0;
}
