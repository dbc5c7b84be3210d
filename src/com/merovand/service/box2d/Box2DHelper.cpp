/*
 * Keeps Box2D worlds in a table and lets callers drive them through integer ids for worlds,
 * bodies, fixtures and joints, with definitions read from dictionaries. A create method reads its
 * definition, calls Box2D and then records the new object in its world's tables; the matching
 * delete method takes it out of both. Several kinds of input that Box2D would assert on are
 * refused here with IllegalArgumentException. A step fills the world's contact list and may call a
 * page function through the contact filter, so creating or deleting a world's objects goes through
 * unlockedWorld or unlockedBody, which throw while it runs.
 */
#include "com/merovand/service/box2d/Box2DHelper.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "tarvo/Array.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"

namespace com {
namespace merovand {
namespace service {
namespace box2d {

using tarvo::IllegalArgumentException;
using tarvo::IllegalStateException;
using tarvo::SPDictionary;

namespace {

// The smallest id not in the table and not below its size.
template <class Map>
int32_t nextId(const Map& table) {
  // Starting at the size keeps the search short while ids are dense. With ids 0, 1, 2 and 0
  // deleted, the size is 2, 2 is taken and 3 is returned; with 2 deleted instead, 2 is handed out
  // again, so an old id can come to name a new object.
  int32_t id = static_cast<int32_t>(table.size());
  while (table.count(id) != 0) ++id;
  return id;
}

std::string numberText(double value) {
  char text[64];
  snprintf(text, sizeof(text), "%g", value);
  return text;
}

// A definition's number: absentValue without the key, nullValue for a null
// value; IllegalArgumentException for another type or a value that is not
// finite.
float readFloat(const SPDictionary& definition, const std::string& key, float absentValue, float nullValue) {
  // Absent and null are kept apart because callers give them different meanings: a fixture without
  // 'density' gets 0, one with a null density gets 1.
  if (!definition->hasKey(key)) return absentValue;
  tarvo::SPNumber number = definition->getCheckedValue<tarvo::Number>(key, false);
  if (!number) return nullValue;
  return finiteFloat(number->doubleValue(), "'" + key + "'");
}

bool readBool(const SPDictionary& definition, const std::string& key, bool absentValue, bool nullValue) {
  if (!definition->hasKey(key)) return absentValue;
  tarvo::SPBoolean flag = definition->getCheckedValue<tarvo::Boolean>(key, false);
  return flag ? flag->boolValue() : nullValue;
}

// {x, y}; absent, null, or either member absent or null counts as 0.
b2Vec2 readVector(const SPDictionary& definition, const std::string& key) {
  if (!definition->hasKey(key)) return b2Vec2(0, 0);
  SPDictionary point = definition->getCheckedValue<tarvo::Dictionary>(key, false);
  if (!point) return b2Vec2(0, 0);
  return b2Vec2(readFloat(point, "x", 0, 0), readFloat(point, "y", 0, 0));
}

void requireNonNegative(float value, const std::string& what) {
  if (value < 0) throw IllegalArgumentException("Box2D: " + what + " must not be negative; got " + numberText(value));
}

void requireBodyType(int32_t type) {
  if (type < 0 || type > 2) {
    throw IllegalArgumentException("Box2D: a body type must be 0 (static), 1 (kinematic) or 2 (dynamic); got " +
                                   std::to_string(type));
  }
}

// Twice the signed area of the triangle a, b, c: positive when c lies left of the line from a to
// b, negative when right of it, 0 when on it. For (0,0), (1,0), (0,1) it is 1. The differences are
// taken in double because two large floats could overflow when subtracted as floats.
double cross(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

// Box2D asserts on polygons it cannot make: fewer than 3 or more than
// b2_maxPolygonVertices points, points closer than it welds, a hull that is
// not the given outline, or no area. Refused here instead.
void checkPolygon(const std::vector<b2Vec2>& points) {
  const size_t count = points.size();
  if (count < 3 || count > b2_maxPolygonVertices) {
    throw IllegalArgumentException("Box2D: a polygon needs 3 to " + std::to_string(b2_maxPolygonVertices) +
                                   " points; got " + std::to_string(count));
  }
  // b2PolygonShape::Set merges points closer than half of b2_linearSlop, so a polygon that passes
  // here keeps its point count. Distances are compared squared, which spares the square root.
  const double weld = 0.5 * b2_linearSlop;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const double dx = static_cast<double>(points[i].x) - points[j].x;
      const double dy = static_cast<double>(points[i].y) - points[j].y;
      if (dx * dx + dy * dy < weld * weld) {
        throw IllegalArgumentException("Box2D: the polygon's points " + std::to_string(i) + " and " +
                                       std::to_string(j) + " are the same point");
      }
    }
  }
  // Strictly convex: every other point lies on the same side of each edge,
  // the same side for every edge.
  int side = 0;
  // Each edge is tested against every other point, not just the next one. A five-pointed star
  // drawn in one stroke turns the same way at each corner, yet its edges have points on both
  // sides, so only the full test refuses it.
  for (size_t i = 0; i < count; ++i) {
    const b2Vec2& a = points[i];
    const b2Vec2& b = points[(i + 1) % count];
    for (size_t k = 0; k < count; ++k) {
      if (k == i || k == (i + 1) % count) continue;
      const double c = cross(a, b, points[k]);
      const int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
      // The first sign found sets the side, so clockwise and counterclockwise outlines both pass;
      // a zero means a third point on the edge's line.
      if (s == 0 || (side != 0 && s != side)) {
        throw IllegalArgumentException("Box2D: the polygon is not convex, or has three points on a line");
      }
      side = s;
    }
  }
  // Sums a fan of triangles from point 0, each counted twice. For the unit square the two crosses
  // are 1 and 1, so the sum is 2 and the area 1; a clockwise outline gives a negative sum, hence
  // the fabs below.
  double area = 0;
  for (size_t i = 1; i + 1 < count; ++i) area += cross(points[0], points[i], points[i + 1]);
  // Written as a negated comparison so that a NaN area is refused too.
  if (!(std::fabs(area) * 0.5 > 4 * b2_epsilon) || !std::isfinite(area)) {
    throw IllegalArgumentException("Box2D: the polygon has no area");
  }
}

// A fixture as b2Body::ResetMassData reads it: its shape and density.
struct MassSource {
  // Borrowed from a live fixture or from createFixture's local shape, so a MassSource must not
  // outlive either.
  const b2Shape* shape;
  float density;
};

// The fixtures of body in Box2D's list order, with fixture `changed` at
// density changedDensity and without fixture `removed` (either may be null).
std::vector<MassSource> massSources(const b2Body* body, const b2Fixture* changed, float changedDensity,
                                    const b2Fixture* removed) {
  std::vector<MassSource> sources;
  // The list order matters: float sums depend on the order of their terms, and checkMassData has
  // to reach the same result as Box2D.
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if (f == removed) continue;
    sources.push_back(MassSource{f->GetShape(), f == changed ? changedDensity : f->GetDensity()});
  }
  return sources;
}

// Box2D asserts that a dynamic body whose fixtures give it rotational
// inertia keeps a positive inertia about its centre of mass. Finite input
// can still break that: a shape far from its body loses the inertia to float
// cancellation, a huge radius or density makes the mass infinite. The mass
// data is computed here as b2Body::ResetMassData computes it (in float, in
// the same order) and refused unless mass, centre and inertia come out
// finite with a positive inertia.
void checkMassData(const std::vector<MassSource>& sources, bool fixedRotation) {
  float mass = 0;
  float inertia = 0;
  b2Vec2 center(0, 0);
  for (const MassSource& source : sources) {
    // A body whose fixtures all have density 0 ends with mass 0 and inertia 0 and passes.
    if (source.density == 0.0f) continue;
    b2MassData data;
    source.shape->ComputeMass(&data, source.density);
    mass += data.mass;
    center += data.mass * data.center;
    inertia += data.I;
  }
  bool sound = std::isfinite(mass) && std::isfinite(inertia) && center.IsValid();
  // Until here center is the sum of mass times centre; dividing by the mass gives the centre of
  // mass. A mass of 0 skips the division. A tiny mass can have an infinite inverse, which is
  // refused as well.
  if (sound && mass > 0.0f) {
    const float inverse = 1.0f / mass;
    center *= inverse;
    sound = std::isfinite(inverse) && center.IsValid();
  }
  // Moves the inertia from the body's origin to its centre of mass: mass 2, centre (3,0) and
  // inertia 20 give 20 - 2 * 9 = 2. For a square of side 1 and density 1 placed 10000 away, the
  // subtracted term is 1e8, where neighbouring floats are 8 apart, so its own inertia of about
  // 0.17 is lost in rounding. With fixed rotation Box2D uses no inertia, so the test is skipped.
  if (sound && inertia > 0.0f && !fixedRotation) {
    inertia -= mass * b2Dot(center, center);
    sound = inertia > 0.0f && std::isfinite(1.0f / inertia);
  }
  if (!sound) {
    throw IllegalArgumentException(
        "Box2D: the body's fixtures would give it no finite mass and positive rotational inertia (a shape too "
        "large, too dense or too far from its body); mass " +
        numberText(mass) + ", inertia " + numberText(inertia));
  }
}

bool isDynamic(const b2Body* body) { return body->GetType() == b2_dynamicBody; }

// Records the contacts that begin during a step as pairs of fixture ids, taken from the user data
// that createFixture sets. It writes to a vector it does not own; step makes one on its stack for
// each call and detaches it from the world before returning.
class B2Listener : public b2ContactListener {
 public:
  explicit B2Listener(std::vector<ContactInfo>* contacts) : contacts(contacts) {}
  void BeginContact(b2Contact* contact) override {
    contacts->push_back(ContactInfo{static_cast<int32_t>(contact->GetFixtureA()->GetUserData().pointer),
                                    static_cast<int32_t>(contact->GetFixtureB()->GetUserData().pointer),
                                    contact->IsTouching()});
  }
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

