/*
 * Turns the JSON text into lookup tables and answers questions from them. Loading reads the file,
 * derives the bundle folder from its path and leaves the rest to parse, where the first fault
 * throws, so a caller gets a complete configuration or none. Setting names are lower-cased and
 * origins normalised both when stored and when asked for, which lets the lookups compare by plain
 * equality.
 */
#include "linux/container/ContainerConfiguration.h"

#include <glib.h>
#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/gui/AbstractWebView.h"

namespace tarvo {
namespace container {

namespace {

// Changes ASCII letters only, whatever the locale: "ApplicationId" becomes "applicationid", and
// bytes of other characters stay as they are.
std::string toLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

// Being noreturn, it lets settingText end without a return value, and parse go on after a failed
// check without an else.
[[noreturn]] void fail(const std::string& message) {
  VREK_THROW(IllegalArgumentException, "The container configuration " + message);
}

// A setting's value as text: strings as they are, numbers and booleans as
// JSON writes them.
std::string settingText(const std::string& name, const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isBool()) return value.asBool() ? "true" : "false";
  // A whole number written as 3.0 counts as integral too and gives "3". Numbers from zero up take
  // the unsigned branch, so values above the signed 64-bit range keep their digits; -2 takes the
  // signed one.
  if (value.isIntegral()) return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
  if (value.isDouble()) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
  }
  fail("setting '" + name + "' is neither a string, a number nor a boolean.");
}

bool hasScheme(const std::string& page) {
  const size_t colon = page.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  return std::all_of(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
}

}  // namespace

// The dictionary exists from the start because parse writes into it without a null check.
ContainerConfiguration::ContainerConfiguration() : viewSettings(Dictionary::New()), allowedOrigins{"file:"} {}

ContainerConfiguration ContainerConfiguration::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) VREK_THROW(IllegalArgumentException, "The container configuration '" + path + "' cannot be read.");
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error counts here. An empty file passes and is then refused by parse as not being
  // JSON.
  if (in.bad()) VREK_THROW(IllegalArgumentException, "The container configuration '" + path + "' cannot be read.");
  gchar* folder = g_path_get_dirname(path.c_str());
  // Makes the folder absolute against the current directory: "conf/app.json" read from /work gives
  // "/work/conf", which stays right if the directory changes later.
  gchar* absolute = g_canonicalize_filename(folder, nullptr);
  const std::string bundle = absolute;
  g_free(absolute);
  g_free(folder);
  try {
    return parse(text.str(), bundle);
  } catch (const IllegalArgumentException& e) {
    // Parse does not know the path, so its message is wrapped here to name the file.
    VREK_THROW(IllegalArgumentException, "'" + path + "': " + e.what());
  }
}

