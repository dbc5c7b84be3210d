// The physics extension called from a page: ids, the shared result array, a
// twin world driven directly through Box2D, joints, the contact filter, the
// argument rules and every input that must be refused before Box2D sees it.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <vector>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "com/merovand/service/box2d/Box2DServiceJSExtension.h"
#include "tarvo/js/page/JSTypedArrayWrapper.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using com::merovand::service::box2d::Box2DServiceJSExtension;

// Fixture for tests that reach the extension the way a page does, through makeCall. Scripts
// evaluated in one test share the page's globals, so a variable such as w or s set by one eval is
// still there for the next. Results come back as text or as a copied float array, and the
// extension object is at hand for looking at the native side directly.
class Box2DExtensionTest : public JSContextTest {
 protected:
  // The order matters: the base class makes the context, the extension is initialised before the
  // context gets it, and it must be published before a script can read ext.VREK_SRV_BOX2D.
  void SetUp() override {
    JSContextTest::SetUp();
    extension = std::make_shared<Box2DServiceJSExtension>();
    extension->init(framework::SPServiceContext());
    context->addExtension(extension);
    context->publishExtensions();
    context->notifyExtensionsPageLoaded();
    // B passes its arguments on with apply, so makeCall sees exactly as many as the test wrote;
    // the rows about too few arguments and the case with an extra one depend on that. thrown turns
    // an exception into text and answers 'no exception' when the call returns, so both outcomes
    // can be compared as strings.
    eval("var box2d = ext.VREK_SRV_BOX2D;"
         "function B() { return box2d.makeCall.apply(box2d, arguments); }"
         "function thrown(f) { try { f(); return 'no exception'; } catch (e) { return String(e); } }");
  }

  // The floats of the Float32Array the script answers.
  std::vector<float> floats(const std::string& script) {
    // The script may hold several statements; its last expression is the answer, which is why
    // callers end theirs with the name of the array.
    JSValueRef value = eval(script);
    std::vector<float> result;
    if (value == nullptr) return result;
    uint32_t byteLength = 0;
    void* data = nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    // Anything but a Float32Array, such as the null answered for a badly formed call, is recorded
    // as a failure with its script; the empty result then also trips a size check in the caller.
    if (!js::getJSFloat32ArrayData(ctx, object, byteLength, data)) {
      ADD_FAILURE() << "not a Float32Array: " << script;
      return result;
    }
    const float* values = static_cast<const float*>(data);
    // The floats must be copied: the extension writes later answers into the same array, so a
    // pointer kept from a step would show contacts after getLastContacts. The length arrives in
    // bytes, so 2404 bytes make 601 floats.
    result.assign(values, values + byteLength / sizeof(float));
    return result;
  }

  // The call is refused with an exception that names the extension and
  // says why.
  void expectRefused(const std::string& call, const std::string& message) {
    const std::string text = evalText("thrown(function() { " + call + "; })");
    // rfind with start position 0 can match nowhere but at the very beginning, so this is a
    // "starts with" test. The reason is then looked for anywhere in the text, which lets callers
    // pass just a fragment of it.
    EXPECT_EQ(text.rfind("Exception calling 'VREK_SRV_BOX2D' extension with '", 0), 0u) << text;
    EXPECT_NE(text.find(message), std::string::npos) << text;
  }

  // Held here as well as handed to the context, so a test can inspect the worlds and the result
  // array from C++, even after the page has been reloaded.
  std::shared_ptr<Box2DServiceJSExtension> extension;
};

// Worlds and bodies count from 0 and fixtures from 1, separately in each world. A gap is not
// refilled: with body 0 deleted, 1 and 2 remain and the next is 3. Deleting 3 makes 3 come up
// again, whereas deleting fixture 3 leads on to 4.
TEST_F(Box2DExtensionTest, IdsAreGivenPerWorldAndReusedOnlyByTheirRule) {
  // The asserts build on each other, so their order cannot be changed freely. The world made with
  // the extra argument gets id 2, for example, and the last line needs it: 2.9 is cut to 2, where
  // the first body gets id 0.
  check("assert(B('createWorld', 0, 10, true) === 0, 'first world');"
        "assert(B('createWorld', 0, 10, true) === 1, 'second world');"
        "var bodies = [0, 1, 2].map(function() { return B('createBody', 0, {type: 2}); });"
        "assert(bodies.join() === '0,1,2', 'bodies ' + bodies);"
        "var fixtures = bodies.map(function(b) { return B('createFixture', 0, b, {shape: {type: 'circle'}}); });"
        "assert(fixtures.join() === '1,2,3', 'fixtures ' + fixtures);"
        "assert(B('createBody', 1, {}) === 0, 'a second world starts at 0');"
        "assert(B('createFixture', 1, 0, {shape: {type: 'box'}}) === 1, 'and its fixtures at 1');"
        "B('deleteBody', 0, 0);"
        "assert(B('createBody', 0, {}) === 3, 'deleting 0 of 0,1,2 gives 3');"
        "B('deleteBody', 0, 3);"
        "assert(B('createBody', 0, {}) === 3, 'deleting the last gives it back');"
        "B('deleteFixture', 0, 3);"
        "assert(B('createFixture', 0, 1, {shape: {type: 'box'}}) === 4, 'fixture ids are never reused');"
        "assert(B('createBody', 0, {type: null}) === -1, 'a null type makes no body');"
        "assert(B('createBody', 7, {}) === -1, 'an unknown world makes no body');"
        "assert(B('createWorld', 0, 10, true, 'extra') === 2, 'extra arguments are ignored');"
        "assert(B('createBody', 2.9, {}) === 0, 'ids are truncated');");
}