 private:
  std::vector<ContactInfo>* contacts;
};

// Asks the page's function, in the middle of the step, whether two fixtures
// may collide. Anything but a boolean answer lets them.
class B2Filter : public b2ContactFilter {
 public:
  explicit B2Filter(const tarvo::SPFunction& function) : function(function) {}
  // Runs inside b2World::Step, so the function may call back into Box2DHelper while the step is
  // under way; that is what the stepping flag guards. This override replaces Box2D's default test,
  // so the category, mask and group bits of the fixtures do not decide anything in a world that
  // has a B2Filter.
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override {
    std::vector<tarvo::SPObject> arguments{
        tarvo::Number::NewInt32(static_cast<int32_t>(fixtureA->GetUserData().pointer)),
        tarvo::Number::NewInt32(static_cast<int32_t>(fixtureB->GetUserData().pointer))};
    tarvo::SPObject result;
    // A standard exception is logged and turned into an answer here, so that it does not unwind
    // through the middle of b2World::Step.
    try {
      result = function->invokeSync(arguments);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("js", "Error: b2ContactFilter function failed: %s", e.what());
      return true;
    }
    // The cast also yields null for a null result, so a function that returns nothing is logged
    // and the fixtures may collide.
    if (auto flag = std::dynamic_pointer_cast<tarvo::Boolean>(result)) return flag->boolValue();
    VREK_LOG_ERROR_TAG("js", "Error: b2ContactFilter function must return a bool value");
    return true;
  }