ContainerConfiguration ContainerConfiguration::parse(const std::string& text, const std::string& bundleFolder) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // Without this a member given twice would silently keep just one of its values.
  builder["rejectDupKeys"] = true;
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) fail("is not JSON: " + errors);
  if (!root.isObject()) fail("is not a JSON object.");

  ContainerConfiguration configuration;
  configuration.bundleFolder = bundleFolder;
  for (const std::string& member : root.getMemberNames()) {
    const Json::Value& value = root[member];
    if (member == "engine" || member == "startPage") {
      if (!value.isString()) fail("member '" + member + "' is not a string.");
      (member == "engine" ? configuration.engineName : configuration.startPage) = value.asString();
    } else if (member == "settings") {
      if (!value.isObject()) fail("member 'settings' is not an object.");
      for (const std::string& name : value.getMemberNames()) {
        // Names differing only in letter case are distinct to JSON but share one entry here; the
        // one visited later wins.
        configuration.settings[toLower(name)] = settingText(name, value[name]);
      }
    } else if (member == "plugins") {
      if (!value.isObject()) fail("member 'plugins' is not an object.");
      for (const std::string& name : value.getMemberNames()) {
        const Json::Value& entry = value[name];
        PluginEntry plugin;
        if (entry.isString()) {
          plugin.factory = entry.asString();
        } else if (entry.isObject() && entry["factory"].isString() &&
                   (entry["onload"].isNull() || entry["onload"].isBool())) {
          plugin.factory = entry["factory"].asString();
          // A missing or null "onload" reads as false. A missing "factory" reads as null and has
          // already failed the string test above.
          plugin.onload = entry["onload"].asBool();
        } else {
          fail("plug-in '" + name + "' is neither a factory name nor {\"factory\": name, \"onload\": boolean}.");
        }
        if (name.empty() || plugin.factory.empty()) fail("has a plug-in without a name or a factory.");
        configuration.plugins[name] = plugin;
      }
    } else if (member == "viewSettings") {
      if (!value.isObject()) fail("member 'viewSettings' is not an object.");
      for (const std::string& key : value.getMemberNames()) {
        const Json::Value& setting = value[key];
        // Booleans are tested first and stay booleans, while every number is stored as a Float64,
        // so 2 becomes 2.0.
        if (setting.isBool()) {
          configuration.viewSettings->setValue(key, Number::NewBoolean(setting.asBool()));
        } else if (setting.isNumeric()) {
          configuration.viewSettings->setValue(key, std::make_shared<Float64>(setting.asDouble()));
        } else {
          fail("view setting '" + key + "' is not a number.");
        }
      }
    } else if (member == "allowedOrigins") {
      if (!value.isArray()) fail("member 'allowedOrigins' is not an array.");
      // The list replaces the default instead of adding to it: without its own "file:" entry local
      // pages are refused, and an empty array allows nothing.
      configuration.allowedOrigins.clear();
      for (const Json::Value& origin : value) {
        if (!origin.isString()) fail("member 'allowedOrigins' holds something other than strings.");
        const std::string normalised = gui::AbstractWebView::originOf(origin.asString());
        // A bad origin is fatal here, whereas setAllowedOrigins skips it with a warning.
        if (normalised.empty()) fail("origin '" + origin.asString() + "' is not \"file:\" or scheme://host[:port].");
        configuration.allowedOrigins.push_back(normalised);
      }
    } else {
      // Refusing unknown members makes a misspelt name show up at once instead of being ignored.
      fail("has an unknown member '" + member + "'.");
    }
  }
  return configuration;
}

std::string ContainerConfiguration::getStartURL() const {
  if (startPage.empty()) return std::string();
  if (hasScheme(startPage)) return startPage;
  gchar* path = g_build_filename(bundleFolder.empty() ? "." : bundleFolder.c_str(), startPage.c_str(), nullptr);
  gchar* absolute = g_canonicalize_filename(path, nullptr);
  // The conversion needs an absolute path and returns null on failure; the result is then empty,
  // which ContainerHost::start treats as no start page.
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  const std::string url = uri ? uri : "";
  g_free(uri);
  g_free(absolute);
  g_free(path);
  return url;
}

bool ContainerConfiguration::hasSetting(const std::string& name) const {
  return settings.find(toLower(name)) != settings.end();
}

std::string ContainerConfiguration::getSetting(const std::string& name, const std::string& defaultValue) const {
  const auto found = settings.find(toLower(name));
  // A setting stored as empty text counts as present and is returned as such, not replaced by the
  // default.
  return found == settings.end() ? defaultValue : found->second;
}

void ContainerConfiguration::setSetting(const std::string& name, const std::string& value) {
  settings[toLower(name)] = value;
}

void ContainerConfiguration::setAllowedOrigins(const std::vector<std::string>& origins) {
  // The old list goes first, so if no entry is a valid origin, no URL is allowed afterwards.
  allowedOrigins.clear();
  for (const std::string& entry : origins) {
    const std::string origin = gui::AbstractWebView::originOf(entry);
    if (origin.empty()) {
      VREK_LOG_WARNING("'%s' is not an origin; it is not allowed", entry.c_str());
      continue;
    }
    allowedOrigins.push_back(origin);
  }
}

bool ContainerConfiguration::isAllowedURL(const std::string& url) const {
  const std::string origin = gui::AbstractWebView::originOf(url);
  // Whole origins are compared, so the path plays no part: "file:" admits any URL whose origin is
  // "file:".
  return !origin.empty() && std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

}  // namespace container
}  // namespace tarvo