// Pages may keep the array between calls, so its identity is part of the contract: the same object
// is refilled as long as the answer fits, and another one is made just when it does not.
TEST_F(Box2DExtensionTest, TheResultArrayIsSharedAndOnlyGrows) {
  // In a fresh extension a step of a missing world answers one element: 0.
  std::vector<float> missing = floats("B('step', 5, 1/60, 8, 3)");
  EXPECT_EQ(missing, std::vector<float>{0.0f});
  std::vector<float> created = floats("B('createWorld', 0, 0, true); var a = B('step', 5, 1/60, 8, 3); a");
  // Both sizes seen in this test fit the same sum, room for the bodies plus half as much again
  // plus the count: 400 * 1.5 + 1 = 601 here, and 800 * 1.5 + 1 = 1201 for 200 bodies further
  // down.
  ASSERT_EQ(created.size(), 601u);
  // Creating a world marks elements 0 to 400 with infinity, which is the count and four values for
  // 100 bodies. The test makes no claim about the 200 elements after them.
  for (size_t i = 0; i <= 400; ++i) ASSERT_TRUE(std::isinf(created[i])) << i;
  std::vector<float> stepped =
      floats("for (var i = 0; i < 3; ++i) B('createBody', 0, {position: {x: i, y: 2 * i}, angle: 0.5});"
             "var s = B('step', 0, 1/60, 8, 3); s");
  EXPECT_EQ(evalText("s === a"), "true");
  ASSERT_GE(stepped.size(), 13u);
  // The count comes first, then id, x, y and angle for each body. There is no gravity and nothing
  // moves, and the values chosen are exact in a float, so they can be compared without a
  // tolerance.
  const std::vector<float> expected{3, 0, 0, 0, 0.5f, 1, 1, 2, 0.5f, 2, 2, 4, 0.5f};
  EXPECT_EQ(std::vector<float>(stepped.begin(), stepped.begin() + 13), expected);
  // A later createWorld marks the same object again.
  EXPECT_EQ(evalText("B('createWorld', 0, 0, true); String(s[0]) + String(s[400])"), "InfinityInfinity");
  // 200 bodies need 801 elements: a new array of 1201, the old one stays as
  // it was.
  EXPECT_EQ(evalText("for (var i = 0; i < 197; ++i) B('createBody', 0, {});"
                     "var big = B('step', 0, 1/60, 8, 3); [big === s, big.length, big[0], s[0]].join()"),
            "false,1201,200,Infinity");
  // Contacts overwrite the same object; no contact began in world 1.
  EXPECT_EQ(evalText("var c = B('getLastContacts', 1); [c === big, c[0]].join()"), "true,0");
}