 private:
  tarvo::SPFunction function;
};

}  // namespace

// The range is tested before the cast, because converting a double beyond float's range is
// undefined behaviour: 1e39 is a finite double but is refused. NaN and the infinities fail the
// isfinite test.
float finiteFloat(double value, const std::string& what) {
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
    throw IllegalArgumentException("Box2D: " + what + " must be a finite number; got " + numberText(value));
  }
  return static_cast<float>(value);
}

// Clears the table directly and not through clear(), which can throw; an exception leaving a
// destructor would end the program.
Box2DHelper::~Box2DHelper() { worlds.clear(); }

// The pointer reaches into the worlds table, so it must not be kept past deleteWorld or clear. It
// makes no check for a running step; methods that must not run during one use unlockedWorld.
WorldInfo* Box2DHelper::findWorld(int32_t worldId) {
  auto found = worlds.find(worldId);
  return found == worlds.end() ? nullptr : &found->second;
}

const WorldInfo* Box2DHelper::getWorld(int32_t worldId) const {
  auto found = worlds.find(worldId);
  return found == worlds.end() ? nullptr : &found->second;
}

// Gives null for an unknown id and throws when the world is in a step, so callers handle the null
// in their own way and need no lock check.
WorldInfo* Box2DHelper::unlockedWorld(int32_t worldId, const char* operation) {
  WorldInfo* info = findWorld(worldId);
  // Both tests are needed. Box2D can look for new contacts at the start of Step before it locks
  // the world, and the page's filter function already runs then; only the stepping flag covers
  // that moment.
  if (info != nullptr && (info->stepping || info->world->IsLocked())) {
    throw IllegalStateException(std::string("Box2D: ") + operation + " is refused while world " +
                                std::to_string(worldId) + " steps");
  }
  return info;
}

b2Body* Box2DHelper::unlockedBody(int32_t worldId, int32_t bodyId, const char* operation) {
  WorldInfo* info = unlockedWorld(worldId, operation);
  if (info == nullptr) return nullptr;
  auto found = info->bodies.find(bodyId);
  return found == info->bodies.end() ? nullptr : found->second;
}

// The id is chosen before worlds[id] inserts the entry, since nextId reads the table's size.
int32_t Box2DHelper::createWorld(float gravityX, float gravityY, bool allowSleep) {
  auto world = std::make_unique<b2World>(b2Vec2(gravityX, gravityY));
  world->SetAllowSleeping(allowSleep);
  const int32_t id = nextId(worlds);
  worlds[id].world = std::move(world);
  return id;
}

// Erasing the entry destroys the b2World, which would pull it from under a running Step; hence the
// lock check first.
void Box2DHelper::deleteWorld(int32_t worldId) {
  if (unlockedWorld(worldId, "deleteWorld") == nullptr) return;
  worlds.erase(worldId);
}

void Box2DHelper::setGravity(int32_t worldId, float x, float y) {
  if (WorldInfo* info = findWorld(worldId)) info->world->SetGravity(b2Vec2(x, y));
}

void Box2DHelper::setContinuous(int32_t worldId, bool flag) {
  if (WorldInfo* info = findWorld(worldId)) info->world->SetContinuousPhysics(flag);
}

// Box2D clears forces by itself at the end of a step by default, so this drops what was applied
// since the last one.
void Box2DHelper::clearForces(int32_t worldId) {
  if (WorldInfo* info = findWorld(worldId)) info->world->ClearForces();
}

// Returns the new body's id, or -1 after logging an unknown world or a null type. A value of the
// wrong kind or out of range throws instead. Both outcomes come before CreateBody, so a refused
// definition leaves no body behind.
int32_t Box2DHelper::createBody(int32_t worldId, const SPDictionary& bodyDef) {
  WorldInfo* info = unlockedWorld(worldId, "createBody");
  if (info == nullptr) {
    VREK_LOG_ERROR("Can't create body because provided worldID %d doesn't exist", worldId);
    return -1;
  }
  b2BodyDef def;
  def.position = readVector(bodyDef, "position");
  def.linearVelocity = readVector(bodyDef, "linearVelocity");
  def.angle = readFloat(bodyDef, "angle", 0, 0);
  def.angularVelocity = readFloat(bodyDef, "angularVelocity", 0, 0);
  def.linearDamping = readFloat(bodyDef, "linearDamping", 0, 0);
  def.angularDamping = readFloat(bodyDef, "angularDamping", 0, 0);
  def.gravityScale = readFloat(bodyDef, "gravityScale", 1, 1);
  def.allowSleep = readBool(bodyDef, "allowSleep", true, true);
  def.awake = readBool(bodyDef, "awake", true, true);
  def.fixedRotation = readBool(bodyDef, "fixedRotation", false, false);
  def.bullet = readBool(bodyDef, "bullet", false, false);
  def.enabled = readBool(bodyDef, "active", true, true);
  // Without the key the type stays b2BodyDef's default, static. A null value is an error here,
  // unlike the other keys, where null stands for a default.
  if (bodyDef->hasKey("type")) {
    tarvo::SPNumber type = bodyDef->getCheckedValue<tarvo::Number>("type", false);
    if (!type) {
      VREK_LOG_ERROR("Recieved unknown body type. Should be 0,1 or 2");
      return -1;
    }
    requireBodyType(type->int32Value());
    def.type = static_cast<b2BodyType>(type->int32Value());
  }
  b2Body* body = info->world->CreateBody(&def);
  const int32_t id = nextId(info->bodies);
  info->bodies[id] = body;
  // Lets getObjectContacts get from a b2Body back to its id without searching the table.
  body->GetUserData().pointer = static_cast<uintptr_t>(id);
  return id;
}

// Unknown ids return quietly even during a step; the lock check comes after the lookup and before
// anything is changed.
void Box2DHelper::deleteBody(int32_t worldId, int32_t bodyId) {
  WorldInfo* info = findWorld(worldId);
  if (info == nullptr) return;
  auto found = info->bodies.find(bodyId);
  if (found == info->bodies.end()) return;
  unlockedWorld(worldId, "deleteBody");
  b2Body* body = found->second;
  // The ids must go before DestroyBody, because this loop walks the body's own fixture list, which
  // is freed with the body. Each fixture has one table entry, so the search stops at the erase,
  // which also invalidates the iterator.
  for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    for (auto it = info->fixtures.begin(); it != info->fixtures.end(); ++it) {
      if (it->second == fixture) {
        info->fixtures.erase(it);
        break;
      }
    }
  }
  // Box2D destroys the body's joints with it; their ids go too, so that no
  // later call reaches a destroyed joint.
  for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
    for (auto it = info->joints.begin(); it != info->joints.end(); ++it) {
      if (it->second == edge->joint) {
        info->joints.erase(it);
        break;
      }
    }
  }
  info->world->DestroyBody(body);
  info->bodies.erase(found);
}

