#include "tarvo/js/dom/HTMLStyleElement.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <map>

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/FontManager.h"
#include "tarvo/util/MurmurHash.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

namespace {

void removeQuotes(std::string& text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\'' || c == '"'; }), text.end());
}

// The font reference of a src value: what stands between the "(" of url(
// and the last ")" before any "format", else the value as it is.
std::string fontSource(const std::string& value) {
  if (value.size() <= 2 || value.compare(0, 3, "url") != 0) return value;
  const size_t open = value.find('(');
  const size_t format = value.find("format");
  const size_t close = format == std::string::npos ? value.rfind(')') : value.rfind(')', format);
  if (open == std::string::npos || close == std::string::npos || open >= close) return value;
  return value.substr(open + 1, close - open - 1);
}

// Registers the file and empties the canvas text caches, so text measured
// or drawn before in a fallback font is made again.
void registerFont(io::FileSystem::StorageType type, const std::string& path, const std::string& family,
                  const std::string& source) {
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFontManager()) {
    VREK_LOG_ERROR_TAG("JS", "Error loading FontFace: %s: there is no font manager", source.c_str());
    return;
  }
  if (!application->getFontManager()->loadFont(type, path, family)) {
    VREK_LOG_ERROR_TAG("JS", "Error loading FontFace: %s: not a font", source.c_str());
    return;
  }
  core::JSCanvasRenderingContext2D::clearTextCaches();
}

}  // namespace

void HTMLStyleElement::nodeAdded(const SPWebKitNode& newParent) {
  WebKitNode::nodeAdded(newParent);
  processFontFace();
}

std::string HTMLStyleElement::downloadName(const std::string& url) {
  char name[40];
  std::snprintf(name, sizeof(name), "fontface-%016" PRIx64 ".ttf", util::MurmurHash64A(url));
  return name;
}

void HTMLStyleElement::processFontFace() {
  static const boost::regex rule("[@]font[-]face\\s*[{]([^}]+)[}]");
  std::string text;
  appendTextContent(text);
  // Every rule ends with a "}": searching only up to the last one keeps a
  // text of many unclosed rules from being scanned again from each of them.
  const size_t last = text.rfind('}');
  if (last == std::string::npos) return;
  std::vector<std::map<std::string, std::string>> rules;
  try {
    for (boost::sregex_iterator it(text.cbegin(), text.cbegin() + static_cast<std::ptrdiff_t>(last + 1), rule), end;
         it != end; ++it) {
      rules.push_back(JSUtilities::ParseCSSDeclarations((*it)[1].str()));
    }
  } catch (const std::runtime_error& e) {
    VREK_LOG_ERROR_TAG("JS", "Error reading the font faces of a style element: %s", e.what());
  }
  for (const std::map<std::string, std::string>& declarations : rules) {
    auto family = declarations.find("font-family");
    auto src = declarations.find("src");
    if (src == declarations.end() || src->second.empty()) continue;
    std::string familyName = family != declarations.end() ? family->second : std::string();
    std::string source = fontSource(src->second);
    removeQuotes(familyName);
    removeQuotes(source);
    loadFontFace(familyName, source);
  }
}

void HTMLStyleElement::loadFontFace(const std::string& family, const std::string& source) {
  // The font manager registers into the current page's fonts: the element's
  // own page is current while it does, whichever page the call came from.
  const CurrentPageScope ownPage(getPage());
  if (!ownPage) return;
  PageRuntime* documentContext = getPage().get();
  io::FileSystem::StorageType type = io::FileSystem::APP_STORAGE;
  std::string path = source;
  if (!documentContext->getLocation().resolvePath(type, path)) {
    VREK_LOG_ERROR_TAG("JS", "Error loading FontFace: %s: not found", source.c_str());
    return;
  }
  if (path.compare(0, 4, "http") != 0) {
    VREK_LOG_DEBUG_TAG("JS", "Loading FontFace: %s", source.c_str());
    try {
      registerFont(type, path, family, source);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Error loading FontFace: %s", e.what());
    }
    return;
  }

  // Whatever the family says, the file is named by the URL's hash, so it
  // stays a plain name in the process's folder of the temporary storage.
  const std::string url = path;
  VREK_LOG_DEBUG_TAG("JS", "Downloading FontFace: %s", url.c_str());
  documentContext->loadResourceAsync(url, [url, family](const SPData& data, const SPError& error) {
    if (error || !data) {
      VREK_LOG_ERROR_TAG("JS", "Error downloading FontFace: %s",
                         error ? error->getMessage().c_str() : "no data");
      return;
    }
    try {
      framework::SPApplication application = framework::Application::getInstance();
      if (!application || !application->getFileSystem()) {
        VREK_LOG_ERROR_TAG("JS", "Error loading FontFace: %s: there is no file system", url.c_str());
        return;
      }
      // In this process's folder, which goes when the run ends.
      const std::string name = application->getFileSystem()->getProcessFolder() + "/fonts/" + downloadName(url);
      application->getFileSystem()->saveFile(io::FileSystem::TEMPORARY_STORAGE, name, data);
      VREK_LOG_DEBUG_TAG("JS", "Loading FontFace: %s", url.c_str());
      registerFont(io::FileSystem::TEMPORARY_STORAGE, name, family, url);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Error loading FontFace: %s", e.what());
    }
  });
}

}  // namespace js
}  // namespace tarvo