// Both worlds advance in lockstep and are compared bit for bit. That works because Box2D gives the
// same results for the same calls in the same order, so a body, fixture or joint added to one
// scene must be added to the other at the same place, with the same values.
TEST_F(Box2DExtensionTest, AWorldSteppedThroughThePageMatchesBox2DDrivenDirectly) {
  // The same scene through the page and straight through Box2D: a ground,
  // boxes, circles and a polygon falling onto it, a rigid distance joint and
  // a motorised revolute joint.
  eval("var w = B('createWorld', 0, -10, true);"
       "var ground = B('createBody', w, {type: 0, position: {x: 0, y: -1}});"
       "B('createFixture', w, ground, {shape: {type: 'box', width: 20, height: 1}, friction: 0.6});"
       "for (var i = 0; i < 6; ++i) {"
       "  var b = B('createBody', w, {type: 2, position: {x: i * 0.7 - 2, y: 2 + i * 1.1}, angle: i * 0.3});"
       "  var shape = i % 3 == 0 ? {type: 'circle', radius: 0.4}"
       "            : i % 3 == 1 ? {type: 'box', width: 0.3, height: 0.5}"
       "            : {type: 'polygon', vertices: [0, 0, 1, 0, 0.5, 0.8]};"
       "  B('createFixture', w, b, {shape: shape, density: 1 + i, restitution: 0.2});"
       "}"
       "B('createDistanceJoint', w, {bodyA: 1, bodyB: 2, length: 1.5});"
       "B('createRevoluteJoint', w, {bodyA: 0, bodyB: 3, localAnchorA: {x: 1, y: 1},"
       "  enableMotor: true, maxMotorTorque: 50, motorSpeed: 1});");

  b2World world(b2Vec2(0, -10));
  // Matches the true passed to createWorld. A body that sleeps in one world and not in the other
  // would end the exact agreement.
  world.SetAllowSleeping(true);
  std::vector<b2Body*> bodies;
  std::vector<b2Fixture*> fixtures;
  {
    b2BodyDef def;
    def.position.Set(0, -1);
    bodies.push_back(world.CreateBody(&def));
    b2PolygonShape box;
    // SetAsBox takes half sizes, and the page's width and height are passed on as such: width 20
    // and height 1 give a ground 40 wide and 2 high. With its centre at y = -1, its top lies at y
    // = 0.
    box.SetAsBox(20, 1);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = 0.6f;
    fixtures.push_back(bodies[0]->CreateFixture(&fixture));
  }
  for (int i = 0; i < 6; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // The sums are done in double and rounded once at the end, because that is how the script's
    // numbers reach the page's world. Float arithmetic throughout could differ in the last bit,
    // and the exact comparison below would fail.
    def.position.Set(static_cast<float>(i * 0.7 - 2), static_cast<float>(2 + i * 1.1));
    def.angle = static_cast<float>(i * 0.3);
    b2Body* body = world.CreateBody(&def);
    bodies.push_back(body);
    // All three shapes are built on each pass and one is picked by i % 3, as in the script: bodies
    // 1 and 4 are circles, 2 and 5 boxes, 3 and 6 triangles. They may be locals because
    // CreateFixture clones the shape it is given.
    b2CircleShape circle;
    circle.m_radius = 0.4f;
    b2PolygonShape box;
    box.SetAsBox(0.3f, 0.5f);
    b2PolygonShape triangle;
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0.5f, 0.8f)};
    triangle.Set(points, 3);
    b2FixtureDef fixture;
    fixture.shape = i % 3 == 0 ? static_cast<b2Shape*>(&circle)
                               : (i % 3 == 1 ? static_cast<b2Shape*>(&box) : static_cast<b2Shape*>(&triangle));
    fixture.density = static_cast<float>(1 + i);
    fixture.restitution = 0.2f;
    fixtures.push_back(body->CreateFixture(&fixture));
  }
  // Gives the fixtures the ids the page's world hands out, 1 to 7 in order of creation, so that
  // contact records from both sides can be compared as plain numbers.
  for (size_t i = 0; i < fixtures.size(); ++i) fixtures[i]->GetUserData().pointer = i + 1;
  b2DistanceJointDef distance;
  distance.bodyA = bodies[1];
  distance.bodyB = bodies[2];
  distance.length = 1.5f;
  // Equal limits make the joint rigid, which the page gets by naming a length and no frequencyHz.
  // The two bodies start about 1.30 apart, at (-2, 2) and (-1.3, 3.1), so the solver has to push
  // them out to 1.5 from the start.
  distance.minLength = distance.maxLength = 1.5f;
  world.CreateJoint(&distance);
  b2RevoluteJointDef revolute;
  revolute.bodyA = bodies[0];
  revolute.bodyB = bodies[3];
  // Anchor (1, 1) on the ground body, whose centre is at (0, -1), is the world point (1, 0). Body
  // 3 is held there by its own origin, as no anchor is given for it on either side.
  revolute.localAnchorA.Set(1, 1);
  revolute.enableMotor = true;
  revolute.maxMotorTorque = 50;
  revolute.motorSpeed = 1;
  world.CreateJoint(&revolute);

  // Writes down what getLastContacts should report: three floats for a contact that began, the two
  // fixture ids in Box2D's order and whether they touch.
  struct Recorder : b2ContactListener {
    void BeginContact(b2Contact* contact) override {
      records.push_back(static_cast<float>(contact->GetFixtureA()->GetUserData().pointer));
      records.push_back(static_cast<float>(contact->GetFixtureB()->GetUserData().pointer));
      records.push_back(contact->IsTouching() ? 1.0f : 0.0f);
    }
    std::vector<float> records;
  } recorder;
  world.SetContactListener(&recorder);

  size_t contactsSeen = 0;
  for (int frame = 0; frame < 180; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // getLastContacts covers a single step, so the records of the frame before have to go first.
    recorder.records.clear();
    // The step must be the same float as the page's 1/60, with the same iteration counts;
    // otherwise the worlds drift apart.
    world.Step(1.0f / 60, 8, 3);
    std::vector<float> page = floats("B('step', w, 1/60, 8, 3)");
    // At least 1 + 4 * 7 = 29 elements. The shared array is usually longer, and what lies behind
    // the last body is left over and not compared.
    ASSERT_GE(page.size(), 1 + 4 * bodies.size());
    ASSERT_EQ(page[0], static_cast<float>(bodies.size()));
    for (size_t i = 0; i < bodies.size(); ++i) {
      ASSERT_EQ(page[1 + 4 * i], static_cast<float>(i));
      // The page is told the centre of mass, not the body's position. For the triangles the two
      // differ, since their vertices are not centred on the body's origin.
      ASSERT_EQ(page[2 + 4 * i], bodies[i]->GetWorldCenter().x);
      ASSERT_EQ(page[3 + 4 * i], bodies[i]->GetWorldCenter().y);
      ASSERT_EQ(page[4 + 4 * i], bodies[i]->GetAngle());
    }
    std::vector<float> contacts = floats("B('getLastContacts', w)");
    // Element 0 is the number of contacts and three floats follow for each, so 2 contacts must go
    // with 6 recorded floats. Checking this first keeps the range taken below in line with the
    // page's own count.
    ASSERT_EQ(contacts[0] * 3, static_cast<float>(recorder.records.size()));
    ASSERT_EQ(std::vector<float>(contacts.begin() + 1, contacts.begin() + 1 + recorder.records.size()),
              recorder.records);
    contactsSeen += recorder.records.size() / 3;
  }
  // Two empty lists would agree as well, so this makes sure that the comparison above had contacts
  // to compare.
  EXPECT_GT(contactsSeen, 3u);
  // The falling bodies came to rest on the ground and touch it now.
  EXPECT_EQ(evalText("B('getObjectContacts', w, 0).length > 0"), "true");
}