b2Body* Box2DHelper::getBody(int32_t worldId, int32_t bodyId) const {
  const WorldInfo* info = getWorld(worldId);
  if (info == nullptr) return nullptr;
  auto found = info->bodies.find(bodyId);
  return found == info->bodies.end() ? nullptr : found->second;
}

// Reads the definition into local shapes, checks it, and only then calls CreateFixture. A missing
// part or unknown shape type is logged and gives -1; a bad value throws. Either way the body is
// unchanged.
int32_t Box2DHelper::createFixture(int32_t worldId, int32_t bodyId, const SPDictionary& fixtureDef) {
  b2Body* body = unlockedBody(worldId, bodyId, "createFixture");
  if (body == nullptr) {
    VREK_LOG_ERROR("Error, object %d of world %d doesn't exist ", bodyId, worldId);
    return -1;
  }
  WorldInfo* info = findWorld(worldId);
  b2FixtureDef def;
  def.friction = readFloat(fixtureDef, "friction", 0.2f, 0);
  def.restitution = readFloat(fixtureDef, "restitution", 0, 0);
  def.density = readFloat(fixtureDef, "density", 0, 1);
  def.isSensor = readBool(fixtureDef, "isSensor", false, false);
  requireNonNegative(def.friction, "'friction'");
  requireNonNegative(def.density, "'density'");
  SPDictionary shape = fixtureDef->getCheckedValue<tarvo::Dictionary>("shape", false);
  if (!shape) {
    VREK_LOG_ERROR("Error, shape element not provided in fixture definition dictionary");
    return -1;
  }
  tarvo::SPString type = shape->getCheckedValue<tarvo::String>("type", false);
  if (!type) {
    VREK_LOG_ERROR("Error, shape type not provided in fixture definition dictionary");
    return -1;
  }
  const std::string typeName = type->toString();
  // All three shapes are declared outside the branches because def.shape points to one of them
  // until CreateFixture, which makes its own copy.
  b2CircleShape circle;
  b2PolygonShape polygon;
  b2EdgeShape edge;
  if (typeName == "circle") {
    circle.m_radius = readFloat(shape, "radius", 1, 1);
    // The negated test would refuse NaN along with 0 and negative radii.
    if (!(circle.m_radius > 0)) {
      throw IllegalArgumentException("Box2D: a circle's radius must be above 0; got " + numberText(circle.m_radius));
    }
    def.shape = &circle;
  } else if (typeName == "box") {
    const float width = readFloat(shape, "width", 1, 1);
    const float height = readFloat(shape, "height", 1, 1);
    // SetAsBox takes half the width and half the height, so width 1 and height 1 make a box 2 by 2
    // with area 4. The area is computed in double so that an overflow shows up as a value above
    // FLT_MAX.
    const double area = 4.0 * width * height;
    if (!(width > 0) || !(height > 0) || !(area > 4 * b2_epsilon) || area > FLT_MAX) {
      throw IllegalArgumentException("Box2D: a box needs a width and a height above 0 and an area; got " +
                                     numberText(width) + " by " + numberText(height));
    }
    polygon.SetAsBox(width, height);
    def.shape = &polygon;
  } else if (typeName == "edge") {
    edge.SetTwoSided(b2Vec2(readFloat(shape, "p1x", 0, 0), readFloat(shape, "p1y", 0, 0)),
                     b2Vec2(readFloat(shape, "p2x", 0, 0), readFloat(shape, "p2y", 0, 0)));
    def.shape = &edge;
  } else if (typeName == "polygon") {
    tarvo::SPArray vertices = shape->getCheckedValue<tarvo::Array>("vertices", false);
    if (!vertices) {
      VREK_LOG_ERROR("Error, shape type doesn't include expected vertices element");
      return -1;
    }
    // The array is flat: x0, y0, x1, y1 and so on. Integer division drops an unpaired last number,
    // so 7 numbers make 3 points.
    std::vector<b2Vec2> points(vertices->size() / 2, b2Vec2(0, 0));
    for (size_t i = 0; i < points.size(); ++i) {
      auto x = std::dynamic_pointer_cast<tarvo::Number>(vertices->get(static_cast<uint32_t>(2 * i)));
      auto y = std::dynamic_pointer_cast<tarvo::Number>(vertices->get(static_cast<uint32_t>(2 * i + 1)));
      if (!x || !y) {
        VREK_LOG_ERROR("Fixture definition vertex is not a number as expected");
        // The point stays at (0,0) and still counts; checkPolygon then judges the outline with it
        // in place.
        continue;
      }
      points[i].Set(finiteFloat(x->doubleValue(), "a polygon's x"), finiteFloat(y->doubleValue(), "a polygon's y"));
    }
    checkPolygon(points);
    polygon.Set(points.data(), static_cast<int32>(points.size()));
    def.shape = &polygon;
  } else {
    VREK_LOG_ERROR("Error, unknown shape type '%s' in fixture definition dictionary", typeName.c_str());
    return -1;
  }
  if (fixtureDef->hasKey("filter")) {
    if (SPDictionary filter = fixtureDef->getCheckedValue<tarvo::Dictionary>("filter", false)) {
      auto bits = [&filter](const char* key, int32_t defaultValue) {
        tarvo::SPNumber value = filter->getCheckedValue<tarvo::Number>(key, false);
        return value ? value->int32Value() : defaultValue;
      };
      def.filter.categoryBits = static_cast<uint16>(bits("categoryBits", 1) & 0xFFFF);
      def.filter.maskBits = static_cast<uint16>(bits("maskBits", 0xFFFF) & 0xFFFF);
      // Keeps the low 16 bits and reads them as signed: -1 stays -1, 65535 also becomes -1, and
      // 40000 becomes -25536. The sign matters to Box2D's default filter, where a shared negative
      // group never collides and a shared positive one always does.
      def.filter.groupIndex = static_cast<int16>(static_cast<uint16>(bits("groupIndex", 0) & 0xFFFF));
    }
  }
  // Tested before the id is used, so the increment below cannot overflow. The last id given out is
  // INT_MAX - 1.
  if (info->nextFixtureId == INT_MAX) {
    VREK_LOG_ERROR("Error, world %d has given out every fixture id", worldId);
    return -1;
  }
  // Only dynamic bodies get mass from their fixtures; for the others setType makes this check if
  // they become dynamic later.
  if (isDynamic(body)) {
    // Box2D puts the new fixture first in the body's list.
    std::vector<MassSource> sources{MassSource{def.shape, def.density}};
    for (const MassSource& source : massSources(body, nullptr, 0, nullptr)) sources.push_back(source);
    checkMassData(sources, body->IsFixedRotation());
  }
  b2Fixture* fixture = body->CreateFixture(&def);
  // Fixture ids come from a counter and are not reused within a world, unlike body and joint ids.
  // A recorded contact may therefore name a deleted fixture, but not a newer one in its place.
  const int32_t id = info->nextFixtureId;
  if (id >= INT_MAX - 20) {
    VREK_LOG_ERROR("Approaching the maximum number of fixtures created in the life of a box2D world! (INT_MAX)");
  }
  // Set in time for the filter and listener: Box2D looks for a new fixture's contacts in the next
  // step, not in CreateFixture.
  fixture->GetUserData().pointer = static_cast<uintptr_t>(id);
  info->fixtures[id] = fixture;
  ++info->nextFixtureId;
  return id;
}

