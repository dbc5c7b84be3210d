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

namespace {

const std::string OPEN = "<![CDATA[";
const std::string CLOSE = "]]>";

// text with each "]]>" split across two sections, so that inside a section
// it reads back as the same text.
std::string splitSectionEnds(const std::string& text) {
  std::string safe;
  size_t from = 0;
  for (size_t found; (found = text.find(CLOSE, from)) != std::string::npos; from = found + CLOSE.size()) {
    safe.append(text, from, found - from).append("]]]]><![CDATA[>");
  }
  safe.append(text, from, std::string::npos);
  return safe;
}

// Whether the whole of body is one section: it starts with its opening
// marker (the cleaner's own "//<![CDATA[" or the page's) and ends with its
// closing one.
bool isOneSection(const std::string& body) {
  static const char* const SPACE = " \t\r\n";
  const size_t first = body.find_first_not_of(SPACE);
  const size_t last = body.find_last_not_of(SPACE);
  if (first == std::string::npos) return false;
  const bool opens =
      body.compare(first, OPEN.size(), OPEN) == 0 || body.compare(first, 2 + OPEN.size(), "//" + OPEN) == 0;
  return opens && last + 1 >= first + OPEN.size() + CLOSE.size() &&
         body.compare(last + 1 - CLOSE.size(), CLOSE.size(), CLOSE) == 0;
}

}  // namespace

// The cleaner wraps each script's text in one CDATA section, which a "]]>"
// inside the script would end early; each such "]]>" is split across two
// sections so the script reaches the engine unchanged. A script whose text
// holds "<![CDATA[" itself (an XML writer's) is left as it is by the
// cleaner, markup characters and all: it is wrapped here, whole.
std::string PageMarkup::protectScriptText(const std::string& xhtml) {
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
    if (isOneSection(body)) {
      const size_t open = body.find(OPEN);
      const size_t close = body.rfind(CLOSE);
      const std::string script = body.substr(open + OPEN.size(), close - open - OPEN.size());
      body = body.substr(0, open + OPEN.size()) + splitSectionEnds(script) + body.substr(close);
    } else if (body.find_first_of("<&") != std::string::npos || body.find(CLOSE) != std::string::npos) {
      body = OPEN + splitSectionEnds(body) + CLOSE;
    }
    out += body;
    at = bodyEnd;
  }
  out.append(xhtml, at, std::string::npos);
  return out;
}

}  // namespace js
}  // namespace tarvo
