/*
 * Keeps the page's local storage as a sorted map in memory and mirrors it to a ciphered property
 * list in internal storage. loadData fills the map, after moving over a copy found in the
 * documents storage. Each change updates the map at once and asks for a save, which is put off so
 * that several changes share one write. The writable flag guards a stored file that could not be
 * read: while it is false, changes live in memory only. encode and decode are inverses, also for
 * strings that XML cannot hold.
 */
#include "tarvo/js/LocalStorageManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "tarvo/Array.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/PListUtils.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/SecretSetting.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

using framework::PListUtils;
using io::FileSystem;

const std::string LocalStorageManager::FILE_NAME = "ls.cdf";
const std::string LocalStorageManager::TEMPORARY_FILE_NAME = "ls_tmp.cdf";

namespace {

const char* const BUILT_IN_PASSWORD = "kwpzRM817hxe3.";
const char* const PASSWORD_VARIABLE = "MIRETHJS_LOCAL_STORAGE_PASSWORD";
const char* const REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

util::SecretSetting& passwordSetting() {
  static util::SecretSetting setting(PASSWORD_VARIABLE, BUILT_IN_PASSWORD);
  return setting;
}


// For callers that cannot go on without storage. loadData makes its own check instead, because
// running in memory only is allowed there.
io::SPFileSystem applicationFileSystem() {
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) {
    VREK_THROW(IllegalStateException, "There is no application file system to keep the local storage in.");
  }
  return application->getFileSystem();
}

// The length of the character at i when XML 1.0 can hold it as text; 0 for
// a byte that is not valid UTF-8, a control character other than tab, line
// feed and carriage return, U+FFFE and U+FFFF.
size_t xmlCharacterLength(const std::string& text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r' ? 0 : 1;
  // A length of 0 means that no valid sequence starts here, which also covers one cut off by the
  // end of the text.
  const size_t length =
      util::StringUtils::utf8SequenceLength(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i);
  if (length == 0) return 0;
  // U+FFFE and U+FFFF are the bytes EF BF BE and EF BF BF. Reading two bytes ahead is within
  // bounds, since a valid sequence led by EF has three bytes.
  if (lead == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
    return 0;
  }
  return length;
}