// Follows joint ids through creation, destruction by id and the deletion of a body, then checks
// that the extension and Box2D agree on what is left.
TEST_F(Box2DExtensionTest, JointsAreMadeChangedAndDestroyedByIdAndGoWithTheirBodies) {
  // Collects the errors of the whole script in order. Two refused creations and two calls of
  // destroyJoint on ids that are gone must give exactly four messages.
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // Joint 1 is destroyed once without a message, so the second call for it logs; joint 2 links
  // bodies 2 and 3 and vanishes with body 3, as does joint 3. Joint 0 is left. Its length is read
  // from the step's array, where elements 2 and 3 are the centre of body 0 and 6 and 7 that of
  // body 1.
  check("var w = B('createWorld', 0, -10, true);"
        "for (var i = 0; i < 4; ++i) B('createFixture', w, B('createBody', w, {type: 2, position: {x: i * 2}}),"
        "                             {shape: {type: 'circle', radius: 0.5}, density: 1});"
        "assert(B('createDistanceJoint', w, {bodyA: 0, bodyB: 1, length: 2}) === 0, 'rigid distance');"
        "assert(B('createDistanceJoint', w, {bodyA: 1, bodyB: 2, frequencyHz: 4, dampingRatio: 0.5}) === 1, 'spring');"
        "assert(B('createRevoluteJoint', w, {bodyA: 2, bodyB: 3, enableLimit: true, lowerAngle: -1, upperAngle: 1})"
        "       === 2, 'revolute');"
        "assert(B('createDistanceJoint', w, {bodyA: 0}) === -1, 'bodyB missing');"
        "assert(B('createRevoluteJoint', 9, {bodyA: 0, bodyB: 1}) === -1, 'unknown world');"
        "B('destroyJoint', w, 1);"
        "assert(B('createDistanceJoint', w, {bodyA: 0, bodyB: 3}) === 3, 'ids 0 and 2 taken: 3');"
        "B('deleteBody', w, 3);"
        "B('destroyJoint', w, 1); B('destroyJoint', w, 2);"
        "for (var i = 0; i < 120; ++i) B('step', w, 1/60, 8, 3);"
        "var p = B('step', w, 1/60, 8, 3);"
        "var d = Math.hypot(p[6] - p[2], p[7] - p[3]);"
        "assert(Math.abs(d - 2) < 0.01, 'the rigid joint holds its length: ' + d);");
  // Joints 2 and 3 went with body 3: destroying them only logs.
  EXPECT_EQ(errors.messages(), (std::vector<std::string>{"CreateDistanceJoint received invalid bodyA or bodyB value in "
                                                         "jointDef. They should be numbers",
                                                         "Invalid worldID value in createRevoluteJoint: 9",
                                                         "Invalid jointID value in destroyJoint: 1",
                                                         "Invalid jointID value in destroyJoint: 2"}));
  const auto* world = extension->getPhysics().getWorld(0);
  ASSERT_NE(world, nullptr);
  // Box2D itself destroys the joints of a deleted body, so the extension must drop its entries for
  // them too, or its map would keep pointers to freed joints. Joint 0 has to be the one left on
  // both sides.
  EXPECT_EQ(world->joints.size(), 1u);
  EXPECT_EQ(world->world->GetJointCount(), 1);
}