void Box2DHelper::deleteFixture(int32_t worldId, int32_t fixtureId) {
  WorldInfo* info = findWorld(worldId);
  if (info == nullptr) return;
  auto found = info->fixtures.find(fixtureId);
  if (found == info->fixtures.end()) return;
  unlockedWorld(worldId, "deleteFixture");
  b2Body* body = found->second->GetBody();
  // DestroyFixture recomputes the body's mass from the fixtures that remain, so the check is made
  // on those. If it throws, the fixture and its id both stay.
  if (isDynamic(body)) checkMassData(massSources(body, nullptr, 0, found->second), body->IsFixedRotation());
  body->DestroyFixture(found->second);
  info->fixtures.erase(found);
}

// Logs an unknown world or fixture, so the fixture setters need no message of their own; getBody
// stays silent.
b2Fixture* Box2DHelper::getFixture(int32_t worldId, int32_t fixtureId) const {
  const WorldInfo* info = getWorld(worldId);
  if (info == nullptr) {
    VREK_LOG_ERROR("Error, worldID does not exist");
    return nullptr;
  }
  auto found = info->fixtures.find(fixtureId);
  if (found == info->fixtures.end()) {
    VREK_LOG_ERROR("Error, fixtureID does not exist");
    return nullptr;
  }
  return found->second;
}

