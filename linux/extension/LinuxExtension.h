// The native half of a host's TarvoExtension: the extension that the
// extension service publishes. It forwards every call to the host's object,
// converting arguments, results and errors between framework values and
// GVariants, joins the application's listeners while a runtime has it
// initialised, and passes the application's notification events and
// open-URL questions to the object's application delegate.
//
// The native half holds the host's object; the object holds it weakly, so
// both go when the service lets go of them. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/js/ext/ExtensionService.h"

namespace tarvo {

class TarvoExtension;

class LinuxExtension : public AbstractExtension,
                       public framework::ApplicationListener,
                       public framework::ApplicationDecisionMaker {
 public:
  explicit LinuxExtension(const std::shared_ptr<TarvoExtension>& object);

  std::string getName() override;
  // Joins the application's listeners (once) and tells the object.
  void initialize() override;
  // Tells the object and leaves the application's listeners.
  void finalize() override;
  void pause() override;
  void resume() override;
  // The object's method for the name and argument count; a GError it sets
  // is stored in error as an Error of its code and message.
  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;

  void applicationLaunched(const framework::ApplicationEvent&) override {}
  void applicationFinished(const framework::ApplicationEvent&) override {}
  void applicationSuspending(const framework::ApplicationEvent&) override {}
  void applicationSuspended(const framework::ApplicationEvent&) override {}
  void applicationResuming(const framework::ApplicationEvent&) override {}
  void applicationActivated(const framework::ApplicationEvent&) override {}
  void applicationTick(const framework::ApplicationEvent&) override {}
  // Events 12, 13, 14 and 16 reach the object's application delegate.
  void applicationEvent(const framework::ApplicationEvent& event) override;
  // The open-URL question (4), when the object has an application
  // delegate: decided with a Boolean of the delegate's answer. Null for
  // every other question.
  framework::SPApplicationDecisionMakerResponse makeADecision(
      const framework::SPApplicationDecisionMakerData& data) override;

  const std::shared_ptr<TarvoExtension>& getObject() const { return object; }

 private:
  std::shared_ptr<TarvoExtension> object;
};

}  // namespace tarvo
