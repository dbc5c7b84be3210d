/*
 * Keeps a page's string items in a map and mirrors them to a ciphered property-list file for each
 * origin. Changes enter through keepChange, which either defers a write through the scheduler or
 * writes at once; both ways end in write and writeLocked, which merge the recorded changes with
 * the file under a lock and replace it. The fields items, changes, cleared and pendingBytes
 * describe one state and move together, while known tells whether the file is still the one last
 * seen. saveError and writable steer later changes after a failure. loadData resets all of these,
 * so it has to run before a stored file's items can be seen.
 */
#include "tarvo/js/page/LocalStorageManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
#include "tarvo/io/Uninterrupted.h"
#include "tarvo/net/URL.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/CipheredStoreSettings.h"
#include "tarvo/util/MurmurHash.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

using framework::PListUtils;
using io::FileSystem;

const std::string LocalStorageManager::FILE_NAME = "ls.cdf";

namespace {

const char* const BUILT_IN_PASSWORD = "kwpzRM817hxe3.";
const char* const PASSWORD_VARIABLE = "MIRETHJS_LOCAL_STORAGE_PASSWORD";
const char* const REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Process-wide and fixed at start: read from the environment once.
util::CipheredStoreSettings& settings() {
  static util::CipheredStoreSettings instance(PASSWORD_VARIABLE, BUILT_IN_PASSWORD, "local storage");
  return instance;
}

io::SPFileSystem applicationFileSystem() { return settings().fileSystem(); }

// The length of the character at i when XML 1.0 can hold it as text; 0 for
// a byte that is not valid UTF-8, a control character other than tab, line
// feed and carriage return, U+FFFE and U+FFFF.
size_t xmlCharacterLength(const std::string& text, size_t i) {
  // The caller guarantees that i is below text.size(). Bytes below 0x80 are decided here without
  // decoding: a NUL gives 0, while a tab or the letter 'a' gives 1.
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r' ? 0 : 1;
  const size_t length =
      util::StringUtils::utf8SequenceLength(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i);
  if (length == 0) return 0;
  // U+FFFE is EF BF BE and U+FFFF is EF BF BF, so the third byte alone separates them from U+FFFD,
  // which is EF BF BD and is kept. Reading i + 1 and i + 2 stays inside the text because a valid
  // sequence led by EF has three bytes.
  if (lead == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
    return 0;
  }
  return length;
}

// Empty text counts as holdable, so an empty value is written as a plain string.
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
      // Moves on by a single byte, so a broken sequence yields one U+FFFD for each byte that
      // cannot be decoded. Different names can therefore become equal here, which encode has to
      // allow for.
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
  // The text "a", 0x01, "b" becomes the three pieces "a", 1, "b". Nothing is replaced, so
  // fromPieces rebuilds the same bytes; empty text gives an empty array.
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
  // The loop puts a run into the array only when an unholdable byte ends it, so a run that reaches
  // the end of the text is added here.
  if (!run.empty()) pieces->add(String::New(run));
  return pieces;
}

// The inverse of toPieces. It throws on anything but an array of strings and byte numbers, which
// makes decode fail as a whole rather than return a partly read item.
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
      // Checked before the narrowing cast below, which would otherwise turn 256 into a NUL byte
      // without notice.
      if (value < 0 || value > 255) VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
      text += static_cast<char>(value);
    } else {
      VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
    }
  }
  return text;
}

// Closes a descriptor (and so releases its lock) when it goes out of scope.
class LockFile {
 public:
  // Takes ownership of fd. A negative descriptor is accepted and never closed.
  explicit LockFile(int fd) : fd(fd) {}
  ~LockFile() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice, and by then the number could belong to another
  // open file.
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  int fd;
};