// The filter is a script function called with two fixture ids in the middle of a step. It decides
// whether the pair collides, and it must not be able to change or step the world that is calling
// it.
TEST_F(Box2DExtensionTest, TheContactFilterDecidesWhichFixturesCollide) {
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // A body's y is element 1 + 4 * id + 2, so 7 for the kept box and 11 for the ghost. The kept box
  // has half height 0.5 and settles near y = 0.5 on a ground whose top is at 0; the ghost falls
  // freely for 120 steps, about 20 m. The calls inside the filter are wrapped in thrown, so that
  // their exceptions don't stop it from giving its answer.
  check("var w = B('createWorld', 0, -10, true);"
        "var ground = B('createBody', w, {position: {x: 0, y: -1}});"
        "var g = B('createFixture', w, ground, {shape: {type: 'box', width: 10, height: 1}});"
        "var kept = B('createBody', w, {type: 2, position: {x: -3, y: 1}});"
        "B('createFixture', w, kept, {shape: {type: 'box', width: 0.5, height: 0.5}, density: 1});"
        "var ghost = B('createBody', w, {type: 2, position: {x: 3, y: 1}});"
        "var gf = B('createFixture', w, ghost, {shape: {type: 'box', width: 0.5, height: 0.5}, density: 1});"
        "var asked = 0, refused = [];"
        "B('setContactFilter', w, function(a, b) {"
        "  ++asked;"
        "  refused.push(thrown(function() { B('deleteWorld', w); }));"
        "  refused.push(thrown(function() { B('createBody', w, {}); }));"
        "  refused.push(thrown(function() { B('step', w, 1/60, 8, 3); }));"
        "  return !(a === gf || b === gf);"
        "});"
        "for (var i = 0; i < 120; ++i) var p = B('step', w, 1/60, 8, 3);"
        "assert(asked > 0, 'the filter was asked');"
        "assert(p[1 + 4 * kept + 2] > -0.1, 'the kept box rests on the ground: ' + p[1 + 4 * kept + 2]);"
        "assert(p[1 + 4 * ghost + 2] < -5, 'the other fell through: ' + p[1 + 4 * ghost + 2]);"
        "assert(refused[0].indexOf('deleteWorld is refused while world 0 steps') > 0, refused[0]);"
        "assert(refused[1].indexOf('createBody is refused while world 0 steps') > 0, refused[1]);"
        "assert(refused[2].indexOf('step is refused while world 0 steps') > 0, refused[2]);");
  // The refused calls threw and were not logged, and boolean answers raise no complaint. The empty
  // list also means that the first message checked below comes from the second world.
  EXPECT_TRUE(errors.messages().empty());
  // An answer that is not a boolean lets the pair collide, and says so.
  check("var w2 = B('createWorld', 0, -10, true);"
        "B('createFixture', w2, B('createBody', w2, {}), {shape: {type: 'box', width: 10, height: 1}});"
        "var falling = B('createBody', w2, {type: 2, position: {x: 0, y: 2}});"
        "B('createFixture', w2, falling, {shape: {type: 'circle', radius: 0.5}, density: 1});"
        "B('setContactFilter', w2, function() { return 1; });"
        "for (var i = 0; i < 120; ++i) var q = B('step', w2, 1/60, 8, 3);"
        "assert(q[1 + 4 * falling + 2] > 0, 'it rests: ' + q[1 + 4 * falling + 2]);");
  // The filter may be asked more than once and complain each time, so just the first message is
  // compared, and this check keeps that access in range. The ball rests at about y = 1.5, on a
  // ground reaching up to 1; had it passed through, it would be far below 0.
  ASSERT_FALSE(errors.messages().empty());
  EXPECT_EQ(errors.messages()[0], "Error: b2ContactFilter function must return a bool value");
  // A null function is answered with an exception, unlike the badly formed calls of the next test,
  // which are logged and answer null or -1. The text is compared as a whole, so a change to its
  // wording shows here.
  EXPECT_EQ(evalText("thrown(function() { B('setContactFilter', 0, null); })"),
            "Exception calling 'VREK_SRV_BOX2D' extension with 'setContactFilter' funtionName: "
            "Null argument 1 ('contactFilterFunction'). Expected a 'Function' type argument.");
}

