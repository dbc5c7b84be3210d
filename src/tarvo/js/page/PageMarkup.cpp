#include "tarvo/js/page/PageMarkup.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

namespace tarvo {
namespace js {

std::string PageMarkup::toXHTML(const std::string& html) {
  TidyDoc document = tidyCreate();
  TidyBuffer output;
  TidyBuffer diagnostics;
  tidyBufInit(&output);
  tidyBufInit(&diagnostics);
  std::string result = html;
  // Numeric entities: the XML reader knows only the five predefined named
  // ones, so &nbsp; must arrive as &#160;. No generator mark: it would
  // become an element of the page.
  bool ok = tidyOptSetBool(document, TidyXhtmlOut, yes) && tidyOptSetBool(document, TidyNumEntities, yes) &&
            tidyOptSetBool(document, TidyMark, no) && tidySetCharEncoding(document, "utf8") >= 0 &&
            tidySetOutCharEncoding(document, "utf8") >= 0 && tidySetErrorBuffer(document, &diagnostics) >= 0;
  if (ok) {
    int status = tidyParseString(document, html.c_str());
    if (status >= 0) status = tidyCleanAndRepair(document);
    if (status >= 0) status = tidyRunDiagnostics(document);
    if (status > 1 && !tidyOptSetBool(document, TidyForceOutput, yes)) status = -1;
    if (status >= 0) status = tidySaveBuffer(document, &output);
    if (status >= 0 && output.bp != nullptr) {
      result = protectScriptText(std::string(reinterpret_cast<const char*>(output.bp), output.size));
    }
  }
  tidyBufFree(&output);
  tidyBufFree(&diagnostics);
  tidyRelease(document);
  return result;
}

// The cleaner wraps each script's text in one CDATA section, which a "]]>"
// inside the script would end early; each such "]]>" is split across two
// sections so the script reaches the engine unchanged.
std::string PageMarkup::protectScriptText(const std::string& xhtml) {
  static const std::string OPEN = "<![CDATA[";
  static const std::string CLOSE = "]]>";
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t tag = xhtml.find("<script", at);
    if (tag == std::string::npos) break;
    const size_t bodyStart = xhtml.find('>', tag);
    if (bodyStart == std::string::npos) break;
    const size_t bodyEnd = xhtml.find("</script>", bodyStart);
    if (bodyEnd == std::string::npos) break;
    out.append(xhtml, at, bodyStart + 1 - at);
    std::string body = xhtml.substr(bodyStart + 1, bodyEnd - bodyStart - 1);
    const size_t open = body.find(OPEN);
    const size_t close = body.rfind(CLOSE);
    if (open != std::string::npos && close != std::string::npos && close > open) {
      std::string script = body.substr(open + OPEN.size(), close - open - OPEN.size());
      std::string safe;
      size_t from = 0;
      for (size_t found; (found = script.find(CLOSE, from)) != std::string::npos; from = found + CLOSE.size()) {
        safe.append(script, from, found - from).append("]]]]><![CDATA[>");
      }
      safe.append(script, from, std::string::npos);
      body = body.substr(0, open + OPEN.size()) + safe + body.substr(close);
    }
    out += body;
    at = bodyEnd;
  }
  out.append(xhtml, at, std::string::npos);
  return out;
}

}  // namespace js
}  // namespace tarvo