// The reason an exception gives, without the exception's class name and the
// place it was thrown from (the page and the user see the reason alone).
std::string reasonOf(const std::exception& error) {
  std::string text = error.what();
  const std::string::size_type colon = text.find(": ");
  // The prefix is cut only when the word before the first ": " ends in "Exception" and no space
  // comes earlier. In "IllegalStateException: Disk full. at a.cpp:12" the colon is at 21, so 23
  // characters go and "Disk full. at a.cpp:12" remains.
  if (colon != std::string::npos && colon > 9 && text.compare(colon - 9, 9, "Exception") == 0 &&
      text.find(' ') > colon) {
    text.erase(0, colon + 2);
  }
  const std::string::size_type at = text.rfind(" at ");
  // The tail is cut only when it looks like a place: a colon after the last " at " and a digit at
  // the end. "Disk full. at a.cpp:12" becomes "Disk full.", while a reason such as "stopped at
  // once" stays whole.
  if (at != std::string::npos && text.find(':', at) != std::string::npos &&
      isdigit(static_cast<unsigned char>(text.back()))) {
    text.erase(at);
  }
  return text;
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes from 0x80 up would be where char is signed.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

LocalStorageManager* LocalStorageManager::getInstance() {
  // Process-wide registry: one store for the application's storage file.
  static LocalStorageManager* instance = new LocalStorageManager();
  return instance;
}

void LocalStorageManager::setPassword(const std::string& password) { settings().setPassword(password); }

std::string LocalStorageManager::getPassword() { return settings().getPassword(); }

std::string LocalStorageManager::encode(const std::map<std::string, std::string>& items) {
  // Items grouped by the key they are written under.
  std::map<std::string, std::vector<const std::pair<const std::string, std::string>*>> groups;
  // The groups hold pointers into items, which is not changed while they are in use. The names "a"
  // plus 0x01 and "a" plus U+FFFD both land in the group "a" plus U+FFFD.
  for (const auto& item : items) groups[replaceUnholdable(item.first)].push_back(&item);
  const SPDictionary root = Dictionary::New();
  for (const auto& group : groups) {
    const auto& first = *group.second.front();
    // The plain form needs all three conditions: no other name shares the key, the name was not
    // altered by the replacement, and the value is holdable. Were one of them dropped, decode
    // could not give back the exact name or value.
    if (group.second.size() == 1 && first.first == group.first && xmlCanHold(first.second)) {
      root->setValue(group.first, String::New(first.second));
      continue;
    }
    // For the name "a" plus 0x01 with the value "b", the array holds one pair: the pieces "a", 1
    // and the pieces "b". The dictionary key only groups the pairs.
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
    // The type of the entry tells which form encode chose. A string belongs to the key itself,
    // whereas for an array the key is ignored and each name is rebuilt from its pieces.
    if (const SPString value = std::dynamic_pointer_cast<String>(entry.second)) {
      items[entry.first] = value->toString();
    } else if (const SPArray pairs = std::dynamic_pointer_cast<Array>(entry.second)) {
      for (uint32_t i = 0; i < pairs->size(); ++i) {
        const SPArray pair = std::dynamic_pointer_cast<Array>(pairs->get(i));
        if (!pair || pair->size() != 2) {
          VREK_THROW(IllegalArgumentException, "A local storage item is not in a known form.");
        }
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

std::string LocalStorageManager::originOf(const std::string& pageURL) {
  const std::string lower = lowerCase(pageURL.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return std::string();
  net::URL url;
  url.setURL(pageURL);
  const std::string scheme = lowerCase(url.getScheme());
  std::string port = url.getPort();
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return scheme + "://" + lowerCase(url.getHost()) + ":" + port;
}

std::string LocalStorageManager::fileNameFor(const std::string& origin) {
  if (origin.empty()) return FILE_NAME;
  static const char digits[] = "0123456789ABCDEF";
  std::string name = "ls-";
  const std::string::size_type schemeEnd = origin.find("://");
  const std::string::size_type portStart = origin.rfind(':');
  for (std::string::size_type i = 0; i < origin.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(origin[i]);
    if (i == schemeEnd) {
      name += '_';
      // Skips the two slashes; the loop's own increment steps over the colon.
      i += 2;
    } else if (i == portStart && portStart > schemeEnd) {
      name += '_';
    } else if (isalnum(c) || c == '.' || c == '-') {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += digits[c >> 4];
      name += digits[c & 0xF];
    }
  }
  // The limit leaves room for what is added later: a name of 200 characters grows to 204 with
  // ".cdf" and to 210 as a lock file with its leading dot and ".lock".
  if (name.size() > 200) {
    // Sixteen hexadecimal digits of a 64-bit hash and the terminating NUL.
    char hash[17];
    snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(util::MurmurHash64A(origin)));
    name = std::string("ls-") + hash;
  }
  return name + ".cdf";
}

void LocalStorageManager::setOrigin(const std::string& newOrigin) {
  if (newOrigin == origin) return;
  // Has to come before fileName changes. The flush inside loadData would be too late, as it would
  // write the old origin's items into the new origin's file.
  flush();
  origin = newOrigin;
  fileName = fileNameFor(origin);
  loadData();
}

// Runs before loadData takes the file's stamp, so that the stamp describes the migrated file. An
// exception from here is handled there like an unreadable file, which blocks saves for this load.
void LocalStorageManager::migrateFromDocuments() {
  const io::SPFileSystem fileSystem = applicationFileSystem();
  if (!fileSystem->exists(FileSystem::DOCUMENTS_STORAGE, fileName)) return;
  // The documents copy is deleted only once the internal copy is saved.
  const SPData bytes = fileSystem->loadFile(FileSystem::DOCUMENTS_STORAGE, fileName);
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, fileName, bytes);
  fileSystem->deleteFile(FileSystem::DOCUMENTS_STORAGE, fileName);
}

// The lock lies on a file of its own because a save renames a new file over the store: a lock held
// on the store would stay with the replaced file, and the next process would lock a different one.
// The caller owns the descriptor returned, and nothing is locked yet.
int LocalStorageManager::openLockFile() const {
  const io::SPFileSystem fileSystem = applicationFileSystem();
  fileSystem->createDirectory(FileSystem::INTERNAL_STORAGE, "");
  const std::string path = fileSystem->getStoragePath(FileSystem::INTERNAL_STORAGE) + "/." + fileName + ".lock";
  const int fd =
      io::uninterrupted([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600); });
  if (fd < 0) {
    VREK_THROW(IllegalStateException, "The local storage's folder cannot be written to: " +
                                          std::string(std::strerror(errno)) + ".");
  }
  return fd;
}

io::FileStamp LocalStorageManager::stampOfFile() const {
  return io::FileStamp::of(applicationFileSystem()->getAbsolutePath(FileSystem::INTERNAL_STORAGE, fileName));
}

void LocalStorageManager::loadData() {
  // Changes of the page that is going are kept before the store is read.
  flush();
  // Everything tied to the previous file is reset together. A change left over from it would be
  // applied to the new store by the next write.
  items.clear();
  changes.clear();
  cleared = false;
  pendingBytes = 0;
  writable = true;
  saveError.clear();
  known = io::FileStamp();
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) {
    VREK_LOG_WARNING_TAG("JS", "There is no application file system: local storage is kept in memory only.");
    return;
  }
  const io::SPFileSystem fileSystem = application->getFileSystem();
  SPData ciphered;
  try {
    migrateFromDocuments();
    // The stamp is taken before the content is read. If another process replaces the file in
    // between, the stamp is the older one and the next write merges again; in the opposite order
    // old items would carry a new stamp and overwrite that process's write.
    known = stampOfFile();
    if (fileSystem->exists(FileSystem::INTERNAL_STORAGE, fileName)) {
      ciphered = fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, fileName);
    }
  } catch (const std::exception& e) {
    // Not damage: the file stays as it is, and no save may replace it.
    writable = false;
    saveError = "the stored file could not be read and is kept as it is: " + reasonOf(e);
    VREK_LOG_ERROR_TAG("JS", "Could not read the local storage file; it is left in place and changes are not saved. %s",
                       e.what());
    return;
  }
  // A store that cannot be written fails from the page's first change on.
  try {
    // Only tests that the lock file can be opened: it is closed at once and flock is not called.
    // On failure the stored items are still loaded, and the error set here sends the next change
    // down keepChange's immediate path, where a successful write clears it.
    LockFile lock(openLockFile());
  } catch (const std::exception& e) {
    saveError = reasonOf(e);
    VREK_LOG_ERROR_TAG("JS", "Local storage changes cannot be saved: %s", e.what());
  }
  if (!ciphered) {
    VREK_LOG_DEBUG_TAG("JS", "Created new local storage dictionary");
    return;
  }
  try {
    const SPData plain = util::Cipher::decipher(ciphered, getPassword());
    items = decode(plain->toString());
  } catch (const std::exception& e) {
    // From here the load goes on as an empty store. Writing stays allowed only if the damaged file
    // could be moved away, since a save would otherwise replace it.
    items.clear();
    VREK_LOG_WARNING_TAG("JS", "The local storage file could not be read; the page starts with an empty store. %s",
                         e.what());
    const std::string asideName = FileSystem::setAside(*fileSystem, FileSystem::INTERNAL_STORAGE, fileName);
    if (asideName.empty()) {
      writable = false;
      saveError = "the damaged stored file could not be kept aside";
      VREK_LOG_ERROR_TAG("JS", "Could not keep the damaged local storage file aside; changes are not saved.");
    } else {
      VREK_LOG_WARNING_TAG("JS", "The damaged local storage file was kept aside as '%s'.", asideName.c_str());
    }
    known = io::FileStamp();
    return;
  }
  VREK_LOG_DEBUG_TAG("JS", "Loaded existing local storage dictionary: %zu items", items.size());
}

void LocalStorageManager::keepChange(const std::function<void()>& change, size_t bytes) {
  // With 65,000 bytes unwritten, a change of 500 still waits, as 65,500 is below 65,536; a further
  // 36 bytes reach the limit and are written at once. Removing and clearing pass 0, so they wait
  // unless the store is failing.
  if (saveError.empty() && pendingBytes + bytes < WRITE_AT_ONCE_BYTES) {
    change();
    // Counted before saveData, because without a scheduler that call writes immediately and sets
    // the counter back to 0.
    pendingBytes += bytes;
    saveData();
    return;
  }
  // The store is failing, or the change is large: it is kept now, or
  // refused here, where the page can hear of it.
  const std::map<std::string, std::string> itemsBefore = items;
  // These copies are the whole undo, so a change passed to keepChange must alter nothing but
  // items, changes and cleared. They cost a copy of the store, which is why the deferred path
  // above does without them.
  const std::map<std::string, std::optional<std::string>> changesBefore = changes;
  const bool clearedBefore = cleared;
  const size_t pendingBefore = pendingBytes;
  change();
  if (writeNow()) return;
  // Saved because the second write below overwrites or clears saveError, and the exception has to
  // name the reason this change was refused. It is thrown even when that second write succeeds.
  const std::string reason = saveError;
  items = itemsBefore;
  changes = changesBefore;
  cleared = clearedBefore;
  pendingBytes = pendingBefore;
  // What the page stored before this change may still fit: it is written
  // now rather than lost with the refused change.
  if (cleared || !changes.empty()) writeNow();
  throw IllegalStateException("The local storage could not be saved: " + reason);
}

void LocalStorageManager::setItem(const std::string& name, const std::string& value) {
  keepChange(
      [&] {
        items[name] = value;
        // The change is recorded beside the item so that writeLocked can replay it over a file
        // another process has written. A later change to the same name replaces the earlier one.
        changes[name] = value;
      },
      name.size() + value.size());
}

std::string LocalStorageManager::getItem(const std::string& name, bool& found) const {
  const auto it = items.find(name);
  found = it != items.end();
  return found ? it->second : std::string();
}

void LocalStorageManager::removeItem(const std::string& name) {
  keepChange(
      [&] {
        items.erase(name);
        // Recorded even when the name is not in items, since another process may have stored it in
        // the file since the last load or write.
        changes[name] = std::nullopt;
      },
      0);
}

void LocalStorageManager::clear() {
  keepChange(
      [&] {
        items.clear();
        // Earlier changes are void once everything goes, and cleared tells the merge to ignore
        // what the file holds. Setting "a" afterwards adds to changes again, so the write yields a
        // store with "a" alone.
        changes.clear();
        cleared = true;
      },
      0);
}

std::string LocalStorageManager::keyForIndex(uint64_t index) const {
  if (index >= items.size()) return std::string();
  auto it = items.begin();
  // A map iterator moves one step at a time, so the cost grows with the index. The check above
  // keeps it from passing the end.
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  return it->first;
}

void LocalStorageManager::saveData() {
  if (savePending) return;
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getScheduler()) {
    // Without a main loop to defer to, the change is written at once.
    write();
    return;
  }
  savePending = true;
  // The identifier is kept so that writeNow can withdraw the call. Changes made before it runs
  // find savePending set and share this one write.
  saveTaskId = application->getScheduler()->scheduleFunctionCallAfterDelay(
      [] { LocalStorageManager::getInstance()->saveDelayed(); }, 0);
}

