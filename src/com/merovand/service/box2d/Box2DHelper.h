// The Box2D worlds of the physics extension and the ids the page knows them
// by, with the checks that keep page input away from Box2D's assertions.
//
// Every world numbers its own bodies and joints from 0 and its fixtures from
// 1. A new world, body or joint takes the smallest id that is free and not
// below the number of entries of its table; fixture ids are never given
// twice within a world. Each body's Box2D user data holds its id, and so
// does each fixture's.
//
// Box2D aborts the process on input it does not accept. What the page hands
// over is checked before Box2D sees it, and refused with
// IllegalArgumentException (numbers that are not finite floats, zero or
// negative radii and sizes, negative densities and frictions, polygons that
// are not convex with 3 to 8 distinct points and an area, body types other
// than 0, 1 and 2, joints whose bodies are missing or the same body, dynamic
// bodies whose fixtures would not give them a finite mass and a positive
// rotational inertia as Box2D computes them, solver iteration counts above
// MAX_SOLVER_ITERATIONS or below 0) or with
// IllegalStateException (a change that Box2D refuses while the world steps,
// which the page's contact filter could attempt). Ids that name nothing are
// logged and do nothing, as the page's calls expect; the joints of a
// destroyed body leave the joint table with it.
//
// Main thread only; nothing is locked.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Dictionary.h"
#include "tarvo/Function.h"

namespace com {
namespace merovand {
namespace service {
namespace box2d {

// value as a float that Box2D can take: finite and within the float range
// (larger doubles would turn into infinities inside Box2D).
// IllegalArgumentException naming what otherwise.
float finiteFloat(double value, const std::string& what);

struct ContactInfo {
  int32_t fixtureA;
  int32_t fixtureB;
  bool touching;
};

struct WorldInfo {
  std::unique_ptr<b2World> world;
  std::map<int32_t, b2Body*> bodies;
  std::map<int32_t, b2Joint*> joints;
  std::map<int32_t, b2Fixture*> fixtures;
  // The world only points to its filter; this owns it.
  std::shared_ptr<b2ContactFilter> contactFilter;
  // Contacts that began during the last step.
  std::vector<ContactInfo> contacts;
  int32_t nextFixtureId = 1;
  // True inside b2World::Step, while the contact filter may call back.
  bool stepping = false;
};

class Box2DHelper {
 public:
  Box2DHelper() = default;
  ~Box2DHelper();
  Box2DHelper(const Box2DHelper&) = delete;
  Box2DHelper& operator=(const Box2DHelper&) = delete;

  int32_t createWorld(float gravityX, float gravityY, bool allowSleep);
  void deleteWorld(int32_t worldId);
  // Nothing happens for a world that does not exist.
  void setGravity(int32_t worldId, float x, float y);
  void setContinuous(int32_t worldId, bool flag);
  void clearForces(int32_t worldId);

  // The new id, or -1 after an error log.
  int32_t createBody(int32_t worldId, const tarvo::SPDictionary& bodyDef);
  void deleteBody(int32_t worldId, int32_t bodyId);
  // Null when the world or the body does not exist; nothing is logged.
  b2Body* getBody(int32_t worldId, int32_t bodyId) const;

  int32_t createFixture(int32_t worldId, int32_t bodyId, const tarvo::SPDictionary& fixtureDef);
  void deleteFixture(int32_t worldId, int32_t fixtureId);
  // Null after an error log when the world or the fixture does not exist.
  b2Fixture* getFixture(int32_t worldId, int32_t fixtureId) const;

  int32_t createDistanceJoint(int32_t worldId, const tarvo::SPDictionary& jointDef);
  int32_t createRevoluteJoint(int32_t worldId, const tarvo::SPDictionary& jointDef);
  void destroyJoint(int32_t worldId, int32_t jointId);

  // 0 for a world that does not exist.
  int32_t getBodyCount(int32_t worldId) const;
  // Destroys every world.
  void clear();

  // The most velocity or position iterations a step may ask for: Box2D
  // runs every one, so a page could otherwise hold the frame for good.
  static constexpr int32_t MAX_SOLVER_ITERATIONS = 500;

  // Steps the world, recording the contacts that begin.
  void step(int32_t worldId, float timeStep, int32_t velocityIterations, int32_t positionIterations);
  // Null (after an error log) for a world that does not exist.
  const std::vector<ContactInfo>* getLastContacts(int32_t worldId) const;
  // The ids of the bodies touching the body now, once per touching contact.
  std::vector<int32_t> getObjectContacts(int32_t worldId, int32_t bodyId) const;
  // The number of floats the step layout of the world needs.
  size_t stepResultSize(int32_t worldId) const;
  // Writes the count, then id, centre of mass x and y and angle of every
  // body in id order; nothing for a world that does not exist. out holds at
  // least stepResultSize floats.
  void writeStepResult(int32_t worldId, float* out) const;
  // The function decides which fixture pairs may collide, from now on.
  void setContactFilter(int32_t worldId, const tarvo::SPFunction& function);

  // Body operations: nothing happens for a body that does not exist.
  void setBodyTransform(int32_t worldId, int32_t bodyId, float x, float y, float angle);
  void setLinearVelocity(int32_t worldId, int32_t bodyId, float x, float y);
  void setAngularVelocity(int32_t worldId, int32_t bodyId, float omega);
  void setActive(int32_t worldId, int32_t bodyId, bool flag);
  void setAwake(int32_t worldId, int32_t bodyId, bool flag);
  void setLinearDamping(int32_t worldId, int32_t bodyId, float damping);
  void setAngularDamping(int32_t worldId, int32_t bodyId, float damping);
  void applyForceToCenter(int32_t worldId, int32_t bodyId, float x, float y, bool wake);
  void applyForce(int32_t worldId, int32_t bodyId, float x, float y, float px, float py, bool wake);
  void applyTorque(int32_t worldId, int32_t bodyId, float torque, bool wake);
  void applyImpulse(int32_t worldId, int32_t bodyId, float x, float y, float px, float py, bool wake);
  void setFixedRotation(int32_t worldId, int32_t bodyId, bool flag);
  void setType(int32_t worldId, int32_t bodyId, int32_t type);
  void setBullet(int32_t worldId, int32_t bodyId, bool flag);
  // Fixture operations: nothing happens (after the lookup's log) for a
  // fixture that does not exist.
  void setSensor(int32_t worldId, int32_t fixtureId, bool flag);
  // The body's mass is not recomputed.
  void setDensity(int32_t worldId, int32_t fixtureId, float density);
  void setFriction(int32_t worldId, int32_t fixtureId, float friction);
  void setRestitution(int32_t worldId, int32_t fixtureId, float restitution);

  const WorldInfo* getWorld(int32_t worldId) const;

 private:
  WorldInfo* findWorld(int32_t worldId);
  // The world, which must not be stepping: IllegalStateException naming
  // what was attempted. Null when the world does not exist.
  WorldInfo* unlockedWorld(int32_t worldId, const char* operation);
  b2Body* unlockedBody(int32_t worldId, int32_t bodyId, const char* operation);

  std::map<int32_t, WorldInfo> worlds;
};

}  // namespace box2d
}  // namespace service
}  // namespace merovand
}  // namespace com
