#include "tarvo/util/JSONUtils.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "tarvo/Array.h"
#include "tarvo/Class.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Error.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Number.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

namespace {

// The grammar of the library's classic reader (comments allowed and kept, any
// value at the top, no trailing commas, no byte-order mark), and in addition
// text after the value is an error instead of being ignored.
std::unique_ptr<Json::CharReader> newReader() {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  builder["allowTrailingCommas"] = false;
  builder["strictRoot"] = false;
  builder["allowDroppedNullPlaceholders"] = false;
  builder["allowNumericKeys"] = false;
  builder["allowSingleQuotes"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  builder["allowSpecialFloats"] = false;
  builder["skipBom"] = false;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when token is a number of JSON's grammar: an optional minus, an
// integer part without leading zeros, an optional fraction with at least
// one digit, an optional exponent with at least one digit.
bool isJSONNumber(const std::string& token) {
  size_t at = 0;
  const size_t n = token.size();
  if (at < n && token[at] == '-') ++at;
  if (at >= n || !isDigit(token[at])) return false;
  if (token[at] == '0') {
    ++at;
  } else {
    while (at < n && isDigit(token[at])) ++at;
  }
  if (at < n && token[at] == '.') {
    ++at;
    if (at >= n || !isDigit(token[at])) return false;
    while (at < n && isDigit(token[at])) ++at;
  }
  if (at < n && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < n && (token[at] == '+' || token[at] == '-')) ++at;
    if (at >= n || !isDigit(token[at])) return false;
    while (at < n && isDigit(token[at])) ++at;
  }
  return at == n;
}

// Empty when the numbers and strings of text keep to JSON's grammar, which
// the library's reader does not hold them to (it takes 01, 1., +1 and "-"
// as numbers and raw control characters inside strings); else the reason.
// The structure is left to the reader. Comments are skipped.
std::string findLexicalFault(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < length && text[i] != '"'; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20) {
          return " A control character stands unescaped in a string at byte " + std::to_string(i) + ".";
        }
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
      while (i < length && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
      const char* end = std::strstr(text + i + 2, "*/");
      i = end ? static_cast<size_t>(end - text) + 2 : length;
    } else if (isDigit(c) || c == '-' || c == '+' || c == '.') {
      const size_t start = i;
      while (i < length && (isDigit(text[i]) || std::strchr("+-.eE", text[i]) != nullptr)) ++i;
      const std::string token(text + start, i - start);
      if (!isJSONNumber(token)) {
        return " '" + token + "' at byte " + std::to_string(start) + " is not a JSON number.";
      }
    } else {
      ++i;
    }
  }
  return std::string();
}