void LocalStorageManager::saveDelayed() {
  // A call that still arrives after writeNow has taken over the save does nothing.
  if (!savePending) return;
  savePending = false;
  saveTaskId = 0;
  write();
}

bool LocalStorageManager::writeNow() {
  if (savePending) {
    const framework::SPApplication application = framework::Application::getInstance();
    if (application && application->getScheduler() && saveTaskId != 0) {
      application->getScheduler()->cancelFunctionCallAfterDelay(saveTaskId);
    }
    // Reset even when there is no scheduler left to cancel with; otherwise saveData would wait for
    // a call that may never come and schedule no other.
    savePending = false;
    saveTaskId = 0;
  }
  return write();
}

void LocalStorageManager::flush() {
  if (savePending) writeNow();
}

// Turns each exception into false and a reason in saveError. A failure leaves items and changes as
// they were, because writeLocked updates them only after the file is saved. When writable is
// false, the reason loadData stored is left alone.
bool LocalStorageManager::write() {
  if (!writable) {
    VREK_LOG_ERROR_TAG("JS", "Failed to save local storage dictionary file: the stored file could not be read and is "
                             "kept as it is.");
    return false;
  }
  try {
    writeLocked();
    saveError.clear();
    return true;
  } catch (const std::exception& e) {
    saveError = reasonOf(e);
  } catch (...) {
    saveError = "unknown failure";
  }
  VREK_LOG_ERROR_TAG("JS", "Failed to save local storage dictionary file: %s", saveError.c_str());
  return false;
}

