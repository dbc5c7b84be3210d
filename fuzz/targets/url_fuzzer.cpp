// URL text from pages: the split never fails, every part is a piece of the
// text, and the check accepts only network or file URLs; the split of the
// parts pages read keeps its bounds.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/net/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tarvo::net::URL url;
  url.setURL(text);
  FUZZ_CHECK(url.getURL() == text);
  if (url.getScheme() != ":") FUZZ_CHECK(text.compare(0, url.getScheme().size() + 1, url.getScheme() + ":") == 0);
  FUZZ_CHECK(text.find(url.getHost()) != std::string::npos);
  FUZZ_CHECK(text.find(url.getPath()) != std::string::npos);
  FUZZ_CHECK(url.getQuery().find('#') == std::string::npos);
  for (char c : url.getPort()) FUZZ_CHECK(c >= '0' && c <= '9');
  if (tarvo::net::isValidURL(text)) FUZZ_CHECK(text.find("://") != std::string::npos);
  // The parts a page reads: all empty unless the text splits; a port is a
  // number up to 65535 and the query holds no "#".
  tarvo::net::URLParts parts;
  if (parts.parse(text)) {
    for (unsigned char c : text) FUZZ_CHECK(c > 0x20 && c != 0x7F);
    FUZZ_CHECK(!parts.getScheme().empty() && parts.getScheme().size() <= tarvo::net::URLParts::MAX_SCHEME_LENGTH);
    for (char c : parts.getPort()) FUZZ_CHECK(c >= '0' && c <= '9');
    FUZZ_CHECK(parts.getPort().empty() || std::stoul(parts.getPort()) <= 65535);
    FUZZ_CHECK(parts.getQuery().find('#') == std::string::npos);
  } else {
    FUZZ_CHECK(parts.getScheme().empty() && parts.getHost().empty() && parts.getPath().empty());
  }
  return 0;
}