bool xmlCanHold(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = xmlCharacterLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// text with every byte XML cannot hold replaced by U+FFFD.
std::string replaceUnholdable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = xmlCharacterLength(text, i);
    if (length == 0) {
      out += REPLACEMENT_CHARACTER;
      // Moves on by one byte, not one character, so U+FFFE ends up as three replacement
      // characters: its last two bytes cannot start a character either.
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// text as pieces: runs XML can hold as strings, every other byte as its
// integer value.
SPArray toPieces(const std::string& text) {
  // The text "a", byte 1, "b" becomes the array "a", 1, "b". Empty text gives an empty array,
  // which fromPieces turns back into empty text.
  SPArray pieces = Array::New();
  std::string run;
  for (size_t i = 0; i < text.size();) {
    const size_t length = xmlCharacterLength(text, i);
    if (length == 0) {
      if (!run.empty()) pieces->add(String::New(run));
      run.clear();
      pieces->add(Number::NewInt64(static_cast<unsigned char>(text[i])));
      ++i;
    } else {
      run.append(text, i, length);
      i += length;
    }
  }
  if (!run.empty()) pieces->add(String::New(run));
  return pieces;
}

std::string fromPieces(const SPObject& object) {
  const SPArray pieces = std::dynamic_pointer_cast<Array>(object);
  if (!pieces) VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
  std::string text;
  for (uint32_t i = 0; i < pieces->size(); ++i) {
    const SPObject piece = pieces->get(i);
    if (const SPString run = std::dynamic_pointer_cast<String>(piece)) {
      text += run->toString();
    } else if (const SPNumber byte = std::dynamic_pointer_cast<Number>(piece)) {
      const int64_t value = byte->int64Value();
      // Checked before the narrowing cast, which would otherwise turn 256 into byte 0 and hide a
      // damaged file.
      if (value < 0 || value > 255) VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
      text += static_cast<char>(value);
    } else {
      VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
    }
  }
  return text;
}

// Flushes the folder holding path, so that a rename in it is on disk.
void syncFolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  // "/data/ls.cdf" gives "/data", "/ls.cdf" gives "/", and a bare "ls.cdf" gives the current
  // folder.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The flush is a best effort: the rename has already happened, so a failure here does not count
  // as a failed save.
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

LocalStorageManager* LocalStorageManager::getInstance() {
  // Never deleted, so a save task that runs late still finds the object.
  static LocalStorageManager* instance = new LocalStorageManager();
  return instance;
}

// Only changes the setting; the stored file is not ciphered anew until the next write. Call it
// before loadData, which deciphers with the password valid at that moment and treats a file it
// cannot decipher as damaged.
void LocalStorageManager::setPassword(const std::string& password) {
  if (password.empty()) VREK_THROW(IllegalArgumentException, "The local storage password cannot be empty.");
  passwordSetting().set(password);
}

std::string LocalStorageManager::getPassword() {
  return passwordSetting().get();
}

std::string LocalStorageManager::encode(const std::map<std::string, std::string>& items) {
  // Items grouped by the key they are written under.
  std::map<std::string, std::vector<const std::pair<const std::string, std::string>*>> groups;
  // Different keys can become equal once replaced: "a" with byte 1 and "a" with byte 2 both turn
  // into "a" with U+FFFD and share a group. The pointers lead into the caller's map, which
  // outlives the groups.
  for (const auto& item : items) groups[replaceUnholdable(item.first)].push_back(&item);
  const SPDictionary root = Dictionary::New();
  for (const auto& group : groups) {
    const auto& first = *group.second.front();
    // The plain form needs a key that is alone in its group and unchanged, and a value XML can
    // hold. Otherwise the written key is only a label, and the true keys and values go into an
    // array of pairs, each side in pieces.
    if (group.second.size() == 1 && first.first == group.first && xmlCanHold(first.second)) {
      root->setValue(group.first, String::New(first.second));
      continue;
    }
    const SPArray pairs = Array::New();
    for (const auto* item : group.second) {
      const SPArray pair = Array::New();
      pair->add(toPieces(item->first));
      pair->add(toPieces(item->second));
      pairs->add(pair);
    }
    root->setValue(group.first, pairs);
  }
  return PListUtils::toPListString(root);
}

std::map<std::string, std::string> LocalStorageManager::decode(const std::string& text) {
  const SPDictionary root = PListUtils::parsePList(text);
  std::map<std::string, std::string> items;
  for (const auto& entry : *root) {
    if (const SPString value = std::dynamic_pointer_cast<String>(entry.second)) {
      items[entry.first] = value->toString();
    } else if (const SPArray pairs = std::dynamic_pointer_cast<Array>(entry.second)) {
      for (uint32_t i = 0; i < pairs->size(); ++i) {
        const SPArray pair = std::dynamic_pointer_cast<Array>(pairs->get(i));
        if (!pair || pair->size() != 2) {
          VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
        }
        // The key comes from the pair, not from the dictionary entry, whose key may have been
        // altered by the replacement.
        items[fromPieces(pair->get(0))] = fromPieces(pair->get(1));
      }
    } else if (const SPNumber number = std::dynamic_pointer_cast<Number>(entry.second)) {
      // Another writer's number or Boolean is read through its text form.
      items[entry.first] = number->toString();
    } else {
      VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
    }
  }
  return items;
}

void LocalStorageManager::migrateFromDocuments() {
  const io::SPFileSystem fileSystem = applicationFileSystem();
  // Usually there is nothing to move. If a run ends between the save and the deletion below, the
  // next load copies the same bytes again. An exception from here reaches loadData, which then
  // turns saving off.
  if (!fileSystem->exists(FileSystem::DOCUMENTS_STORAGE, FILE_NAME)) return;
  // The documents copy is deleted only once the internal copy is saved.
  const SPData bytes = fileSystem->loadFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME);
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, bytes);
  fileSystem->deleteFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME);
}

