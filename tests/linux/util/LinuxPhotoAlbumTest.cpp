/*
 * Checks where photo album files are stored, how they are named, and how Image::saveToFile reports
 * the outcome of an album save. A global test environment points the home and XDG variables at a
 * temporary folder before the first test, because GLib caches these paths. The fixture then
 * removes the album folders after each test, so that one test's files do not change the names or
 * fallbacks seen by the next. Album results arrive through callbacks on the GLib main loop, which
 * the tests iterate themselves.
 */
#include "linux/util/LinuxPhotoAlbum.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Image.h"
#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace util {
namespace {

using testing::Bytes;
using testing::dataOf;

// GLib reads the home folder and the XDG user folders once per process, so
// the whole program runs with one temporary home whose user-dirs.dirs names
// "$HOME/Album" as the pictures folder.
class TemporaryHome : public ::testing::Environment {
 public:
  // Googletest runs this before the first test, which is early enough for GLib's first lookup of
  // the folders to see the temporary values.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("photo-album"));
    mkdir((base + "/home").c_str(), 0755);
    mkdir((base + "/config").c_str(), 0755);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(base + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Album\"\n";
    // Old values are recorded before they are overwritten. The flag keeps a variable that was
    // unset apart from one set to an empty string, so that TearDown can restore either state.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = getenv(name);
      saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    // Without this variable GLib uses .local/share under the home folder, so user data also lands
    // inside the temporary tree.
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    for (const Variable& variable : saved) {
      if (variable.set) {
        setenv(variable.name, variable.value.c_str(), 1);
      } else {
        unsetenv(variable.name);
      }
    }
    io::AbstractFileSystem::deletePath(base);
  }

  static std::string home() { return base + "/home"; }

 private:
  struct Variable {
    const char* name;
    bool set;
    std::string value;
  };
  static std::string base;
  std::vector<Variable> saved;
};

std::string TemporaryHome::base;

::testing::Environment* const temporaryHome = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

class LinuxPhotoAlbumTest : public ::testing::Test {
 protected:
  // Drops the application a test registered, so that its file system cannot serve as a fallback in
  // the next test. Files written directly into the home folder stay until the environment deletes
  // its base.
  void TearDown() override {
    framework::Application::setInstance(framework::SPApplication());
    for (const char* name : {"/Album", "/Pictures", "/.local"}) {
      io::AbstractFileSystem::deletePath(TemporaryHome::home() + name);
    }
  }

  static std::string album() { return TemporaryHome::home() + "/Album"; }

  // Makes the configured pictures folder unusable: a file stands in its way.
  static void blockAlbum() {
    // An existing folder at this path would keep the stream from creating the file.
    io::AbstractFileSystem::deletePath(album());
    std::ofstream(album()) << "not a folder";
  }

  // Without a file system the documents fallback is closed, which lets a test reach the failure
  // for a missing album folder.
  std::shared_ptr<tarvo::testing::TestApplication> registerApplication(bool withFileSystem) {
    auto application = std::make_shared<tarvo::testing::TestApplication>();
    application->setScheduler(std::make_shared<LinuxScheduler>());
    if (withFileSystem) application->setFileSystem(std::make_shared<io::LinuxFileSystem>("album-test"));
    framework::Application::setInstance(application);
    return application;
  }

