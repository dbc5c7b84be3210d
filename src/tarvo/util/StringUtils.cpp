#include "tarvo/util/StringUtils.h"

#include <cstdarg>
#include <cstdio>

namespace tarvo {
namespace util {

std::string StringUtils::format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  char small[512];
  const int needed = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string result;
  if (needed >= 0 && static_cast<size_t>(needed) < sizeof small) {
    result.assign(small, static_cast<size_t>(needed));
  } else if (needed >= 0) {
    result.resize(static_cast<size_t>(needed) + 1);
    vsnprintf(&result[0], result.size(), format, arguments);
    result.resize(static_cast<size_t>(needed));
  }
  va_end(arguments);
  return result;
}

namespace {
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

std::string StringUtils::trim(const std::string& text) {
  std::string::size_type end = text.size();
  while (end > 0 && isWhiteSpace(text[end - 1])) --end;
  std::string::size_type begin = 0;
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

}  // namespace util
}  // namespace tarvo
