// WebGL wrapper objects delete their GL object exactly once, whether the
// page deletes it, the collector finalizes the wrapper or the global context
// ends; the objects getAttachedShaders answers never delete; a context
// object that is collected lets its graphics context go.
//
// Deletions are counted by name: this program puts its own glDeleteBuffers
// and glDeleteTextures in front of the library's and forwards to it.
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "WebGLTestFixture.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"

namespace {

std::map<GLuint, int>& bufferDeletions() {
  static std::map<GLuint, int> counts;
  return counts;
}

std::map<GLuint, int>& textureDeletions() {
  static std::map<GLuint, int> counts;
  return counts;
}

}  // namespace

extern "C" {

void glDeleteBuffers(GLsizei n, const GLuint* names) {
  typedef void (*Real)(GLsizei, const GLuint*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glDeleteBuffers"));
  for (GLsizei i = 0; i < n; ++i) ++bufferDeletions()[names[i]];
  real(n, names);
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
  typedef void (*Real)(GLsizei, const GLuint*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glDeleteTextures"));
  for (GLsizei i = 0; i < n; ++i) ++textureDeletions()[names[i]];
  real(n, names);
}

// The engine's synchronous full collection, exported beside its public
// API.
void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

}  // extern "C"

namespace tarvo {
namespace testing {
namespace {

class WebGLObjectsTest : public WebGLTest {
 protected:
  void SetUp() override {
    WebGLTest::SetUp();
    bufferDeletions().clear();
    textureDeletions().clear();
  }

  // Runs frames that allocate garbage and ask for collections until done
  // answers true; false when it never did.
  bool collectUntil(const std::function<bool()>& done) {
    for (int frames = 0; frames < 300; ++frames) {
      if (done()) return true;
      eval("var garbage = []; for (var i = 0; i < 200; ++i) garbage.push({ i: i, s: 'x' + i }); garbage = null;");
      JSSynchronousGarbageCollectForDebugging(ctx);
      frame();
    }
    return done();
  }
  std::vector<GLuint> names(const std::string& array) {
    std::vector<GLuint> result;
    const int count = static_cast<int>(evalNumber(array + ".length"));
    for (int i = 0; i < count; ++i) {
      result.push_back(static_cast<GLuint>(evalNumber(array + "[" + std::to_string(i) + "]")));
    }
    return result;
  }
  size_t listeners() { return js::PageHost::getInstance()->getContextDestroyListenerCount(); }
};

// Wrappers of each fate: deleted by the page and dropped, dropped while
// bound, and kept until the end of the global context.
const char* const FATES = R"JS(
  var pageDeleted = [], dropped = [], kept = [], keptObjects = [];
  (function() {
    for (var i = 0; i < 30; ++i) {
      var deleted = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, deleted);
      pageDeleted.push(gl.getParameter(gl.TEXTURE_BINDING_2D));
      gl.deleteTexture(deleted);
      gl.deleteTexture(deleted);
      var t = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, t);
      dropped.push(gl.getParameter(gl.TEXTURE_BINDING_2D));
    }
    var k = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, k);
    kept.push(gl.getParameter(gl.TEXTURE_BINDING_2D));
    keptObjects.push(k);
  })();
)JS";

TEST_F(WebGLObjectsTest, EveryTextureIsDeletedOnceWhateverEndsIt) {
  check(FATES);
  const std::vector<GLuint> pageDeleted = names("pageDeleted");
  const std::vector<GLuint> dropped = names("dropped");
  const GLuint kept = names("kept")[0];
  for (GLuint name : pageDeleted) EXPECT_EQ(textureDeletions()[name], 1) << "deleted by the page: " << name;
  // Collected wrappers delete, also the one still bound.
  EXPECT_TRUE(collectUntil([&]() {
    for (GLuint name : dropped) {
      if (textureDeletions()[name] > 0) return true;
    }
    return false;
  })) << "no dropped texture was deleted";
  EXPECT_EQ(textureDeletions()[kept], 0);
  endGlobalContext();
  EXPECT_EQ(textureDeletions()[kept], 1) << "the end of the global context deletes the live one";
  js::PageHost::destroyInstance();
  for (GLuint name : pageDeleted) EXPECT_EQ(textureDeletions()[name], 1) << "deleted by the page: " << name;
  for (GLuint name : dropped) EXPECT_EQ(textureDeletions()[name], 1) << "dropped: " << name;
  EXPECT_EQ(textureDeletions()[kept], 1);
}

TEST_F(WebGLObjectsTest, ABufferDeletedByThePageIsNotDeletedAgainAtTheEnd) {
  check(R"JS(
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    var bufferName = gl.getParameter(gl.ARRAY_BUFFER_BINDING);
    gl.deleteBuffer(b);
    assert(!gl.isBuffer(b), 'deleted');
    var live = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, live);
    var liveName = gl.getParameter(gl.ARRAY_BUFFER_BINDING);
  )JS");
  const GLuint deleted = static_cast<GLuint>(evalNumber("bufferName"));
  const GLuint live = static_cast<GLuint>(evalNumber("liveName"));
  EXPECT_EQ(bufferDeletions()[deleted], 1);
  endGlobalContext();
  EXPECT_EQ(bufferDeletions()[deleted], 1);
  EXPECT_EQ(bufferDeletions()[live], 1);
}

TEST_F(WebGLObjectsTest, AttachedShaderObjectsNeverDeleteTheShaders) {
  check(R"JS(
    var vs = gl.createShader(gl.VERTEX_SHADER);
    gl.shaderSource(vs, COLOR_VS);
    gl.compileShader(vs);
    var fs = gl.createShader(gl.FRAGMENT_SHADER);
    gl.shaderSource(fs, COLOR_FS);
    gl.compileShader(fs);
    var p = gl.createProgram();
    gl.attachShader(p, vs);
    gl.attachShader(p, fs);
    gl.linkProgram(p);
    (function() {
      for (var i = 0; i < 30; ++i) {
        var shaders = gl.getAttachedShaders(p);
        assert(shaders.length === 2 && shaders[0] instanceof WebGLShader && gl.isShader(shaders[1]), 'shaders');
      }
    })();
  )JS");
  const size_t before = listeners();
  EXPECT_TRUE(collectUntil([&]() { return listeners() < before; })) << "no attached-shader object was finalized";
  check(R"JS(
    assert(gl.getShaderParameter(vs, gl.DELETE_STATUS) === false, 'vertex shader not deleted');
    assert(gl.getShaderParameter(fs, gl.DELETE_STATUS) === false, 'fragment shader not deleted');
  )JS");
}

TEST_F(WebGLObjectsTest, ACollectedContextReleasesItsGraphicsContext) {
  std::vector<std::weak_ptr<graphics::GraphicsContext>> weak;
  for (int i = 0; i < 10; ++i) {
    graphics::SPGraphicsContext second = makeCanvas(8, 8, false, false, false);
    weak.push_back(second);
    js::core::JSWebGLRenderingContext::JSClass()->makeObject(ctx, second);
  }
  EXPECT_TRUE(collectUntil([&]() {
    for (const auto& w : weak) {
      if (w.expired()) return true;
    }
    return false;
  })) << "every graphics context is still held";
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
