// A debug service without a screen for tests: the base's collection, and
// the screen operations recorded (properties by name, how often the console
// was refreshed or dismissed).
#pragma once

#include <map>
#include <string>

#include "tarvo/debug/AbstractDebugService.h"

namespace tarvo {
namespace testing {

class RecordingDebugService : public debug::AbstractDebugService {
 public:
  ~RecordingDebugService() override { detachFromLog(); }

  void show() override { shown = true; }
  void hide() override { shown = false; }
  void setProperty(const std::string& name, const SPObject& value) override {
    properties[name] = value ? value->toString() : std::string();
    ++propertyUpdates;
  }
  void removeProperty(const std::string& name) override { properties.erase(name); }
  void refresh() override { ++refreshes; }
  void dismissConsole(bool, const Action& completion) override {
    ++dismissals;
    if (completion) completion();
  }
  std::string getVersion() override { return "test"; }
  void init(const framework::SPServiceContext&) override {}
  void end() override {}
  void dependenciesSolved(const framework::SPServiceContext&) override {}

  bool shown = false;
  std::map<std::string, std::string> properties;
  int propertyUpdates = 0;
  int refreshes = 0;
  int dismissals = 0;
};

}  // namespace testing
}  // namespace tarvo
