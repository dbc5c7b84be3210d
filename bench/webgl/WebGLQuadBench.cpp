// Frame time of a WebGL sprite batcher: N textured quads a frame, as games'
// 2D renderers draw them through WebGL. Each frame the script moves every
// quad and writes its six vertices (position and texture coordinate) into
// one Float32Array, uploads it with one bufferSubData and draws it with one
// drawArrays; the frame ends with glFinish, so the time includes the
// software rasteriser's work.
//
// Beside it, a clear of the drawing buffer followed by a 1-pixel read-back,
// once through the page's gl.clear and gl.readPixels and once as the same
// two OpenGL ES calls made directly: what a page's clear costs above
// llvmpipe's own.
//
// Headless, on Mesa's llvmpipe: figures compare builds on one machine, not
// devices.
#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "linux/util/LinuxGLContext.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace {

constexpr uint32_t SIZE = 512;

class BenchApplication : public tarvo::framework::Application {
 public:
  explicit BenchApplication(const tarvo::util::SPGLContext& context) { glContext = context; }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

const char* const BATCHER = R"JS(
var batcher = (function() {
  var vs = gl.createShader(gl.VERTEX_SHADER);
  gl.shaderSource(vs, 'attribute vec2 a_position; attribute vec2 a_uv; varying vec2 v_uv;' +
      'void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }');
  gl.compileShader(vs);
  var fs = gl.createShader(gl.FRAGMENT_SHADER);
  gl.shaderSource(fs, 'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;' +
      'void main() { gl_FragColor = texture2D(u_texture, v_uv); }');
  gl.compileShader(fs);
  var program = gl.createProgram();
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.bindAttribLocation(program, 0, 'a_position');
  gl.bindAttribLocation(program, 1, 'a_uv');
  gl.linkProgram(program);
  gl.useProgram(program);
  var texels = new Uint8Array(16 * 16 * 4);
  for (var i = 0; i < texels.length; ++i) texels[i] = (i * 37) & 255;
  var texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 16, 16, 0, gl.RGBA, gl.UNSIGNED_BYTE, texels);
  gl.uniform1i(gl.getUniformLocation(program, 'u_texture'), 0);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  var buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  var vertices = null, count = 0, frame = 0;
  return {
    prepare: function(quads) {
      count = quads;
      vertices = new Float32Array(quads * 24);
      gl.bufferData(gl.ARRAY_BUFFER, vertices.byteLength, gl.DYNAMIC_DRAW);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
      gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
    },
    draw: function() {
      ++frame;
      var size = 16 / 512;
      for (var q = 0, o = 0; q < count; ++q) {
        var x = ((q * 7919 + frame * 3) % 997) / 498.5 - 1;
        var y = ((q * 104729 + frame * 5) % 991) / 495.5 - 1;
        vertices[o++] = x; vertices[o++] = y; vertices[o++] = 0; vertices[o++] = 0;
        vertices[o++] = x + size; vertices[o++] = y; vertices[o++] = 1; vertices[o++] = 0;
        vertices[o++] = x; vertices[o++] = y + size; vertices[o++] = 0; vertices[o++] = 1;
        vertices[o++] = x; vertices[o++] = y + size; vertices[o++] = 0; vertices[o++] = 1;
        vertices[o++] = x + size; vertices[o++] = y; vertices[o++] = 1; vertices[o++] = 0;
        vertices[o++] = x + size; vertices[o++] = y + size; vertices[o++] = 1; vertices[o++] = 1;
      }
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, vertices);
      gl.drawArrays(gl.TRIANGLES, 0, count * 6);
      gl.finish();
      return gl.getError();
    }
  };
})();
)JS";

// A clear of the drawing buffer and a read-back of one pixel, through the
// page's calls.
const char* const CLEARER = R"JS(
var clearer = (function() {
  var pixel = new Uint8Array(4);
  return function() {
    gl.clearColor(0.1, 0.2, 0.3, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return gl.getError();
  };
})();
)JS";

JSGlobalContextRef ctx = nullptr;

JSValueRef evaluate(const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  if (exception != nullptr) {
    fprintf(stderr, "script threw %s\n", tarvo::js::utils::JSUtilities::ValueToString(ctx, exception).c_str());
    return nullptr;
  }
  return value;
}

void BM_TexturedQuadsFrame(benchmark::State& state) {
  const int quads = static_cast<int>(state.range(0));
  evaluate("batcher.prepare(" + std::to_string(quads) + ");");
  JSObjectRef batcher = JSValueToObject(ctx, evaluate("batcher"), nullptr);
  JSStringRef drawName = JSStringCreateWithUTF8CString("draw");
  JSObjectRef draw = JSValueToObject(ctx, JSObjectGetProperty(ctx, batcher, drawName, nullptr), nullptr);
  JSStringRelease(drawName);
  for (auto _ : state) {
    JSValueRef error = JSObjectCallAsFunction(ctx, draw, batcher, 0, nullptr, nullptr);
    if (error == nullptr || JSValueToNumber(ctx, error, nullptr) != 0) {
      state.SkipWithError("the frame failed");
      break;
    }
  }
  state.counters["quads"] = quads;
}
BENCHMARK(BM_TexturedQuadsFrame)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ClearThroughPage(benchmark::State& state) {
  JSObjectRef clearer = JSValueToObject(ctx, evaluate("clearer"), nullptr);
  for (auto _ : state) {
    JSValueRef error = JSObjectCallAsFunction(ctx, clearer, nullptr, 0, nullptr, nullptr);
    if (error == nullptr || JSValueToNumber(ctx, error, nullptr) != 0) {
      state.SkipWithError("the clear failed");
      break;
    }
  }
}
BENCHMARK(BM_ClearThroughPage)->Unit(benchmark::kMicrosecond);

// The same clear and read-back as OpenGL ES calls on the page's drawing
// buffer, which the page's context keeps bound.
void BM_ClearDirect(benchmark::State& state) {
  uint8_t pixel[4];
  for (auto _ : state) {
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
  }
}
BENCHMARK(BM_ClearDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  tarvo::Log::setMinimumLevel(VREK_LOG_LEVEL_WARNING);
  tarvo::util::SPLinuxGLContext context;
  try {
    context = tarvo::util::LinuxGLContext::newHeadless(SIZE, SIZE);
  } catch (const std::exception& e) {
    fprintf(stderr, "no headless OpenGL ES context: %s\n", e.what());
    return 1;
  }
  tarvo::framework::Application::setInstance(std::make_shared<BenchApplication>(context));
  int status = 0;
  {
    tarvo::js::PageHost* document = tarvo::js::PageHost::getInstance();
    document->initGlobalContext();
    ctx = document->getGlobalContext();
    tarvo::graphics::SPGraphicsContext canvas = tarvo::graphics::GraphicsContext::createGraphicsContext();
    tarvo::graphics::GraphicsContext::InitializationOptions options;
    options.antialias = 0;
    options.multisampling = 0;
    options.supersampling = 1.0f;
    canvas->initRenderToTexture(SIZE, SIZE, options);
    JSObjectRef gl = tarvo::js::core::JSWebGLRenderingContext::JSClass()->makeObject(ctx, canvas);
    tarvo::js::utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "gl", gl, false);
    if (evaluate(BATCHER) == nullptr || evaluate(CLEARER) == nullptr) {
      status = 1;
    } else {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    document->endGlobalContext();
    tarvo::js::PageHost::destroyInstance();
  }
  tarvo::framework::Application::setInstance(nullptr);
  return status;
}
