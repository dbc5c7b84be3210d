// Reading the page's cleaned XHTML.
#include <tinyxml.h>

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/util/StringUtils.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace js {

using util::StringUtils;

void WebKitContext::evaluateXHTMLDocument(const std::string& xhtml) {
  auto document = std::make_shared<TiXmlDocument>();
  // White space is kept: it is part of the scripts' and the texts' content.
  const std::string problem = util::XMLUtils::parse(*document, xhtml, false);
  xhtmlDocument = document;
  if (!problem.empty()) {
    VREK_LOG_ERROR_TAG("JS", "Error parsing xhtml document: %s", problem.c_str());
    throw Exception("Error parsing xhtml document: " + problem);
  }
  const TiXmlElement* html = document->FirstChildElement("html");
  if (html == nullptr) return;
  // TODO(node tree): build the nodes of html under the window node here
  // (head and body taking the existing nodes, every other element the node
  // of its class, appended after its children are built), so that script
  // elements run and style elements read their font faces as they are
  // appended. Until then the page's scripts run here, in document order.
  runDocumentScripts(html);
}

namespace {

// The text of element's text children (CDATA sections included), in order.
std::string textContent(const TiXmlElement* element) {
  std::string text;
  for (const TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (const TiXmlText* part = child->ToText()) text += part->Value();
  }
  return text;
}

}  // namespace

void WebKitContext::runDocumentScripts(const TiXmlElement* html) {
  for (const TiXmlElement* element = html->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    if (StringUtils::toLowerCase(element->ValueStr()) != "script") {
      runDocumentScripts(element);
      continue;
    }
    const char* typeAttribute = element->Attribute("type");
    // Shader sources are data for the page, not scripts to run.
    if (typeAttribute != nullptr && StringUtils::toLowerCase(typeAttribute).find("shader") != std::string::npos) {
      continue;
    }
    const char* srcAttribute = element->Attribute("src");
    const std::string src = srcAttribute != nullptr ? srcAttribute : "";
    std::string text;
    if (src.empty()) {
      text = textContent(element);
    } else {
      try {
        text = loadResourceString(src, true);
      } catch (const std::exception& e) {
        VREK_LOG_ERROR_TAG("JS", "Cannot open the javascript file '%s': %s", src.c_str(), e.what());
        continue;
      }
    }
    evaluateJavaScript(text, "script", src);
  }
}

}  // namespace js
}  // namespace tarvo