namespace {

// The two bodies of a joint definition; both must be bodies of the world,
// and different ones (Box2D asserts otherwise).
bool jointBodies(const Box2DHelper& helper, int32_t worldId, const SPDictionary& jointDef, const char* name,
                 b2Body*& bodyA, b2Body*& bodyB) {
  // Returns false, after logging, only when a body value is missing or null, and the caller then
  // returns -1; an id that names no body throws. The bodies are written straight into the caller's
  // joint definition.
  tarvo::SPNumber a = jointDef->getCheckedValue<tarvo::Number>("bodyA", false);
  tarvo::SPNumber b = jointDef->getCheckedValue<tarvo::Number>("bodyB", false);
  if (!a || !b) {
    VREK_LOG_ERROR("%s received invalid bodyA or bodyB value in jointDef. They should be numbers", name);
    return false;
  }
  bodyA = helper.getBody(worldId, a->int32Value());
  bodyB = helper.getBody(worldId, b->int32Value());
  if (bodyA == nullptr || bodyB == nullptr) {
    throw IllegalArgumentException(std::string("Box2D: ") + name + " needs two bodies of world " +
                                   std::to_string(worldId) + "; body " +
                                   std::to_string(bodyA == nullptr ? a->int32Value() : b->int32Value()) +
                                   " does not exist");
  }
  if (bodyA == bodyB) {
    throw IllegalArgumentException(std::string("Box2D: ") + name + " needs two different bodies; got body " +
                                   std::to_string(a->int32Value()) + " twice");
  }
  return true;
}

}  // namespace

int32_t Box2DHelper::createDistanceJoint(int32_t worldId, const SPDictionary& jointDef) {
  WorldInfo* info = unlockedWorld(worldId, "createDistanceJoint");
  if (info == nullptr) {
    VREK_LOG_ERROR("Invalid worldID value in createDistanceJoint: %d", worldId);
    return -1;
  }
  b2DistanceJointDef def;
  if (!jointBodies(*this, worldId, jointDef, "CreateDistanceJoint", def.bodyA, def.bodyB)) return -1;
  def.collideConnected = false;
  def.localAnchorA = readVector(jointDef, "localAnchorA");
  def.localAnchorB = readVector(jointDef, "localAnchorB");
  def.length = readFloat(jointDef, "length", 1, 1);
  // Absent means 0 and so a rigid joint, while null means 1 and so a spring of 1 Hz.
  const float frequencyHz = readFloat(jointDef, "frequencyHz", 0, 1);
  const float dampingRatio = readFloat(jointDef, "dampingRatio", 0, 1);
  requireNonNegative(def.length, "'length'");
  requireNonNegative(frequencyHz, "'frequencyHz'");
  requireNonNegative(dampingRatio, "'dampingRatio'");
  // b2LinearStiffness works from the bodies' masses at this moment, so mass changed later does not
  // alter the spring. Two bodies of mass 2 have a reduced mass of 1; at 1 Hz and damping ratio 0.5
  // that gives a stiffness of about 39.5 and a damping of about 6.28.
  if (frequencyHz > 0) {
    // A spring around the length.
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
  } else {
    // Rigid: the length is held exactly.
    def.minLength = def.length;
    def.maxLength = def.length;
  }
  b2Joint* joint = info->world->CreateJoint(&def);
  const int32_t id = nextId(info->joints);
  info->joints[id] = joint;
  return id;
}

int32_t Box2DHelper::createRevoluteJoint(int32_t worldId, const SPDictionary& jointDef) {
  WorldInfo* info = unlockedWorld(worldId, "createRevoluteJoint");
  if (info == nullptr) {
    VREK_LOG_ERROR("Invalid worldID value in createRevoluteJoint: %d", worldId);
    return -1;
  }
  b2RevoluteJointDef def;
  if (!jointBodies(*this, worldId, jointDef, "CreateRevoluteJoint", def.bodyA, def.bodyB)) return -1;
  def.collideConnected = false;
  def.localAnchorA = readVector(jointDef, "localAnchorA");
  def.localAnchorB = readVector(jointDef, "localAnchorB");
  def.enableLimit = readBool(jointDef, "enableLimit", false, false);
  def.referenceAngle = readFloat(jointDef, "referenceAngle", 0, 0);
  def.lowerAngle = readFloat(jointDef, "lowerAngle", 0, 0);
  def.upperAngle = readFloat(jointDef, "upperAngle", 0, 0);
  def.enableMotor = readBool(jointDef, "enableMotor", false, false);
  def.maxMotorTorque = readFloat(jointDef, "maxMotorTorque", 0, 0);
  def.motorSpeed = readFloat(jointDef, "motorSpeed", 0, 0);
  // Applies even when enableLimit is false. An absent angle counts as 0, so a definition with
  // lowerAngle 0.5 and no upperAngle is refused.
  if (def.lowerAngle > def.upperAngle) {
    throw IllegalArgumentException("Box2D: a revolute joint's lowerAngle " + numberText(def.lowerAngle) +
                                   " is above its upperAngle " + numberText(def.upperAngle));
  }
  b2Joint* joint = info->world->CreateJoint(&def);
  const int32_t id = nextId(info->joints);
  info->joints[id] = joint;
  return id;
}

void Box2DHelper::destroyJoint(int32_t worldId, int32_t jointId) {
  WorldInfo* info = findWorld(worldId);
  if (info == nullptr) {
    VREK_LOG_ERROR("Invalid worldID value in destroyJoint: %d", worldId);
    return;
  }
  auto found = info->joints.find(jointId);
  if (found == info->joints.end()) {
    VREK_LOG_ERROR("Invalid jointID value in destroyJoint: %d", jointId);
    return;
  }
  unlockedWorld(worldId, "destroyJoint");
  // The pointer is copied out first, because the erase ends the life of the iterator that holds
  // it.
  b2Joint* joint = found->second;
  info->joints.erase(found);
  info->world->DestroyJoint(joint);
}

int32_t Box2DHelper::getBodyCount(int32_t worldId) const {
  const WorldInfo* info = getWorld(worldId);
  return info == nullptr ? 0 : info->world->GetBodyCount();
}

