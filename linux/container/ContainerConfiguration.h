// The container's configuration: a small JSON file in the app's bundle
// folder.
//
//   {
//     "engine": "BrivaneEngine",          the engine's factory name
//     "startPage": "index.html",          relative to the bundle folder, or
//                                         an http(s) or file URL
//     "settings": { "Name": value, ... }, names kept in lower case; values
//                                         strings, numbers or booleans,
//                                         kept as their text
//     "plugins": {                        page name -> factory
//       "Echo": "EchoPlugin",
//       "Splash": { "factory": "SplashPlugin", "onload": true }
//     },
//     "viewSettings": { "key": number },  the engine view's settings
//     "allowedOrigins": [ "file:", "https://example.org" ]
//   }
//
// Every member is optional. The allowed origins default to "file:" (local
// pages); the entries follow the web view's origin rules ("file:" or
// "scheme://host[:port]"). The bundle folder is the configuration file's
// folder (or the one given with parse).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tarvo/Dictionary.h"

namespace tarvo {
namespace container {

class ContainerConfiguration {
 public:
  struct PluginEntry {
    std::string factory;
    bool onload = false;
  };

  ContainerConfiguration();

  // Reads the file; IllegalArgumentException (naming the file and the
  // fault) for a file that cannot be read or is not such a configuration.
  static ContainerConfiguration load(const std::string& path);
  // Parses the text with the given bundle folder; IllegalArgumentException
  // for text that is not such a configuration.
  static ContainerConfiguration parse(const std::string& text, const std::string& bundleFolder);

  const std::string& getBundleFolder() const { return bundleFolder; }
  void setBundleFolder(const std::string& folder) { bundleFolder = folder; }
  const std::string& getEngineName() const { return engineName; }
  void setEngineName(const std::string& name) { engineName = name; }
  const std::string& getStartPage() const { return startPage; }
  void setStartPage(const std::string& page) { startPage = page; }
  // The start page as a URL: a relative page under the bundle folder as a
  // file URL; a URL unchanged; empty when there is none.
  std::string getStartURL() const;

  // Settings, by name in any letter case.
  bool hasSetting(const std::string& name) const;
  std::string getSetting(const std::string& name, const std::string& defaultValue) const;
  void setSetting(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& getSettings() const { return settings; }

  const std::map<std::string, PluginEntry>& getPlugins() const { return plugins; }
  void setPlugin(const std::string& name, const PluginEntry& entry) { plugins[name] = entry; }

  const SPDictionary& getViewSettings() const { return viewSettings; }
  void setViewSettings(const SPDictionary& value) { viewSettings = value; }

  const std::vector<std::string>& getAllowedOrigins() const { return allowedOrigins; }
  // Keeps each entry in the web view's origin form ("file:" or
  // "scheme://host:port"); an entry that is no origin is left out with a
  // warning.
  void setAllowedOrigins(const std::vector<std::string>& origins);
  // Whether the URL's origin is one of the allowed origins.
  bool isAllowedURL(const std::string& url) const;

 private:
  std::string bundleFolder;
  std::string engineName;
  std::string startPage;
  std::map<std::string, std::string> settings;
  std::map<std::string, PluginEntry> plugins;
  SPDictionary viewSettings;
  std::vector<std::string> allowedOrigins;
};

}  // namespace container
}  // namespace tarvo
