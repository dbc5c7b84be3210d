#include "linux/container/PluginResult.h"

#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/util/JSONUtils.h"

namespace tarvo {
namespace container {

namespace {

std::shared_ptr<GVariant> hold(GVariant* value) {
  if (!value) return std::shared_ptr<GVariant>();
  return std::shared_ptr<GVariant>(g_variant_ref_sink(value), g_variant_unref);
}

// A string variant of the text, invalid UTF-8 replaced.
GVariant* newString(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  GVariant* value = g_variant_new_string(valid);
  g_free(valid);
  return value;
}

// The JSON text of a value; a boolean stays one (the platform conversion
// reads booleans as numbers).
std::string toJSON(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return g_variant_get_boolean(value) ? "true" : "false";
  const std::string text = util::JSONUtils::SPObjectToJSON(PlatformObjectUtils::fromGVariantToSPObject(value));
  // The writer gives functions a script form that is no JSON; the page's
  // side reads JSON only.
  util::JSONUtils::JSONToSPObject(text.c_str(), nullptr);
  return text;
}

}  // namespace

PluginResult::PluginResult(Status status) : status(status) {}

PluginResult::PluginResult(Status status, GVariant* message) : status(status) { messages.push_back(hold(message)); }

PluginResult PluginResult::okString(const std::string& message) {
  return PluginResult(Status::OK, newString(message));
}

PluginResult PluginResult::okNumber(double message) { return PluginResult(Status::OK, g_variant_new_double(message)); }

PluginResult PluginResult::okBoolean(bool message) { return PluginResult(Status::OK, g_variant_new_boolean(message)); }

PluginResult PluginResult::error(const std::string& message) {
  return PluginResult(Status::Error, newString(message));
}

PluginResult PluginResult::multipart(Status status, const std::vector<GVariant*>& parts) {
  PluginResult result(status);
  result.multipartResult = true;
  for (GVariant* part : parts) result.messages.push_back(hold(part));
  return result;
}

std::vector<std::string> PluginResult::getMessagesAsJSON() const {
  std::vector<std::string> texts;
  if (!multipartResult) {
    GVariant* message = getMessage();
    if (!message) {
      texts.push_back("null");
      return texts;
    }
  }
  for (const std::shared_ptr<GVariant>& part : messages) {
    if (!part) {
      texts.push_back("null");
      continue;
    }
    try {
      texts.push_back(toJSON(part.get()));
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("sendPluginResult JSON Error %s", e.what());
      // A single message the page waits for arrives as null.
      if (!multipartResult) texts.push_back("null");
    }
  }
  return texts;
}

}  // namespace container
}  // namespace tarvo