void LocalStorageManager::writeLocked() {
  const io::SPFileSystem fileSystem = applicationFileSystem();
  const int lockFile = openLockFile();
  LockFile closer(lockFile);
  // Waits until other holders release the lock. It is held up to the end of the function, so
  // comparing the stamp, merging and saving form one step for processes that take the same lock.
  if (io::uninterrupted([&] { return flock(lockFile, LOCK_EX); }) != 0) {
    VREK_THROW(IllegalStateException, "The local storage's lock cannot be taken: " + std::string(std::strerror(errno)));
  }
  // Another process of the game wrote the store since: its items are the
  // base this process's changes apply to.
  std::map<std::string, std::string> merged;
  const io::FileStamp found = stampOfFile();
  // An unchanged stamp means that items, which already include this process's changes, are the
  // complete store, and the file need not be read and deciphered again.
  if (found == known) {
    merged = items;
  } else {
    if (!cleared && found.present) {
      try {
        const SPData plain =
            util::Cipher::decipher(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, fileName), getPassword());
        merged = decode(plain->toString());
      } catch (const std::exception& e) {
        VREK_LOG_WARNING_TAG("JS", "The local storage file written by another process could not be read; this "
                                   "process's store replaces it. %s", e.what());
        merged = items;
      }
    }
    // If the file now holds a=1, b=2 and c=3 while this process set a=9 and removed b, the result
    // is a=9 and c=3. After a clear the base is empty and only the changes made since then remain.
    for (const auto& change : changes) {
      if (change.second) {
        merged[change.first] = *change.second;
      } else {
        merged.erase(change.first);
      }
    }
  }
  const SPData ciphered = util::Cipher::cipher(Data::New(encode(merged)), getPassword());
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, fileName, ciphered);
  // Taken while the lock is still held, so it describes this process's own file and the next write
  // does not mistake it for another's.
  known = stampOfFile();
  // Memory is touched only now that the save has succeeded. The swap also brings in items merged
  // from other processes, so the page can see new names after a write.
  items.swap(merged);
  changes.clear();
  cleared = false;
  pendingBytes = 0;
}

}  // namespace js
}  // namespace tarvo
