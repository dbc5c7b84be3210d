// The cost of stepping physics through the page-facing extension against
// Box2D driven directly.
//
// One scene, built the same way both times: a static ground and 1,000
// dynamic bodies (boxes and circles, alternating) on a grid above it, falling
// and piling up. "direct" steps the b2World itself; "page" builds the world
// through ext.VREK_SRV_BOX2D.makeCall from a script and steps it from a
// script loop that reads one position from the shared result array each
// step, as a game's frame does. Each is run a few times on a fresh world; the
// best run counts. The extension's overhead per step is (page - direct) /
// steps, shown against Box2D's own step time.
//
// Usage: tarvo_box2d_bench [steps] [rounds]  (600 and 3 by default)
#include <JavaScriptCore/JavaScript.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "com/merovand/service/box2d/Box2DServiceJSExtension.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace {

const int BODIES = 1000;
const int COLUMNS = 40;

float columnX(int i) { return static_cast<float>((i % COLUMNS) * 1.2 - 24); }
float rowY(int i) { return static_cast<float>(2 + (i / COLUMNS) * 1.2); }

double seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// checksum: the sum of every body's centre after the last step.
double runDirect(int steps, double& checksum) {
  b2World world(b2Vec2(0, -10));
  world.SetAllowSleeping(true);
  b2BodyDef groundDef;
  groundDef.position.Set(0, -1);
  b2Body* ground = world.CreateBody(&groundDef);
  b2PolygonShape groundBox;
  groundBox.SetAsBox(60, 1);
  b2FixtureDef groundFixture;
  groundFixture.shape = &groundBox;
  ground->CreateFixture(&groundFixture);
  for (int i = 0; i < BODIES; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(columnX(i), rowY(i));
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.4f);
    b2CircleShape circle;
    circle.m_radius = 0.4f;
    b2FixtureDef fixture;
    fixture.shape = i % 2 == 0 ? static_cast<b2Shape*>(&box) : static_cast<b2Shape*>(&circle);
    fixture.density = 1;
    body->CreateFixture(&fixture);
  }
  float sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < steps; ++step) {
    world.Step(1.0f / 60, 8, 3);
    sink += world.GetBodyList()->GetPosition().y;
  }
  const double elapsed = seconds(std::chrono::steady_clock::now() - start);
  if (sink == 12345) std::printf(" ");
  checksum = 0;
  for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext()) {
    checksum += body->GetWorldCenter().x + body->GetWorldCenter().y;
  }
  return elapsed;
}

JSValueRef evaluate(JSGlobalContextRef ctx, const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  if (exception != nullptr) {
    std::fprintf(stderr, "script failed: %s\n", tarvo::js::utils::JSUtilities::ValueToString(ctx, exception).c_str());
    std::exit(1);
  }
  return value;
}

double runPage(JSGlobalContextRef ctx, int steps, double& checksum) {
  evaluate(ctx,
           "var box2d = ext.VREK_SRV_BOX2D;"
           "var w = box2d.makeCall('createWorld', 0, -10, true);"
           "var ground = box2d.makeCall('createBody', w, {type: 0, position: {x: 0, y: -1}});"
           "box2d.makeCall('createFixture', w, ground, {shape: {type: 'box', width: 60, height: 1}});"
           "for (var i = 0; i < " + std::to_string(BODIES) + "; ++i) {"
           "  var b = box2d.makeCall('createBody', w, {type: 2, position: {"
           "    x: Math.fround((i % " + std::to_string(COLUMNS) + ") * 1.2 - 24),"
           "    y: Math.fround(2 + Math.floor(i / " + std::to_string(COLUMNS) + ") * 1.2)}});"
           "  var shape = i % 2 == 0 ? {type: 'box', width: 0.4, height: 0.4} : {type: 'circle', radius: 0.4};"
           "  box2d.makeCall('createFixture', w, b, {shape: shape, density: 1});"
           "}"
           "var sink = 0;");
  const std::string loop = "for (var s = 0; s < " + std::to_string(steps) +
                           "; ++s) { var r = box2d.makeCall('step', w, 1/60, 8, 3); sink += r[3]; }";
  const auto start = std::chrono::steady_clock::now();
  evaluate(ctx, loop);
  const double elapsed = seconds(std::chrono::steady_clock::now() - start);
  checksum = JSValueToNumber(ctx,
                             evaluate(ctx, "var sum = 0; for (var i = 0; i < r[0]; ++i) sum += r[2 + 4 * i] + r[3 + 4 * i];"
                                           "box2d.makeCall('deleteWorld', w); sum"),
                             nullptr);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  tarvo::js::PageHost* context = tarvo::js::PageHost::getInstance();
  auto extension = std::make_shared<com::merovand::service::box2d::Box2DServiceJSExtension>();
  extension->init(tarvo::framework::SPServiceContext());
  context->addExtension(extension);
  context->initGlobalContext();
  context->notifyExtensionsPageLoaded();
  JSGlobalContextRef ctx = context->getGlobalContext();

  double direct = 1e30;
  double page = 1e30;
  double directSum = 0;
  double pageSum = 0;
  for (int round = 0; round < rounds; ++round) {
    direct = std::min(direct, runDirect(steps, directSum));
    page = std::min(page, runPage(ctx, steps, pageSum));
  }
  const double directStep = direct / steps * 1e3;
  const double pageStep = page / steps * 1e3;
  std::printf("%d dynamic bodies and a ground, %d steps, best of %d\n", BODIES, steps, rounds);
  std::printf("direct Box2D: %8.3f s  %7.3f ms per step\n", direct, directStep);
  std::printf("through page: %8.3f s  %7.3f ms per step\n", page, pageStep);
  std::printf("the two worlds end in the same state: %s (%.6f, %.6f)\n",
              std::abs(directSum - pageSum) <= 1e-6 * std::abs(directSum) ? "yes" : "NO", directSum, pageSum);
  std::printf("overhead:     %+8.3f ms per step, %+.1f%% of Box2D's step\n", pageStep - directStep,
              100.0 * (pageStep - directStep) / directStep);

  context->endGlobalContext();
  tarvo::js::PageHost::destroyInstance();
  return 0;
}