  // Runs the main loop's ready work until done is set, a bounded number of
  // turns.
  static void pumpUntil(const bool& done) {
    // FALSE makes each iteration return at once when nothing is ready, so a callback that never
    // comes ends the loop after 100 turns. Taking done by reference lets the loop see a callback's
    // write.
    for (int turn = 0; turn < 100 && !done; ++turn) g_main_context_iteration(nullptr, FALSE);
  }
};

TEST_F(LinuxPhotoAlbumTest, AddsFilesUnderFreeNamesAndNeverReplacesOne) {
  struct Row {
    const char* label;
    const char* fileName;
    const char* stored;
  };
  // The order of rows matters, since each one meets the files left by those before it. The parent
  // reference becomes image-1 because the empty name has already taken image.
  const Row rows[] = {
      {"the given name", "shot.png", "shot.png"},
      {"a number before the extension when taken", "shot.png", "shot-1.png"},
      {"the next number", "shot.png", "shot-2.png"},
      {"a name without extension", "notes", "notes"},
      {"its taken name", "notes", "notes-1"},
      {"only the last path element", "../../outside.jpg", "outside.jpg"},
      {"an empty name", "", "image"},
      {"a parent reference", "..", "image-1"},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The first byte is the row's index, so each stored file has its own content and a mix-up
    // between files shows.
    const Bytes content = {uint8_t(index++), 1, 2, 3};
    std::string error;
    ASSERT_TRUE(LinuxPhotoAlbum::addFile(dataOf(content), row.fileName, error)) << error;
    EXPECT_EQ(testing::readFile(album() + "/" + row.stored), content);
  }
  EXPECT_EQ(testing::readFile(album() + "/shot.png"), (Bytes{0, 1, 2, 3}));
}

TEST_F(LinuxPhotoAlbumTest, FallsBackToPicturesThenToTheDocumentsStorage) {
  EXPECT_EQ(LinuxPhotoAlbum::getAlbumFolder(), album());

  blockAlbum();
  mkdir((TemporaryHome::home() + "/Pictures").c_str(), 0755);
  EXPECT_EQ(LinuxPhotoAlbum::getAlbumFolder(), TemporaryHome::home() + "/Pictures");

  io::AbstractFileSystem::deletePath(TemporaryHome::home() + "/Pictures");
  // No application is registered yet, so there is no documents storage to fall back on.
  EXPECT_EQ(LinuxPhotoAlbum::getAlbumFolder(), "");
  std::string error;
  EXPECT_FALSE(LinuxPhotoAlbum::addFile(dataOf({1}), "shot.png", error));
  EXPECT_EQ(error, "No photo album folder is available.");

  auto application = registerApplication(true);
  const std::string documents =
      application->getFileSystem()->getStoragePath(io::FileSystem::DOCUMENTS_STORAGE);
  EXPECT_EQ(LinuxPhotoAlbum::getAlbumFolder(), documents);
  ASSERT_TRUE(LinuxPhotoAlbum::addFile(dataOf({1}), "shot.png", error)) << error;
  EXPECT_EQ(testing::readFile(documents + "/shot.png"), Bytes{1});
}

TEST_F(LinuxPhotoAlbumTest, SavingToTheGalleryCallsBackLaterOnTheMainLoop) {
  registerApplication(false);
  const std::string path = TemporaryHome::home() + "/capture.png";
  SPImage image = std::make_shared<Image>();
  ASSERT_TRUE(image->initWithBytes(Bytes{10, 20, 30, 255}.data(), 4, Image::IMAGE_FORMAT_RAW, 1, 1, 8));

  bool done = false;
  int successes = 0;
  std::vector<std::string> errors;
  // The callbacks capture locals by reference and run after this call returns, so the loop must be
  // pumped before the test ends. The check on done right after the call proves that neither
  // callback ran inside it.
  ASSERT_TRUE(image->saveToFile(
      path, true, true,
      [&]() {
        ++successes;
        done = true;
      },
      [&](const std::string& error) {
        errors.push_back(error);
        done = true;
      }));
  EXPECT_FALSE(done);
  pumpUntil(done);
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(testing::readFile(album() + "/capture.png"), testing::readFile(path));
}

TEST_F(LinuxPhotoAlbumTest, AnAlbumFailureReachesOnlyTheErrorCallback) {
  registerApplication(false);
  blockAlbum();
  const std::string path = TemporaryHome::home() + "/capture.jpg";
  SPImage image = std::make_shared<Image>();
  ASSERT_TRUE(image->initWithBytes(Bytes{10, 20, 30, 255}.data(), 4, Image::IMAGE_FORMAT_RAW, 1, 1, 8));

  bool done = false;
  int successes = 0;
  std::vector<std::string> errors;
  // Writing the requested file succeeds, so the call returns true even though the album copy
  // fails. That failure is reported only through the error callback, and the file at path keeps
  // its content.
  EXPECT_TRUE(image->saveToFile(
      path, true, true, [&]() { ++successes; },
      [&](const std::string& error) {
        errors.push_back(error);
        done = true;
      }));
  pumpUntil(done);
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(errors, std::vector<std::string>{"No photo album folder is available."});
  EXPECT_FALSE(testing::readFile(path).empty());
}

}  // namespace
}  // namespace util
}  // namespace tarvo
