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
// script string.
void appendQuoted(const std::string& text, std::string& out) {
  Json::StyledWriter writer;
  std::string literal = writer.write(Json::Value(text));
  if (!literal.empty() && literal.back() == '\n') literal.pop_back();
  for (char c : literal) {
    if (c == '\'') {
      out += "\\u0027";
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
  try {
    parsed = newReader()->parse(text, text + length, &root, &errors);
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
