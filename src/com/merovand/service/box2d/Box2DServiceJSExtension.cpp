/*
 * Turns positional calls from the page into Box2DHelper operations. makeCall hashes the function
 * name, finds its row in the map that init builds from the table at the end, tests the arguments
 * against the row's letters and then runs the row's handler. Handlers cast their arguments without
 * testing them, so they rely on that check having passed. createWorld, step and getLastContacts
 * share one float array: each first makes it large enough and then looks up its storage again
 * before writing. Until init has run the map is empty and every name counts as unknown.
 */
#include "com/merovand/service/box2d/Box2DServiceJSExtension.h"

#include "tarvo/Array.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/util/MurmurHash.h"

namespace com {
namespace merovand {
namespace service {
namespace box2d {

using tarvo::Number;
using tarvo::SPError;
using tarvo::SPObject;
typedef std::vector<SPObject> Arguments;

namespace {

// Readers of arguments that checkArguments has tested.
int32_t id(const Arguments& arguments, size_t index) {
  // The cast is unchecked, so the index must be one that the table marks 'i'. Step's iteration
  // counts and setType's body type are read through here as well.
  return static_cast<const Number*>(arguments[index].get())->int32Value();
}

// Reads an 'f' argument. A value that finiteFloat refuses leaves as an exception naming the
// position counted from 0, so the third argument of setDensity is "argument 2 of setDensity".
// Handlers call this while building the helper's arguments, so a refused number stops the call
// before the world is touched.
float number(const Arguments& arguments, size_t index, const std::string& functionName) {
  return finiteFloat(static_cast<const Number*>(arguments[index].get())->doubleValue(),
                     "argument " + std::to_string(index) + " of " + functionName);
}

// Only for positions marked 'b', since the cast is unchecked. Optional flags go through wake
// instead.
bool flag(const Arguments& arguments, size_t index) {
  return static_cast<const tarvo::Boolean*>(arguments[index].get())->boolValue();
}

// The result shares ownership with the argument; the dictionary is not copied. The position must
// be marked 'o'.
tarvo::SPDictionary object(const Arguments& arguments, size_t index) {
  return std::static_pointer_cast<tarvo::Dictionary>(arguments[index]);
}

// An optional wake flag: absent, null or not a boolean counts as true.
bool wake(const Arguments& arguments, size_t index) {
  // The index lies past the required letters, so checkArguments has neither counted nor typed this
  // argument. That is why it needs a reader that tolerates a missing entry.
  return tarvo::js::AbstractJavaScriptExtension::getCheckedDefaultValue<tarvo::Boolean>(arguments, index,
                                                                                       tarvo::Boolean(true))
      ->boolValue();
}

// Builds a new two-element array, x before y, on each call. Unlike the shared result array, a
// later call does not overwrite it.
SPObject pair(const b2Vec2& value) {
  tarvo::SPArray array = tarvo::Array::New();
  array->add(Number::NewFloat32(value.x));
  array->add(Number::NewFloat32(value.y));
  return array;
}

}  // namespace

Box2DServiceJSExtension::Box2DServiceJSExtension() {}

Box2DServiceJSExtension::~Box2DServiceJSExtension() {}

tarvo::SPClass Box2DServiceJSExtension::getClass() const { return classObject; }

std::string Box2DServiceJSExtension::getName() { return "VREK_SRV_BOX2D"; }

std::string Box2DServiceJSExtension::getVersion() { return "MirethJS Box2D extension 1 (Box2D 2.4)"; }

void Box2DServiceJSExtension::init(const tarvo::framework::SPServiceContext&) {
  // Emptying the map first lets init run again; otherwise the entries of the earlier run would
  // trip the duplicate test below.
  handlers.clear();
  // The table carries no count: the loop ends at the row whose name is null, so that row has to
  // stay last. A row placed after it would never be registered.
  for (const Entry* entry = ENTRIES; entry->name != nullptr; ++entry) {
    const uint64_t hash = tarvo::util::MurmurHash64A(std::string(entry->name));
    // A second entry with the same hash would replace the first and make its function unreachable,
    // so start-up fails instead. Listing one name twice in the table raises here too.
    if (handlers.count(hash) != 0) {
      VREK_THROW(tarvo::IllegalArgumentException, "Looks like two Box2D handlers produce the same hash");
    }
    // The map stores pointers into the static table, which lives as long as the program, so
    // nothing here needs to be freed.
    handlers[hash] = entry;
  }
}

void Box2DServiceJSExtension::end() {}

void Box2DServiceJSExtension::dependenciesSolved(const tarvo::framework::SPServiceContext&) {
  VREK_LOG_DEBUG("dependenciesSolved");
}

// Nothing is prepared here: the result array is made by the first call that needs it, when there
// is a page to make it for.
void Box2DServiceJSExtension::initialize(const tarvo::js::SPJavaScriptService&) {}

// The dispatch map is kept, because only init fills it. The array is released along with the
// worlds, so the next call that needs one makes a new one.
void Box2DServiceJSExtension::finalize(const tarvo::js::SPJavaScriptService&) {
  resultArray.reset();
  physics.clear();
}

// An unknown name or a failed check answers an empty object after a log line. Exceptions from the
// argument check or the handler are not caught here and pass on to the caller.
SPObject Box2DServiceJSExtension::makeCall(const std::string& functionName, const Arguments& arguments,
                                           SPError& error) {
  // Lookup must use the same hash function as init, or no name would be found.
  auto found = handlers.find(tarvo::util::MurmurHash64A(functionName));
  // The entry answers only to its own name: another text that happens to
  // share the hash reaches nothing.
  if (found == handlers.end() || functionName != found->second->name) {
    VREK_LOG_ERROR("Unknown functionName in Box2D extension: %s", functionName.c_str());
    return SPObject();
  }
  const Entry& entry = *found->second;
  if (!checkArguments(entry, functionName, arguments)) return SPObject();
  // The handler is a pointer to a member function, so it is called on this object and sees the
  // same worlds and result array as the other handlers.
  return (this->*entry.handler)(functionName, arguments, error);
}

// Compares the arguments with the letters of the entry, one letter for each required position.
// Extra arguments are let through unchecked, which is how the optional wake flag arrives:
// applyTorque has "iif", so three or four arguments pass and two are logged and refused.
bool Box2DServiceJSExtension::checkArguments(const Entry& entry, const std::string& functionName,
                                             const Arguments& arguments) const {
  // The letters must not be null here. The closing row of the table does have null letters, but
  // init never puts it into the map.
  const std::string required = entry.required;
  if (arguments.size() < required.size()) {
    VREK_LOG_ERROR("Received incorrect parameters in function %s. Returning null", functionName.c_str());
    return false;
  }
  // A function argument is checked first, and raises when it is not one.
  for (size_t i = 0; i < required.size(); ++i) {
    if (required[i] == 'F') {
      // Called only for its exception; the value is dropped, and the handler casts the argument
      // again later.
      getCheckedValue<tarvo::Function>(arguments, "contactFilterFunction", static_cast<uint32_t>(i));
    }
  }
  for (size_t i = 0; i < required.size(); ++i) {
    // dynamic_cast on a null pointer gives null, so a null argument in a required position fails
    // like one of the wrong type.
    const tarvo::Object* argument = arguments[i].get();
    bool valid = true;
    switch (required[i]) {
      // Ids and plain numbers take the same test here. They part ways in the handler, which reads
      // the first with id and the second with number, where finiteness is checked.
      case 'i':
      case 'f':
        valid = dynamic_cast<const Number*>(argument) != nullptr;
        break;
      case 'b':
        valid = dynamic_cast<const tarvo::Boolean*>(argument) != nullptr;
        break;
      case 'o':
        valid = dynamic_cast<const tarvo::Dictionary*>(argument) != nullptr;
        break;
      // 'F' ends up here, already tested by the first loop. A letter without a case of its own
      // would accept any argument, so a new letter needs one.
      default:
        break;
    }
    if (!valid) {
      VREK_LOG_ERROR("Received incorrect parameters in function %s. Returning null", functionName.c_str());
      return false;
    }
  }
  return true;
}

float* Box2DServiceJSExtension::resultData(size_t& length) const {
  // Set before the first return, so a null result always comes with length 0 and callers that loop
  // up to length do nothing.
  length = 0;
  if (!resultArray) return nullptr;
  // The array's own page's global context, while it lives.
  const tarvo::js::SPJSProtectedObject* array = resultArray->getProtectedArray();
  // Both the pointer and the protected object it points to can be empty; either one leaves ctx
  // null, which the test below turns into a null result.
  JSGlobalContextRef ctx = array != nullptr && *array ? (*array)->getContext() : nullptr;
  JSValueRef value = resultArray->getJSValue();
  if (ctx == nullptr || value == nullptr) return nullptr;
  uint32_t byteLength = 0;
  void* data = nullptr;
  if (!tarvo::js::getJSFloat32ArrayData(ctx, JSValueToObject(ctx, value, nullptr), byteLength, data) ||
      data == nullptr) {
    return nullptr;
  }
  // The engine reports bytes while callers count floats: 2404 bytes are 601 elements.
  length = byteLength / sizeof(float);
  return static_cast<float*>(data);
}

// Keeps the current array when it still has storage for n floats and otherwise replaces it. The
// old contents are not carried over, so callers write their results after this call, and the page
// has to use the array a call returns rather than one it kept.
void Box2DServiceJSExtension::ensureResultCapacity(size_t n) {
  size_t length = 0;
  // An array that has lost its storage gives null here and is replaced just like one that is too
  // short.
  if (resultData(length) != nullptr && length >= n) return;
  // Host entry: an extension's calls carry no context, and the page's proxy
  // makes the calling page current while it calls.
  tarvo::js::PageRuntime* context = tarvo::js::PageRuntime::getExistingInstance();
  // Tested before the old array is released, so this failure leaves resultArray as it was.
  if (context == nullptr || context->getGlobalContext() == nullptr) {
    throw tarvo::IllegalStateException("Box2D: there is no page to hand the result array to");
  }
  resultArray.reset();
  // Integer arithmetic rounds down but never below n: 401 gives 601, 5 gives 7 and 1 gives 1. The
  // spare room lets a slowly growing world keep the same array over many steps.
  resultArray = tarvo::js::makeFloat32ArrayWrapper(context->getGlobalContext(), static_cast<uint32_t>((3 * n) / 2));
}

// Answers the new world's id, not the array. The world is created last, so a refused number or a
// missing page leaves no world behind.
SPObject Box2DServiceJSExtension::Handler_createWorld(const std::string& functionName, const Arguments& arguments,
                                                      SPError&) {
  const float gravityX = number(arguments, 0, functionName);
  const float gravityY = number(arguments, 1, functionName);
  // In the layout of writeStepResult, 401 floats hold the count and four values for each of 100
  // bodies (1 + 4 * 100).
  ensureResultCapacity(401);
  size_t length = 0;
  float* data = resultData(length);
  // The second bound covers missing storage: length is then 0 and data is not touched. The array
  // is shared by all worlds, so this also overwrites the results of an earlier step in another
  // world.
  for (size_t i = 0; i < 401 && i < length; ++i) data[i] = std::numeric_limits<float>::infinity();
  return Number::NewFloat64(physics.createWorld(gravityX, gravityY, flag(arguments, 2)));
}

SPObject Box2DServiceJSExtension::Handler_createBody(const std::string&, const Arguments& arguments, SPError&) {
  // A failed creation reaches the page as the number -1, not as null.
  return Number::NewInt32(physics.createBody(id(arguments, 0), object(arguments, 1)));
}

SPObject Box2DServiceJSExtension::Handler_createFixture(const std::string&, const Arguments& arguments, SPError&) {
  return Number::NewInt64(physics.createFixture(id(arguments, 0), id(arguments, 1), object(arguments, 2)));
}

SPObject Box2DServiceJSExtension::Handler_setBodyTransform(const std::string& functionName,
                                                           const Arguments& arguments, SPError&) {
  // C++ does not fix the order in which these arguments are evaluated, so when several numbers are
  // bad, any one of them may be the one named in the exception.
  physics.setBodyTransform(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName),
                           number(arguments, 3, functionName), number(arguments, 4, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_step(const std::string& functionName, const Arguments& arguments,
                                               SPError&) {
  const int32_t worldId = id(arguments, 0);
  physics.step(worldId, number(arguments, 1, functionName), id(arguments, 2), id(arguments, 3));
  // The contact filter may have run page code during the step: the array's
  // storage is looked up only now.
  const size_t needed = physics.stepResultSize(worldId);
  // The size is taken after the step and depends on the world, so this may swap in a new array.
  ensureResultCapacity(needed);
  size_t length = 0;
  float* data = resultData(length);
  // writeStepResult is not told the length, so this comparison is what keeps it within the
  // storage. When nothing is written, the array goes back with whatever it held.
  if (data != nullptr && length >= needed) physics.writeStepResult(worldId, data);
  return resultArray;
}

SPObject Box2DServiceJSExtension::Handler_getLastContacts(const std::string&, const Arguments& arguments, SPError&) {
  // The list is read in place through this pointer, so it has to stay unchanged until the loop
  // below is done. A missing world counts as zero contacts.
  const std::vector<ContactInfo>* contacts = physics.getLastContacts(id(arguments, 0));
  const size_t count = contacts != nullptr ? contacts->size() : 0;
  // One float for the count and three for each contact: two contacts need 7.
  ensureResultCapacity(3 * count + 1);
  size_t length = 0;
  float* data = resultData(length);
  if (data == nullptr || length < 3 * count + 1) return resultArray;
  // The array is usually longer than the data and may hold older values behind it, so the page
  // needs the count to know where to stop.
  data[0] = static_cast<float>(count);
  for (size_t i = 0; i < count; ++i) {
    const ContactInfo& contact = (*contacts)[i];
    // Contact i fills elements 1 + 3i to 3 + 3i, so the second contact sits at 4, 5 and 6. A float
    // holds whole numbers exactly up to 16777216, which bounds the ids that can be passed this
    // way.
    data[1 + 3 * i] = static_cast<float>(contact.fixtureA);
    data[2 + 3 * i] = static_cast<float>(contact.fixtureB);
    data[3 + 3 * i] = contact.touching ? 1.0f : 0.0f;
  }
  return resultArray;
}

SPObject Box2DServiceJSExtension::Handler_deleteBody(const std::string&, const Arguments& arguments, SPError&) {
  physics.deleteBody(id(arguments, 0), id(arguments, 1));
  // The empty object is also what makeCall gives after an unknown name or a failed check, so the
  // page cannot tell these apart by the answer.
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_deleteFixture(const std::string&, const Arguments& arguments, SPError&) {
  // The second number is a fixture id, as it is for setSensor, setDensity, setFriction and
  // setRestitution. Fixtures are numbered apart from bodies, and the argument check cannot notice
  // a mix-up because both are 'i'.
  physics.deleteFixture(id(arguments, 0), id(arguments, 1));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_deleteWorld(const std::string&, const Arguments& arguments, SPError&) {
  physics.deleteWorld(id(arguments, 0));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setGravity(const std::string& functionName, const Arguments& arguments,
                                                     SPError&) {
  physics.setGravity(id(arguments, 0), number(arguments, 1, functionName), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_clearForces(const std::string&, const Arguments& arguments, SPError&) {
  physics.clearForces(id(arguments, 0));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setContinuous(const std::string&, const Arguments& arguments, SPError&) {
  physics.setContinuous(id(arguments, 0), flag(arguments, 1));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setSensor(const std::string&, const Arguments& arguments, SPError&) {
  physics.setSensor(id(arguments, 0), id(arguments, 1), flag(arguments, 2));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setDensity(const std::string& functionName, const Arguments& arguments,
                                                     SPError&) {
  // getMass keeps answering the former mass after this, until Box2D recomputes the body's mass for
  // another reason.
  physics.setDensity(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setFriction(const std::string& functionName, const Arguments& arguments,
                                                      SPError&) {
  physics.setFriction(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setRestitution(const std::string& functionName,
                                                         const Arguments& arguments, SPError&) {
  physics.setRestitution(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_getObjectContacts(const std::string&, const Arguments& arguments,
                                                            SPError&) {
  tarvo::SPArray result = tarvo::Array::New();
  // The list is returned by value and lives until the loop ends. A body that touches through
  // several contacts appears once for each of them.
  for (int32_t other : physics.getObjectContacts(id(arguments, 0), id(arguments, 1))) {
    result->add(Number::NewInt32(other));
  }
  return result;
}

SPObject Box2DServiceJSExtension::Handler_createDistanceJoint(const std::string&, const Arguments& arguments,
                                                              SPError&) {
  return Number::NewInt32(physics.createDistanceJoint(id(arguments, 0), object(arguments, 1)));
}

SPObject Box2DServiceJSExtension::Handler_createRevoluteJoint(const std::string&, const Arguments& arguments,
                                                              SPError&) {
  // Both kinds of joint share one table and one numbering, so destroyJoint takes an id from
  // either.
  return Number::NewInt32(physics.createRevoluteJoint(id(arguments, 0), object(arguments, 1)));
}

SPObject Box2DServiceJSExtension::Handler_destroyJoint(const std::string&, const Arguments& arguments, SPError&) {
  physics.destroyJoint(id(arguments, 0), id(arguments, 1));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setLinearVelocity(const std::string& functionName,
                                                            const Arguments& arguments, SPError&) {
  physics.setLinearVelocity(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName),
                            number(arguments, 3, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_getWorldCenter(const std::string&, const Arguments& arguments, SPError&) {
  b2Body* body = physics.getBody(id(arguments, 0), id(arguments, 1));
  // This is the centre of mass in world coordinates, which need not be the body's origin. A
  // missing body answers null rather than a pair.
  return body != nullptr ? pair(body->GetWorldCenter()) : SPObject();
}

SPObject Box2DServiceJSExtension::Handler_getLocalCenter(const std::string&, const Arguments& arguments, SPError&) {
  b2Body* body = physics.getBody(id(arguments, 0), id(arguments, 1));
  // The same centre in the body's own coordinates, so moving or turning the body does not change
  // it.
  return body != nullptr ? pair(body->GetLocalCenter()) : SPObject();
}

SPObject Box2DServiceJSExtension::Handler_getLinearVelocity(const std::string&, const Arguments& arguments,
                                                            SPError&) {
  b2Body* body = physics.getBody(id(arguments, 0), id(arguments, 1));
  return body != nullptr ? pair(body->GetLinearVelocity()) : SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setAngularVelocity(const std::string& functionName,
                                                             const Arguments& arguments, SPError&) {
  physics.setAngularVelocity(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_getAngularVelocity(const std::string&, const Arguments& arguments,
                                                             SPError&) {
  b2Body* body = physics.getBody(id(arguments, 0), id(arguments, 1));
  // Null marks a missing body, which keeps it distinct from 0 for a body that is not turning.
  return body != nullptr ? Number::NewFloat64(body->GetAngularVelocity()) : SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setActive(const std::string&, const Arguments& arguments, SPError&) {
  physics.setActive(id(arguments, 0), id(arguments, 1), flag(arguments, 2));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_isAwake(const std::string&, const Arguments& arguments, SPError&) {
  b2Body* body = physics.getBody(id(arguments, 0), id(arguments, 1));
  // A missing body answers false here, not null as the velocity and centre getters do.
  return Number::NewBoolean(body != nullptr && body->IsAwake());
}

SPObject Box2DServiceJSExtension::Handler_setAwake(const std::string&, const Arguments& arguments, SPError&) {
  physics.setAwake(id(arguments, 0), id(arguments, 1), flag(arguments, 2));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setLinearDamping(const std::string& functionName,
                                                           const Arguments& arguments, SPError&) {
  physics.setLinearDamping(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_applyForceToCenter(const std::string& functionName,
                                                             const Arguments& arguments, SPError&) {
  // The table requires four arguments for this function, so the optional flag is the fifth, at
  // index 4.
  physics.applyForceToCenter(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName),
                             number(arguments, 3, functionName), wake(arguments, 4));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_applyForce(const std::string& functionName, const Arguments& arguments,
                                                     SPError&) {
  physics.applyForce(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName),
                     number(arguments, 3, functionName), number(arguments, 4, functionName),
                     number(arguments, 5, functionName), wake(arguments, 6));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_applyTorque(const std::string& functionName, const Arguments& arguments,
                                                      SPError&) {
  // A torque is a single number, so the wake flag moves up to index 3.
  physics.applyTorque(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName), wake(arguments, 3));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_applyImpulse(const std::string& functionName, const Arguments& arguments,
                                                       SPError&) {
  physics.applyImpulse(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName),
                       number(arguments, 3, functionName), number(arguments, 4, functionName),
                       number(arguments, 5, functionName), wake(arguments, 6));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setFixedRotation(const std::string&, const Arguments& arguments,
                                                           SPError&) {
  physics.setFixedRotation(id(arguments, 0), id(arguments, 1), flag(arguments, 2));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setType(const std::string&, const Arguments& arguments, SPError&) {
  // The third number is a body type and not an id: in Box2D 0 is static, 1 kinematic and 2
  // dynamic. The helper refuses other values.
  physics.setType(id(arguments, 0), id(arguments, 1), id(arguments, 2));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setContactFilter(const std::string&, const Arguments& arguments,
                                                           SPError&) {
  // The cast needs no test because checkArguments raises for an 'F' argument that is not a
  // function. The function is then called from inside later steps, where page code can call back
  // into this extension.
  physics.setContactFilter(id(arguments, 0), std::static_pointer_cast<tarvo::Function>(arguments[1]));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_getMass(const std::string&, const Arguments& arguments, SPError&) {
  b2Body* body = physics.getBody(id(arguments, 0), id(arguments, 1));
  // 0 does not prove that the body is missing, since Box2D also gives static and kinematic bodies
  // a mass of 0.
  return Number::NewFloat64(body != nullptr ? body->GetMass() : 0.0);
}

SPObject Box2DServiceJSExtension::Handler_setAngularDamping(const std::string& functionName,
                                                            const Arguments& arguments, SPError&) {
  physics.setAngularDamping(id(arguments, 0), id(arguments, 1), number(arguments, 2, functionName));
  return SPObject();
}

SPObject Box2DServiceJSExtension::Handler_setBullet(const std::string&, const Arguments& arguments, SPError&) {
  physics.setBullet(id(arguments, 0), id(arguments, 1), flag(arguments, 2));
  return SPObject();
}

// The page's functions, in the order init registers them.
const Box2DServiceJSExtension::Entry Box2DServiceJSExtension::ENTRIES[] = {
    {"createWorld", "ffb", &Box2DServiceJSExtension::Handler_createWorld},
    {"createBody", "io", &Box2DServiceJSExtension::Handler_createBody},
    {"createFixture", "iio", &Box2DServiceJSExtension::Handler_createFixture},
    {"setBodyTransform", "iifff", &Box2DServiceJSExtension::Handler_setBodyTransform},
    {"step", "ifii", &Box2DServiceJSExtension::Handler_step},
    {"getLastContacts", "i", &Box2DServiceJSExtension::Handler_getLastContacts},
    {"deleteBody", "ii", &Box2DServiceJSExtension::Handler_deleteBody},
    {"deleteFixture", "ii", &Box2DServiceJSExtension::Handler_deleteFixture},
    {"deleteWorld", "i", &Box2DServiceJSExtension::Handler_deleteWorld},
    {"setGravity", "iff", &Box2DServiceJSExtension::Handler_setGravity},
    {"clearForces", "i", &Box2DServiceJSExtension::Handler_clearForces},
    {"setContinuous", "ib", &Box2DServiceJSExtension::Handler_setContinuous},
    {"setSensor", "iib", &Box2DServiceJSExtension::Handler_setSensor},
    {"setDensity", "iif", &Box2DServiceJSExtension::Handler_setDensity},
    {"setFriction", "iif", &Box2DServiceJSExtension::Handler_setFriction},
    {"setRestitution", "iif", &Box2DServiceJSExtension::Handler_setRestitution},
    {"getObjectContacts", "ii", &Box2DServiceJSExtension::Handler_getObjectContacts},
    {"createDistanceJoint", "io", &Box2DServiceJSExtension::Handler_createDistanceJoint},
    {"createRevoluteJoint", "io", &Box2DServiceJSExtension::Handler_createRevoluteJoint},
    {"destroyJoint", "ii", &Box2DServiceJSExtension::Handler_destroyJoint},
    {"setLinearVelocity", "iiff", &Box2DServiceJSExtension::Handler_setLinearVelocity},
    {"getWorldCenter", "ii", &Box2DServiceJSExtension::Handler_getWorldCenter},
    {"getLocalCenter", "ii", &Box2DServiceJSExtension::Handler_getLocalCenter},
    {"getLinearVelocity", "ii", &Box2DServiceJSExtension::Handler_getLinearVelocity},
    {"setAngularVelocity", "iif", &Box2DServiceJSExtension::Handler_setAngularVelocity},
    {"getAngularVelocity", "ii", &Box2DServiceJSExtension::Handler_getAngularVelocity},
    {"setActive", "iib", &Box2DServiceJSExtension::Handler_setActive},
    {"isAwake", "ii", &Box2DServiceJSExtension::Handler_isAwake},
    {"setAwake", "iib", &Box2DServiceJSExtension::Handler_setAwake},
    {"setLinearDamping", "iif", &Box2DServiceJSExtension::Handler_setLinearDamping},
    {"applyForceToCenter", "iiff", &Box2DServiceJSExtension::Handler_applyForceToCenter},
    {"applyForce", "iiffff", &Box2DServiceJSExtension::Handler_applyForce},
    {"applyTorque", "iif", &Box2DServiceJSExtension::Handler_applyTorque},
    {"applyImpulse", "iiffff", &Box2DServiceJSExtension::Handler_applyImpulse},
    {"setFixedRotation", "iib", &Box2DServiceJSExtension::Handler_setFixedRotation},
    {"setType", "iii", &Box2DServiceJSExtension::Handler_setType},
    {"setContactFilter", "iF", &Box2DServiceJSExtension::Handler_setContactFilter},
    {"getMass", "ii", &Box2DServiceJSExtension::Handler_getMass},
    {"setAngularDamping", "iif", &Box2DServiceJSExtension::Handler_setAngularDamping},
    {"setBullet", "iib", &Box2DServiceJSExtension::Handler_setBullet},
    {nullptr, nullptr, nullptr},
};

}  // namespace box2d
}  // namespace service
}  // namespace merovand
}  // namespace com