// These mistakes do not throw, so a page that makes them goes on running. The last check also
// covers a vertices list with an odd count: of the seven numbers six make the triangle (1,0),
// (3,0), (2,1), whose centre lies at x = 2, and the leftover 9 does not stop the fixture from
// being made.
TEST_F(Box2DExtensionTest, CallsThatBreakTheArgumentRulesAreLoggedAndAnswerNull) {
  eval("var w = B('createWorld', 0, -10, true); var b = B('createBody', w, {type: 2});"
       "var f = B('createFixture', w, b, {shape: {type: 'box'}, density: 1});");
  struct Row {
    const char* label;
    const char* call;
    const char* log;
  };
  const Row rows[] = {
      {"a name in another case", "B('createworld', 0, 0, true)", "Unknown functionName in Box2D extension: createworld"},
      {"too few arguments", "B('createBody', w)", "Received incorrect parameters in function createBody. Returning null"},
      {"a number for a flag", "B('setSensor', w, f, 1)",
       "Received incorrect parameters in function setSensor. Returning null"},
      {"a string for an id", "B('getMass', 'w', b)", "Received incorrect parameters in function getMass. Returning null"},
      {"an unknown fixture", "B('setFriction', w, 99, 1)", "Error, fixtureID does not exist"},
      {"no shape", "B('createFixture', w, b, {})", "Error, shape element not provided in fixture definition dictionary"},
      {"no vertices", "B('createFixture', w, b, {shape: {type: 'polygon'}})",
       "Error, shape type doesn't include expected vertices element"},
      {"an unknown shape", "B('createFixture', w, b, {shape: {type: 'cone'}})",
       "Error, unknown shape type 'cone' in fixture definition dictionary"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new scope for each row, so that the count below covers this one call.
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    // String() turns null and -1 into text, so one comparison serves calls that answer an object
    // or nothing as well as those that answer an id.
    const std::string result = evalText("String(" + std::string(row.call) + ")");
    EXPECT_TRUE(result == "null" || result == "-1") << result;
    // One mistake must give one message, not a chain of them; stopping here also keeps the access
    // to the first message in range.
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0], row.log);
  }
  // true counts as the number 1; the missing body's getters answer 0, false
  // and null.
  check("B('setType', w, b, true); B('setType', w, b, 2);"
        "assert(B('getMass', w, 42) === 0 && B('isAwake', w, 42) === false && B('getWorldCenter', w, 42) === null,"
        "       'getters of a missing body');"
        "assert(B('getMass', w, b) === 4, 'a 2 by 2 box of density 1: ' + B('getMass', w, b));"
        "var p = B('createBody', w, {type: 2});"
        "B('createFixture', w, p, {shape: {type: 'polygon', vertices: [1, 0, 3, 0, 2, 1, 9]}, density: 1});"
        "assert(B('getWorldCenter', w, p)[0] > 1, 'a polygon right of the origin moves its centre');");
}

