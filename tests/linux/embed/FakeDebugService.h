// A debug service without a screen that writes down what it is asked in a
// journal shared with the fake runtimes, so that tests see the order of the
// calls. Buttons are the base's; a completion of dismissConsole is kept
// until the test runs it (the console closes when the test says so).
#pragma once

#include <string>
#include <vector>

#include "FakeRuntime.h"
#include "tarvo/debug/AbstractDebugService.h"

namespace tarvo {
namespace testing {

class FakeDebugService : public debug::AbstractDebugService {
 public:
  explicit FakeDebugService(const Journal& journal) : AbstractDebugService(LISTEN_LATER), journal(journal) {}

  void show() override { write("show"); }
  void hide() override { write("hide"); }
  void setProperty(const std::string& name, const SPObject& value) override {
    write("property " + name + " " + (value ? value->toString() : std::string("null")));
  }
  void removeProperty(const std::string& name) override { write("remove property " + name); }
  void setPropertiesLocation(int32_t corner) override {
    AbstractDebugService::setPropertiesLocation(corner);
    write("location " + std::to_string(corner));
  }
  void clear() override {
    AbstractDebugService::clear();
    write("clear");
  }
  void refresh() override { write("refresh"); }
  void dismissConsole(bool animated, const Action& completion) override {
    write(std::string("dismiss ") + (animated ? "animated" : "at once"));
    if (completion) completions.push_back(completion);
  }
  std::string getVersion() override { return "test"; }
  void init(const framework::SPServiceContext&) override {}
  void end() override {}
  void dependenciesSolved(const framework::SPServiceContext&) override {}

  std::vector<std::string> getButtonNames() const {
    std::vector<std::string> names;
    for (const auto& button : getButtons()) names.push_back(button->name);
    return names;
  }

  void write(const std::string& entry) { journal->push_back("debug: " + entry); }

  Journal journal;
  std::vector<Action> completions;
};

}  // namespace testing
}  // namespace tarvo
