// A folder that only this process uses, inside a folder that every running
// process of one application shares (its temporary storage): downloads and
// other files of the run live there, so no two processes meet in one name
// and no process removes what another still uses.
//
// The folder is named ".process-<pid>-<random hex>" and holds the file
// ".owner", locked (flock) for as long as the object lives; the destructor
// removes the folder with all it holds. A folder left by a process that died
// (its lock went with it) is removed by removeAbandoned, which a process
// calls when the shared folder's storage starts; a folder whose owner lives
// is never removed, whatever its age.
#pragma once

#include <string>

namespace tarvo {
namespace io {

class ProcessFolder {
 public:
  // Makes the folder in parent (and parent when missing).
  // IllegalStateException when it cannot be made or locked.
  explicit ProcessFolder(const std::string& parent);
  ~ProcessFolder();
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;

  // The folder's name within parent, and its absolute path.
  const std::string& getName() const { return name; }
  const std::string& getPath() const { return path; }
  const std::string& getParent() const { return parent; }

  // Removes the process folders in parent whose owner is gone. Errors are
  // ignored; links are not followed.
  static void removeAbandoned(const std::string& parent);
  // Whether name has the form of a process folder's name.
  static bool isProcessFolderName(const std::string& name);

 private:
  std::string parent;
  std::string name;
  std::string path;
  int ownerFile = -1;
};

}  // namespace io
}  // namespace tarvo