// Everything here would reach an assertion of Box2D (and abort the process)
// or undefined behaviour if it were passed on; each is refused with an
// exception that names the fault, and the world goes on working.
TEST_F(Box2DExtensionTest, InputThatBox2DWouldNotSurviveIsRefused) {
  // The two bodies and the circle fixture are all that should exist at the end. poly adds to body
  // a and box to body b, so a shape that slipped through would show up in the fixture count.
  eval("var w = B('createWorld', 0, -10, true);"
       "var a = B('createBody', w, {type: 2}); var b = B('createBody', w, {type: 2});"
       "var fx = B('createFixture', w, a, {shape: {type: 'circle'}, density: 1});"
       "function poly(v) { return B('createFixture', w, a, {shape: {type: 'polygon', vertices: v}, density: 1}); }"
       "function box(width, height) {"
       "  return B('createFixture', w, b, {shape: {type: 'box', width: width, height: height}, density: 1});"
       "}");
  struct Row {
    const char* label;
    const char* call;
    const char* message;
  };
  // Several rows look alike but need different checks. The bow tie turns left and right, while the
  // star turns the same way at all five corners and goes round twice, so the direction of turns
  // alone would not reveal it. The 1e-5 box has sizes above 0, yet its area is just 4e-10. And
  // 1e39 is finite as a script number but too large for a float, which ends near 3.4e38.
  const Row rows[] = {
      {"two points", "poly([0, 0, 1, 0])", "a polygon needs 3 to 8 points; got 2"},
      {"nine points", "poly([0,0, 1,0, 2,0.1, 3,0.3, 4,0.6, 5,1, 4,2, 2,3, 0,2])", "a polygon needs 3 to 8 points; got 9"},
      {"a concave outline", "poly([0, 0, 2, 0, 1, 0.2, 2, 2, 0, 2])", "the polygon is not convex"},
      {"three points on a line", "poly([0, 0, 1, 0, 2, 0])", "the polygon is not convex"},
      {"a bow tie", "poly([0, 0, 1, 1, 1, 0, 0, 1])", "the polygon is not convex"},
      {"a star drawn in one line",
       "poly([0, 1, 0.588, -0.809, -0.951, 0.309, 0.951, 0.309, -0.588, -0.809])", "the polygon is not convex"},
      {"the same point twice", "poly([0, 0, 1, 0, 1, 0, 0, 1])", "are the same point"},
      {"a sliver without area", "poly([0, 0, 10, 0, 5, 5e-8])", "has no area"},
      {"a vertex that is not finite", "poly([0, 0, NaN, 0, 0, 1])", "must be a finite number"},
      {"a flat box", "box(1, 0)", "a box needs a width and a height above 0"},
      {"a negative box", "box(-1, 1)", "a box needs a width and a height above 0"},
      {"a box too small to have an area", "box(1e-5, 1e-5)", "a box needs a width and a height above 0"},
      {"a zero radius", "B('createFixture', w, a, {shape: {type: 'circle', radius: 0}})", "a circle's radius must be above 0"},
      {"a negative radius", "B('createFixture', w, a, {shape: {type: 'circle', radius: -2}})",
       "a circle's radius must be above 0"},
      {"a negative density", "B('createFixture', w, a, {shape: {type: 'circle'}, density: -1})",
       "'density' must not be negative"},
      {"a negative friction", "B('setFriction', w, fx, -0.5)", "a friction must not be negative"},
      {"a density set negative", "B('setDensity', w, fx, -1)", "a density must not be negative"},
      {"gravity that is not a number", "B('createWorld', NaN, 0, true)", "argument 0 of createWorld must be a finite"},
      {"an infinite position", "B('setBodyTransform', w, a, Infinity, 0, 0)", "must be a finite number"},
      {"a speed beyond a float", "B('setLinearVelocity', w, a, 1e39, 0)", "must be a finite number"},
      {"a position in a definition", "B('createBody', w, {position: {x: NaN, y: 0}})", "'x' must be a finite number"},
      {"a time step that is not a number", "B('step', w, NaN, 8, 3)", "argument 1 of step must be a finite"},
      {"body type 3", "B('createBody', w, {type: 3})", "a body type must be 0 (static), 1 (kinematic) or 2"},
      {"setType -1", "B('setType', w, a, -1)", "a body type must be 0 (static), 1 (kinematic) or 2"},
      {"a joint to a missing body", "B('createDistanceJoint', w, {bodyA: a, bodyB: 77})", "body 77 does not exist"},
      {"a joint of a body with itself", "B('createRevoluteJoint', w, {bodyA: a, bodyB: a})",
       "needs two different bodies"},
      {"a limit upside down", "B('createRevoluteJoint', w, {bodyA: a, bodyB: b, lowerAngle: 1, upperAngle: -1})",
       "is above its upperAngle"},
      {"a negative spring", "B('createDistanceJoint', w, {bodyA: a, bodyB: b, frequencyHz: -2})",
       "'frequencyHz' must not be negative"},
      {"a definition value of another type", "B('createBody', w, {angle: 'steep'})",
       "Dictionary key 'angle' is not of type"},
  };
  // The rows share one world on purpose: what a refused call left behind would add up and be seen
  // in the counts after the loop.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    expectRefused(row.call, row.message);
  }
  // Nothing was made by a refused call, and the world still steps.
  const auto* world = extension->getPhysics().getWorld(0);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->bodies.size(), 2u);
  EXPECT_EQ(world->fixtures.size(), 1u);
  EXPECT_EQ(world->joints.size(), 0u);
  EXPECT_EQ(evalText("B('step', w, 1/60, 8, 3)[0]"), "2");
}

