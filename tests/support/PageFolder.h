// A folder of pages for a test: made in the test's temporary folder when the
// object is made, filled with pages by relative name, and removed with all
// it holds when the object goes (after the fixture's TearDown when it is a
// member of the fixture).
#pragma once

#include <ftw.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

namespace tarvo {
namespace testing {

class PageFolder {
 public:
  // pattern: the folder's name, ending in "XXXXXX" (replaced to make it
  // unique). A folder that cannot be made fails the test; getPath() is then
  // empty.
  explicit PageFolder(const char* pattern) {
    gchar* made = g_dir_make_tmp(pattern, nullptr);
    if (made == nullptr) {
      ADD_FAILURE() << "The test's page folder could not be made";
      return;
    }
    path = made;
    g_free(made);
  }

  ~PageFolder() {
    if (path.empty()) return;
    // Depth first, without following links: a link's target stays.
    nftw(
        path.c_str(), [](const char* entry, const struct stat*, int, struct FTW*) { return remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;

  const std::string& getPath() const { return path; }

  // Writes text to name, a path relative to the folder, making the folders
  // on the way; a page that cannot be written fails the test.
  void write(const std::string& name, const std::string& text) const {
    const std::string file = path + "/" + name;
    gchar* folder = g_path_get_dirname(file.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    std::ofstream stream(file);
    stream << text;
    stream.close();
    if (!stream) ADD_FAILURE() << "The page " << file << " could not be written";
  }

 private:
  std::string path;
};

}  // namespace testing
}  // namespace tarvo
