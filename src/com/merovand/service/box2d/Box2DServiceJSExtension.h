// The physics extension "VREK_SRV_BOX2D": Box2D worlds for the page.
//
// A framework service (created by class name from the configuration) and a
// JavaScript extension. The page calls makeCall with one of the names of the
// function table at the end of the .cpp and positional arguments; the table
// is the only way in: the name's MurmurHash64A finds the entry, and the entry
// answers only to its own name. An unknown name, too few arguments or an
// argument of the wrong type are logged and answer null; input that Box2D
// would not survive is refused by Box2DHelper with an exception, which
// reaches the page as a failed call.
//
// No units are scaled: the page works in Box2D's metres, kilograms, seconds
// and radians.
//
// createWorld, step and getLastContacts answer one shared Float32Array: the
// same object until a call needs more elements (it then grows to 1.5 times
// what was needed; it never shrinks). Its storage is looked up anew on every
// call, never kept across calls into the engine, so a page that drops,
// detaches or outlives the array is never written through a stale pointer.
//
// Main thread only; the page's contact filter runs inside step on the same
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "com/merovand/service/box2d/Box2DHelper.h"
#include "com/merovand/service/box2d/Box2DService.h"
#include "tarvo/framework/Service.h"
#include "tarvo/js/ext/AbstractJavaScriptExtensionService.h"
#include "tarvo/js/page/JSTypedArrayWrapper.h"

namespace com {
namespace merovand {
namespace service {
namespace box2d {

class Box2DServiceJSExtension : public tarvo::js::AbstractJavaScriptExtensionService<Box2DService>,
                                public tarvo::framework::Service {
 public:
  static tarvo::SPClass classObject;

  Box2DServiceJSExtension();
  ~Box2DServiceJSExtension() override;

  tarvo::SPClass getClass() const override;

  // JavaScriptExtension
  void initialize(const tarvo::js::SPJavaScriptService& service) override;
  // Drops the result array and every world.
  void finalize(const tarvo::js::SPJavaScriptService& service) override;
  tarvo::SPObject makeCall(const std::string& functionName, const std::vector<tarvo::SPObject>& arguments,
                           tarvo::SPError& error) override;
  std::string getName() override;

  // Service
  std::string getVersion() override;
  // Builds the dispatch table.
  void init(const tarvo::framework::SPServiceContext& context) override;
  void end() override;
  void dependenciesSolved(const tarvo::framework::SPServiceContext& context) override;

  Box2DHelper& getPhysics() { return physics; }
  const tarvo::js::SPJSTypedArrayWrapper& getResultArray() const { return resultArray; }

 private:
  typedef tarvo::SPObject (Box2DServiceJSExtension::*Handler)(const std::string& functionName,
                                                             const std::vector<tarvo::SPObject>& arguments,
                                                             tarvo::SPError& error);
  // One function of the page: its name, its required arguments ('i' an id
  // or count, 'f' a number, 'b' a boolean, 'o' an object, 'F' a function)
  // and its handler.
  struct Entry {
    const char* name;
    const char* required;
    Handler handler;
  };
  static const Entry ENTRIES[];

  // The required arguments are there and of their types; otherwise logged.
  bool checkArguments(const Entry& entry, const std::string& functionName,
                      const std::vector<tarvo::SPObject>& arguments) const;
  // The result array holds at least n elements afterwards.
  void ensureResultCapacity(size_t n);
  // The array's storage and length as the engine has them now; null when
  // there is no array or it has no storage any more.
  float* resultData(size_t& length) const;

  tarvo::SPObject Handler_createWorld(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_createBody(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_createFixture(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setBodyTransform(const std::string&, const std::vector<tarvo::SPObject>&,
                                           tarvo::SPError&);
  tarvo::SPObject Handler_step(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_getLastContacts(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_deleteBody(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_deleteFixture(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_deleteWorld(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setGravity(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_clearForces(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setContinuous(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setSensor(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setDensity(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setFriction(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setRestitution(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_getObjectContacts(const std::string&, const std::vector<tarvo::SPObject>&,
                                            tarvo::SPError&);
  tarvo::SPObject Handler_createDistanceJoint(const std::string&, const std::vector<tarvo::SPObject>&,
                                              tarvo::SPError&);
  tarvo::SPObject Handler_createRevoluteJoint(const std::string&, const std::vector<tarvo::SPObject>&,
                                              tarvo::SPError&);
  tarvo::SPObject Handler_destroyJoint(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setLinearVelocity(const std::string&, const std::vector<tarvo::SPObject>&,
                                            tarvo::SPError&);
  tarvo::SPObject Handler_getWorldCenter(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_getLocalCenter(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_getLinearVelocity(const std::string&, const std::vector<tarvo::SPObject>&,
                                            tarvo::SPError&);
  tarvo::SPObject Handler_setAngularVelocity(const std::string&, const std::vector<tarvo::SPObject>&,
                                             tarvo::SPError&);
  tarvo::SPObject Handler_getAngularVelocity(const std::string&, const std::vector<tarvo::SPObject>&,
                                             tarvo::SPError&);
  tarvo::SPObject Handler_setActive(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_isAwake(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setAwake(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setLinearDamping(const std::string&, const std::vector<tarvo::SPObject>&,
                                           tarvo::SPError&);
  tarvo::SPObject Handler_applyForceToCenter(const std::string&, const std::vector<tarvo::SPObject>&,
                                             tarvo::SPError&);
  tarvo::SPObject Handler_applyForce(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_applyTorque(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_applyImpulse(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setFixedRotation(const std::string&, const std::vector<tarvo::SPObject>&,
                                           tarvo::SPError&);
  tarvo::SPObject Handler_setType(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setContactFilter(const std::string&, const std::vector<tarvo::SPObject>&,
                                           tarvo::SPError&);
  tarvo::SPObject Handler_getMass(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);
  tarvo::SPObject Handler_setAngularDamping(const std::string&, const std::vector<tarvo::SPObject>&,
                                            tarvo::SPError&);
  tarvo::SPObject Handler_setBullet(const std::string&, const std::vector<tarvo::SPObject>&, tarvo::SPError&);

  Box2DHelper physics;
  tarvo::js::SPJSTypedArrayWrapper resultArray;
  std::map<uint64_t, const Entry*> handlers;
};

}  // namespace box2d
}  // namespace service
}  // namespace merovand
}  // namespace com