// text with each sequence that is not well-formed UTF-8 replaced by U+FFFD:
// one replacement for the longest start of a sequence that could have
// become valid, or for a single byte that starts none.
std::string withValidUTF8(const std::string& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  std::string out;
  size_t i = 0;
  while (i < size) {
    const size_t length = StringUtils::utf8SequenceLength(bytes + i, size - i);
    if (length > 0) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    const uint8_t lead = bytes[i];
    size_t expected = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      expected = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      expected = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    size_t taken = 1;
    while (taken < expected && i + taken < size) {
      const uint8_t next = bytes[i + taken];
      if (taken == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
      ++taken;
    }
    out += "\xEF\xBF\xBD";
    i += taken;
  }
  return out;
}

SPObject toObject(const Json::Value& value, JSONUtils::JSONObjectValidator* validator) {
  switch (value.type()) {
    case Json::nullValue:
      return SPObject();
    case Json::stringValue:
      return String::New(value.asString());
    case Json::realValue:
      return Float64::New(value.asDouble());
    case Json::intValue:
    case Json::uintValue:
      // Int32 where it fits, as callers expect; wider integers are kept whole.
      if (value.isInt()) return Int32::New(value.asInt());
      if (value.isInt64()) return Int64::New(value.asInt64());
      return UInt64::New(value.asUInt64());
    case Json::booleanValue:
      return Boolean::New(value.asBool());
    case Json::arrayValue: {
      SPArray array = Array::New();
      for (const Json::Value& element : value) array->add(toObject(element, validator));
      return array;
    }
    case Json::objectValue: {
      SPDictionary dictionary = Dictionary::New();
      for (auto it = value.begin(); it != value.end(); ++it) {
        dictionary->setValue(it.name(), toObject(*it, validator));
      }
      SPObject result = dictionary;
      if (validator) validator->validate(result);
      return result;
    }
  }
  return SPObject();
}

// A JSON string literal of text that may also sit inside a single-quoted
// script string. Bytes that are not UTF-8 become U+FFFD: the library's
// writer would otherwise swallow the characters after them. The library
// leaves DEL raw; it is a control character, so it is escaped here.
void appendQuoted(const std::string& text, std::string& out) {
  Json::StyledWriter writer;
  std::string literal = writer.write(Json::Value(withValidUTF8(text)));
  if (!literal.empty() && literal.back() == '\n') literal.pop_back();
  for (char c : literal) {
    if (c == '\'') {
      out += "\\u0027";
    } else if (c == '\x7f') {
      out += "\\u007f";
    } else {
      out += c;
    }
  }
}

// The shortest text that reads back to value; a trailing ".0" keeps integral
// values real when read again. JSON has no NaN or infinity: those are null.
template <class T>
void appendReal(T value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  const std::string text(buffer, result.ptr);
  out += text;
  if (text.find_first_not_of("-0123456789") == std::string::npos) out += ".0";
}

void appendJSON(const SPObject& object, std::string& out) {
  if (!object) {
    out += "null";
    return;
  }
  if (const Boolean* boolean = dynamic_cast<const Boolean*>(object.get())) {
    out += boolean->getValue() ? "true" : "false";
    return;
  }
  if (const Float64* real = dynamic_cast<const Float64*>(object.get())) {
    appendReal(real->getValue(), out);
    return;
  }
  if (const Float32* real = dynamic_cast<const Float32*>(object.get())) {
    appendReal(real->getValue(), out);
    return;
  }
  if (dynamic_cast<const Number*>(object.get())) {
    out += object->toString();
    return;
  }
  if (dynamic_cast<const String*>(object.get())) {
    appendQuoted(object->toString(), out);
    return;
  }
  if (const Array* array = dynamic_cast<const Array*>(object.get())) {
    out += '[';
    bool first = true;
    for (const SPObject& element : *array) {
      if (!first) out += ',';
      first = false;
      appendJSON(element, out);
    }
    out += ']';
    return;
  }
  if (const Dictionary* dictionary = dynamic_cast<const Dictionary*>(object.get())) {
    out += '{';
    bool first = true;
    for (const auto& entry : *dictionary) {
      if (!first) out += ',';
      first = false;
      appendQuoted(entry.first, out);
      out += ':';
      appendJSON(entry.second, out);
    }
    out += '}';
    return;
  }
  if (const Error* error = dynamic_cast<const Error*>(object.get())) {
    out += "{ message:";
    appendQuoted(error->getMessage(), out);
    out += ", code: " + std::to_string(error->getCode()) + " }";
    return;
  }
  if (dynamic_cast<const Function*>(object.get())) {
    out += "function(){}";
    return;
  }
  VREK_THROW(IllegalArgumentException,
             "SPObjectToJSON received an object it doesn't know how to translate to JSON. Object is of class " +
                 object->getClass()->getName());
}

}  // namespace

SPObject JSONUtils::JSONToSPObject(const char* text, JSONObjectValidator* validator) {
  if (!text) VREK_THROW(NullPointerException, "The given JSON text cannot be null.");
  const size_t length = std::strlen(text);
  Json::Value root;
  std::string errors;
  bool parsed;
  errors = findLexicalFault(text, length);
  try {
    parsed = errors.empty() && newReader()->parse(text, text + length, &root, &errors);
  } catch (const Json::Exception& e) {
    // The reader throws instead of reporting when nesting is too deep.
    parsed = false;
    errors = e.what();
  }
  if (!parsed) {
    VREK_THROW(IllegalArgumentException, "JSONToSPObject received a JSON string that could not be parsed. Text:\"" +
                                             std::string(text, length) + "\"\nErrors found:" + errors);
  }
  return toObject(root, validator);
}

std::string JSONUtils::SPObjectToJSON(const SPObject& object) {
  std::string out;
  appendJSON(object, out);
  return out;
}

SPString JSONUtils::SPObjectToJSONString(const SPObject& object) { return String::New(SPObjectToJSON(object)); }

}  // namespace util
}  // namespace tarvo