void Box2DHelper::clear() {
  // Looks at all worlds before clearing, so a refusal leaves every one of them in place.
  for (const auto& entry : worlds) {
    if (entry.second.stepping) throw IllegalStateException("Box2D: the worlds cannot be cleared while one steps");
  }
  worlds.clear();
}

// Runs one step and leaves its new contacts in the world's list for getLastContacts. The filter
// function may step a different world, but a nested step of the same one throws in unlockedWorld.
void Box2DHelper::step(int32_t worldId, float timeStep, int32_t velocityIterations, int32_t positionIterations) {
  // Box2D runs each solver loop as many times as asked, within the frame.
  if (velocityIterations < 0 || velocityIterations > MAX_SOLVER_ITERATIONS || positionIterations < 0 ||
      positionIterations > MAX_SOLVER_ITERATIONS) {
    throw IllegalArgumentException("Box2D: the velocity and position iterations of a step must be 0 to " +
                                   std::to_string(MAX_SOLVER_ITERATIONS) + "; got " +
                                   std::to_string(velocityIterations) + " and " + std::to_string(positionIterations));
  }
  WorldInfo* info = unlockedWorld(worldId, "step");
  if (info == nullptr) {
    VREK_LOG_ERROR("Box2DHelper::step received a world ID that doesn't exist: %d", worldId);
    return;
  }
  // Empties the previous step's contacts, so the list covers one step only. An unknown world or
  // refused arguments do not reach this line.
  info->contacts.clear();
  B2Listener listener(&info->contacts);
  info->world->SetContactListener(&listener);
  info->stepping = true;
  try {
    info->world->Step(timeStep, velocityIterations, positionIterations);
  } catch (...) {
    // A filter call can still throw something other than a std::exception. The flag must be reset,
    // or clear() would go on refusing, and the listener must be detached before its stack frame
    // goes.
    info->stepping = false;
    info->world->SetContactListener(nullptr);
    throw;
  }
  info->stepping = false;
  // Box2D also reports ended contacts when a body or fixture is destroyed between steps; a
  // listener left attached would then be a dangling pointer.
  info->world->SetContactListener(nullptr);
}

// The list belongs to the world: the next step overwrites it and deleteWorld frees it, so callers
// should copy what they want to keep.
const std::vector<ContactInfo>* Box2DHelper::getLastContacts(int32_t worldId) const {
  const WorldInfo* info = getWorld(worldId);
  if (info == nullptr) {
    VREK_LOG_ERROR("Box2DHelper::getLastContacts received a world ID that doesn't exist: %d", worldId);
    return nullptr;
  }
  return &info->contacts;
}

// Gives one entry per touching contact, not per body. Box2D makes a contact for each pair of
// fixtures, so a body resting on the floor with two fixtures lists the floor's id twice. An
// unknown body gives an empty list.
std::vector<int32_t> Box2DHelper::getObjectContacts(int32_t worldId, int32_t bodyId) const {
  std::vector<int32_t> ids;
  b2Body* body = getBody(worldId, bodyId);
  if (body == nullptr) return ids;
  for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    if (edge->contact->IsTouching()) ids.push_back(static_cast<int32_t>(edge->other->GetUserData().pointer));
  }
  return ids;
}

// One float for the body count and four per body, so 3 bodies need 13. The count comes from Box2D
// and writeStepResult loops over the bodies table; they agree because createBody and deleteBody
// change both.
size_t Box2DHelper::stepResultSize(int32_t worldId) const {
  return 4 * static_cast<size_t>(getBodyCount(worldId)) + 1;
}

// The buffer must hold stepResultSize floats, with no body created in between. One body with id 0,
// centre (2,3) and angle 0 is written as 1, 0, 2, 3, 0. For an unknown world nothing is written,
// not even the count.
void Box2DHelper::writeStepResult(int32_t worldId, float* out) const {
  const WorldInfo* info = getWorld(worldId);
  if (info == nullptr) return;
  out[0] = static_cast<float>(info->bodies.size());
  float* element = out + 1;
  for (const auto& entry : info->bodies) {
    // This is the centre of mass, which differs from the position given to setBodyTransform when
    // the fixtures are not centred on the body's origin.
    const b2Vec2& centre = entry.second->GetWorldCenter();
    element[0] = static_cast<float>(entry.first);
    element[1] = centre.x;
    element[2] = centre.y;
    element[3] = entry.second->GetAngle();
    element += 4;
  }
}

void Box2DHelper::setContactFilter(int32_t worldId, const tarvo::SPFunction& function) {
  WorldInfo* info = unlockedWorld(worldId, "setContactFilter");
  if (info == nullptr) {
    VREK_LOG_ERROR("Error: Unknown box2d worldID %d", worldId);
    return;
  }
  auto filter = std::make_shared<B2Filter>(function);
  // The world is pointed at the new filter before the assignment below releases the old one, so it
  // does not hold a freed filter in between. The world keeps only a raw pointer;
  // info->contactFilter is what keeps the object alive.
  info->world->SetContactFilter(filter.get());
  info->contactFilter = filter;
}

void Box2DHelper::setBodyTransform(int32_t worldId, int32_t bodyId, float x, float y, float angle) {
  if (b2Body* body = unlockedBody(worldId, bodyId, "setBodyTransform")) body->SetTransform(b2Vec2(x, y), angle);
}

// Uses getBody and not unlockedBody, so a filter function may call it during a step; it changes
// only the body's own state, no contacts or lists. Box2D ignores it for a static body and wakes
// the body for a velocity other than zero.
void Box2DHelper::setLinearVelocity(int32_t worldId, int32_t bodyId, float x, float y) {
  if (b2Body* body = getBody(worldId, bodyId)) body->SetLinearVelocity(b2Vec2(x, y));
}