// Finite input that would still abort the process inside Box2D (a dynamic
// body's mass data without a finite mass and positive inertia) or hold the
// frame for good (a step's iteration counts): each is refused with an
// exception, nothing is made or changed, and the world goes on stepping.
TEST_F(Box2DExtensionTest, MassDataAndIterationsThatBox2DWouldNotSurviveAreRefused) {
  // The static body may carry a circle of radius 3e38 because static bodies have no mass; the
  // trouble would start when setType makes it dynamic. fresh makes its body before the fixture is
  // tried, so each refused fixture leaves an empty body behind.
  eval("var w = B('createWorld', 0, -10, true);"
       "var a = B('createBody', w, {type: 2});"
       "var fx = B('createFixture', w, a, {shape: {type: 'circle'}, density: 1});"
       "var still = B('createBody', w, {type: 0});"
       "B('createFixture', w, still, {shape: {type: 'circle', radius: 3e38}, density: 1});"
       "function fresh(shape, density) {"
       "  return B('createFixture', w, B('createBody', w, {type: 2}), {shape: shape, density: density});"
       "}");
  struct Row {
    const char* label;
    const char* call;
    const char* message;
  };
  const char* const mass = "would give it no finite mass and positive rotational inertia";
  const char* const iterations = "iterations of a step must be 0 to 500";
  // The square has mass 1, but at 1e5 m on both axes its inertia about the body's origin is near
  // 2e10, where neighbouring floats are 2048 apart. The 1/6 that should remain about its own
  // centre is lost in rounding. A density of 3.4e38 still fits a float, but not once multiplied by
  // the circle's area of 3.14.
  const Row rows[] = {
      {"a polygon 1e5 m from its body",
       "fresh({type: 'polygon', vertices: [1e5, 1e5, 100001, 1e5, 100001, 100001, 1e5, 100001]}, 1)", mass},
      {"a circle of radius 3e38", "fresh({type: 'circle', radius: 3e38}, 1)", mass},
      {"a density of 3.4e38", "fresh({type: 'circle', radius: 1}, 3.4e38)", mass},
      {"a density set to 3.4e38", "B('setDensity', w, fx, 3.4e38)", mass},
      {"a static body with a huge circle made dynamic", "B('setType', w, still, 2)", mass},
      {"2^31-1 velocity iterations", "B('step', w, 1/60, 2147483647, 3)", iterations},
      {"2^31-1 position iterations", "B('step', w, 1/60, 8, 2147483647)", iterations},
      {"negative iterations", "B('step', w, 1/60, -1, 3)", iterations},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    expectRefused(row.call, row.message);
  }
  const auto* world = extension->getPhysics().getWorld(0);
  ASSERT_NE(world, nullptr);
  // The bodies the refused fixtures were meant for exist, without fixtures.
  EXPECT_EQ(world->fixtures.size(), 2u);
  // Body 1 is the static one, since a took id 0, and fixture 1 is fx. Their old type and density
  // show that a refused setType or setDensity is not left half done.
  EXPECT_EQ(world->bodies.at(1)->GetType(), b2_staticBody);
  EXPECT_FLOAT_EQ(world->fixtures.at(1)->GetDensity(), 1.0f);
  // The sound cases on either side of the bounds still work.
  EXPECT_EQ(evalText("thrown(function() { fresh({type: 'circle', radius: 1e5}, 1); })"), "no exception");
  // 500 is the highest count still accepted, for both kinds of iterations.
  EXPECT_EQ(evalText("thrown(function() { B('step', w, 1/60, 500, 500); })"), "no exception");
  // Six bodies by now: the two from the start, three left by refused calls of fresh and one from
  // the call that was accepted.
  EXPECT_EQ(evalText("B('step', w, 1/60, 8, 3)[0]"), std::to_string(world->bodies.size()));
}

// Worlds belong to the page that made them. A reload must drop them along with the array, which is
// an object of the old page's script context, while the extension object itself lives on.
TEST_F(Box2DExtensionTest, FinalizingDropsTheWorldsAndTheArray) {
  eval("B('createWorld', 0, 0, true); B('createBody', 0, {});");
  context->reload();
  // The reload replaced the global context, so the copy the fixture's helpers work with has to be
  // fetched again before the next script runs.
  ctx = context->getGlobalContext();
  // What earlier scripts defined went with the old page. assert is put back here, but B and box2d
  // from SetUp are not, which is why the last call spells out ext.VREK_SRV_BOX2D.
  installAssert();
  EXPECT_FALSE(extension->getResultArray());
  EXPECT_EQ(extension->getPhysics().getWorld(0), nullptr);
  // The new page starts with new worlds.
  EXPECT_EQ(evalText("ext.VREK_SRV_BOX2D.makeCall('createWorld', 0, 0, true)"), "0");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