void LocalStorageManager::loadData() {
  items.clear();
  // Set anew on each load, so an earlier failure does not keep a later, successful load from being
  // saved.
  writable = true;
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) {
    VREK_LOG_WARNING_TAG("JS", "There is no application file system: local storage is kept in memory only.");
    return;
  }
  const io::SPFileSystem fileSystem = application->getFileSystem();
  SPData ciphered;
  try {
    migrateFromDocuments();
    if (fileSystem->exists(FileSystem::INTERNAL_STORAGE, FILE_NAME)) {
      ciphered = fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, FILE_NAME);
    }
  } catch (const std::exception& e) {
    // Not damage: the file stays as it is, and no save may replace it.
    writable = false;
    VREK_LOG_ERROR_TAG("JS", "Could not read the local storage file; it is left in place and changes are not saved. %s",
                       e.what());
    return;
  }
  // No file is the normal first start: the store is empty and may be saved.
  if (!ciphered) {
    VREK_LOG_DEBUG_TAG("JS", "Created new local storage dictionary");
    return;
  }
  // From here on the bytes were read, so a failure means a wrong password or damaged content, not
  // a storage error. That is why this case sets the file aside instead of only turning saving off.
  try {
    const SPData plain = util::Cipher::decipher(ciphered, getPassword());
    items = decode(plain->toString());
  } catch (const std::exception& e) {
    items.clear();
    VREK_LOG_WARNING_TAG("JS", "The local storage file could not be read; the page starts with an empty store. %s",
                         e.what());
    const std::string asideName = FileSystem::setAside(*fileSystem, FileSystem::INTERNAL_STORAGE, FILE_NAME);
    if (asideName.empty()) {
      // The file still has its name, so the next save would replace it; saving is turned off to
      // keep it.
      writable = false;
      VREK_LOG_ERROR_TAG("JS", "Could not keep the damaged local storage file aside; changes are not saved.");
    } else {
      VREK_LOG_WARNING_TAG("JS", "The damaged local storage file was kept aside as '%s'.", asideName.c_str());
    }
    return;
  }
  VREK_LOG_DEBUG_TAG("JS", "Loaded existing local storage dictionary: %zu items", items.size());
}

void LocalStorageManager::setItem(const std::string& name, const std::string& value) {
  items[name] = value;
  saveData();
}

std::string LocalStorageManager::getItem(const std::string& name, bool& found) const {
  const auto it = items.find(name);
  // Tells a stored empty string from a missing name, as both give empty text.
  found = it != items.end();
  return found ? it->second : std::string();
}

void LocalStorageManager::removeItem(const std::string& name) {
  items.erase(name);
  saveData();
}

void LocalStorageManager::clear() {
  items.clear();
  saveData();
}

// Keys come in the map's byte order, not in the order they were added: after "b" and then "a" are
// set, index 0 gives "a" and index 2 gives empty text. An index is valid only until a key is added
// or removed. Each call steps from the start of the map, so going through all keys this way takes
// quadratic time.
std::string LocalStorageManager::keyForIndex(uint64_t index) const {
  if (index >= items.size()) return std::string();
  auto it = items.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  return it->first;
}

void LocalStorageManager::saveData() {
  // One pending task is enough, because write takes the whole map as it stands when the task runs:
  // three setItem calls before that cost one write.
  if (savePending) return;
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getScheduler()) {
    // Without a main loop to defer to, the change is written at once.
    write();
    return;
  }
  // Set before the task is handed over, because saveDelayed does nothing without it.
  savePending = true;
  saveTaskId = application->getScheduler()->scheduleFunctionCallAfterDelay(
      [] { LocalStorageManager::getInstance()->saveDelayed(); }, 0);
}

void LocalStorageManager::saveDelayed() {
  // flush may have written already; a task that still arrives after that finds nothing to do.
  if (!savePending) return;
  savePending = false;
  saveTaskId = 0;
  write();
}

// Writes a pending change now instead of waiting for the scheduler, for moments when the main loop
// may not run again. Without a pending change it costs nothing.
void LocalStorageManager::flush() {
  if (!savePending) return;
  const framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getScheduler() && saveTaskId != 0) {
    application->getScheduler()->cancelFunctionCallAfterDelay(saveTaskId);
  }
  saveDelayed();
}

// Replaces the stored file in steps: encode, cipher, save under the temporary name, rename over
// the real one, flush the folder. A failure before the rename leaves the previous file in place.
// Exceptions are logged and go no further, so setItem and the other callers are not told; the map
// keeps the change, and the next save writes it again with the rest.
void LocalStorageManager::write() {
  if (!writable) {
    VREK_LOG_ERROR_TAG("JS", "Failed to save local storage dictionary file: the stored file could not be read and is "
                             "kept as it is.");
    return;
  }
  try {
    const io::SPFileSystem fileSystem = applicationFileSystem();
    const SPData ciphered = util::Cipher::cipher(Data::New(encode(items)), getPassword());
    fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, TEMPORARY_FILE_NAME, ciphered);
    const std::string from = fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, TEMPORARY_FILE_NAME);
    const std::string to = fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, FILE_NAME);
    // Both names lie in the same storage, and rename replaces the target in one step, so a reader
    // finds either the old file or the new one, never a half-written one.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      VREK_THROW(IllegalStateException, std::string("Could not rename the temporary file: ") + std::strerror(errno));
    }
    syncFolderOf(to);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Failed to save local storage dictionary file: %s", e.what());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "Failed to save local storage dictionary file.");
  }
}

}  // namespace js
}  // namespace tarvo