void Box2DHelper::setAngularVelocity(int32_t worldId, int32_t bodyId, float omega) {
  if (b2Body* body = getBody(worldId, bodyId)) body->SetAngularVelocity(omega);
}

// Enabling or disabling a body adds or removes its entries in Box2D's collision structures and
// destroys contacts, so it must not happen during a step.
void Box2DHelper::setActive(int32_t worldId, int32_t bodyId, bool flag) {
  if (b2Body* body = unlockedBody(worldId, bodyId, "setActive")) body->SetEnabled(flag);
}

// Putting a body to sleep also sets its velocities, force and torque to zero in Box2D.
void Box2DHelper::setAwake(int32_t worldId, int32_t bodyId, bool flag) {
  if (b2Body* body = getBody(worldId, bodyId)) body->SetAwake(flag);
}

void Box2DHelper::setLinearDamping(int32_t worldId, int32_t bodyId, float damping) {
  if (b2Body* body = getBody(worldId, bodyId)) body->SetLinearDamping(damping);
}

void Box2DHelper::setAngularDamping(int32_t worldId, int32_t bodyId, float damping) {
  if (b2Body* body = getBody(worldId, bodyId)) body->SetAngularDamping(damping);
}

// Box2D applies forces only to dynamic bodies, and drops one given to a sleeping body when wake is
// false.
void Box2DHelper::applyForceToCenter(int32_t worldId, int32_t bodyId, float x, float y, bool wake) {
  if (b2Body* body = getBody(worldId, bodyId)) body->ApplyForceToCenter(b2Vec2(x, y), wake);
}

// The point px, py is in world coordinates. Away from the centre of mass the force turns the body
// as well: (0,10) applied 2 to the right of it adds a torque of 20.
void Box2DHelper::applyForce(int32_t worldId, int32_t bodyId, float x, float y, float px, float py, bool wake) {
  if (b2Body* body = getBody(worldId, bodyId)) body->ApplyForce(b2Vec2(x, y), b2Vec2(px, py), wake);
}

void Box2DHelper::applyTorque(int32_t worldId, int32_t bodyId, float torque, bool wake) {
  if (b2Body* body = getBody(worldId, bodyId)) body->ApplyTorque(torque, wake);
}

// Changes the velocity at once, without waiting for a step: an impulse of (4,0) through the centre
// of a body of mass 2 adds 2 to its x velocity.
void Box2DHelper::applyImpulse(int32_t worldId, int32_t bodyId, float x, float y, float px, float py, bool wake) {
  if (b2Body* body = getBody(worldId, bodyId)) body->ApplyLinearImpulse(b2Vec2(x, y), b2Vec2(px, py), wake);
}

void Box2DHelper::setFixedRotation(int32_t worldId, int32_t bodyId, bool flag) {
  b2Body* body = getBody(worldId, bodyId);
  if (body == nullptr) return;
  // Box2D recomputes the mass data when the flag changes.
  if (isDynamic(body) && flag != body->IsFixedRotation()) {
    checkMassData(massSources(body, nullptr, 0, nullptr), flag);
  }
  body->SetFixedRotation(flag);
}

void Box2DHelper::setType(int32_t worldId, int32_t bodyId, int32_t type) {
  requireBodyType(type);
  b2Body* body = unlockedBody(worldId, bodyId, "setType");
  if (body == nullptr) return;
  // Fixtures added while the body was static or kinematic had no mass check, so it is made now,
  // before the type changes.
  if (type == b2_dynamicBody) checkMassData(massSources(body, nullptr, 0, nullptr), body->IsFixedRotation());
  body->SetType(static_cast<b2BodyType>(type));
}

void Box2DHelper::setBullet(int32_t worldId, int32_t bodyId, bool flag) {
  if (b2Body* body = getBody(worldId, bodyId)) body->SetBullet(flag);
}

void Box2DHelper::setSensor(int32_t worldId, int32_t fixtureId, bool flag) {
  if (b2Fixture* fixture = getFixture(worldId, fixtureId)) fixture->SetSensor(flag);
}

void Box2DHelper::setDensity(int32_t worldId, int32_t fixtureId, float density) {
  requireNonNegative(density, "a density");
  b2Fixture* fixture = getFixture(worldId, fixtureId);
  if (fixture == nullptr) return;
  // Box2D reads the density at the body's next mass computation.
  b2Body* body = fixture->GetBody();
  // SetDensity itself does not recompute the mass. Checking now refuses the bad density here, not
  // at some later createFixture or deleteFixture that would bring it into effect.
  if (isDynamic(body)) checkMassData(massSources(body, fixture, density, nullptr), body->IsFixedRotation());
  fixture->SetDensity(density);
}

// Contacts that already exist keep the friction they were made with; Box2D mixes the two fixtures'
// values when a contact is created. The same holds for setRestitution.
void Box2DHelper::setFriction(int32_t worldId, int32_t fixtureId, float friction) {
  requireNonNegative(friction, "a friction");
  if (b2Fixture* fixture = getFixture(worldId, fixtureId)) fixture->SetFriction(friction);
}

void Box2DHelper::setRestitution(int32_t worldId, int32_t fixtureId, float restitution) {
  if (b2Fixture* fixture = getFixture(worldId, fixtureId)) fixture->SetRestitution(restitution);
}

}  // namespace box2d
}  // namespace service
}  // namespace merovand
}  // namespace com
