// Numbered questions that the platform asks the application (may the view
// rotate, which orientations, may a URL be opened, may the application
// finish), answered by services that are decision makers. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "tarvo/Class.h"

namespace tarvo {
namespace framework {

enum ApplicationDecisionType : int32_t {
  AUTO_ROTATE_ON_INTERFACE_ORIENTATION_CHANGE = 0,
  AUTO_ROTATE_SUPPORTED_INTERFACE_ORIENTATIONS = 1,
  AUTO_ROTATE_SHOULD_AUTOROTATE = 2,
  AUTO_ROTATE_PREFERRED_INTERFACE_ORIENTATION = 3,
  OPEN_URL = 4,
  FINISH_APPLICATION = 5,
};

class ApplicationDecisionMakerData;
class ApplicationDecisionMakerResponse;
class ApplicationDecisionMaker;
typedef std::shared_ptr<ApplicationDecisionMakerData> SPApplicationDecisionMakerData;
typedef std::shared_ptr<ApplicationDecisionMakerResponse> SPApplicationDecisionMakerResponse;
typedef std::shared_ptr<ApplicationDecisionMaker> SPApplicationDecisionMaker;

// A question: its type and its argument (null when it has none).
class ApplicationDecisionMakerData : public Object {
 public:
  ApplicationDecisionMakerData(int32_t type, const SPObject& data) : type(type), data(data) {}
  int32_t getType() const { return type; }
  const SPObject& getData() const { return data; }

 private:
  int32_t type;
  SPObject data;
};

// An answer; one that is not decided counts as no answer.
class ApplicationDecisionMakerResponse : public Object {
 public:
  ApplicationDecisionMakerResponse(bool decided, const SPObject& value) : decided(decided), value(value) {}
  bool isDecided() const { return decided; }
  const SPObject& getValue() const { return value; }

 private:
  bool decided;
  SPObject value;
};

class ApplicationDecisionMaker {
 public:
  // Registered as "tarvo::framework::ApplicationDecisionMaker".
  static SPClass classObject;

  virtual ~ApplicationDecisionMaker();
  virtual SPApplicationDecisionMakerResponse makeADecision(const SPApplicationDecisionMakerData& data) = 0;
  virtual SPClass getClass() const;

  // Answers the orientation questions 0 to 3 from a supported-orientation
  // mask and a preferred orientation; null for any other question.
  static SPApplicationDecisionMakerResponse makeOrientationDecision(const SPApplicationDecisionMakerData& data,
                                                                    uint32_t supportedOrientations,
                                                                    uint32_t preferredOrientation);
};

// The preferred-orientation mask of a decision maker that keeps one.
class ApplicationDecisionMakerSetup {
 public:
  virtual ~ApplicationDecisionMakerSetup() {}
  virtual void setPreferredOrientation(int32_t orientationMask) = 0;
  virtual int32_t getPreferredOrientation() = 0;
};

}  // namespace framework
}  // namespace tarvo
