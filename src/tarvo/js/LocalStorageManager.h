// The store behind the page's `localStorage`: string items kept in memory,
// in key order (ascending bytes), and in the ciphered property-list file
// "ls.cdf" of the application's internal storage.
//
// Changes are written back on a later turn of the main loop: any number of
// changes within one turn cause one write of the whole store. A write goes to
// "ls_tmp.cdf" (saved atomically and flushed), which is then renamed over
// "ls.cdf", so a crash at any moment leaves either the old or the new store
// whole. flush writes a pending change at once; the JavaScript service calls
// it when the application suspends and when it ends.
//
// Loading never loses what is on disk: a file that cannot be deciphered or
// parsed is renamed aside (FileSystem::setAside) and a warning logged, so no
// later save overwrites it, and the page starts with an empty store. A file
// that is there but cannot be read at all (no permission, no descriptors
// left) is left in place, and saves are refused until a later load succeeds.
//
// Items are written exactly as the property list's key and string elements
// when the property-list writer can hold them. A name or value holding text
// XML cannot hold (NUL and the other control characters, bytes that are not
// UTF-8) is written instead under its name with those characters replaced by
// U+FFFD, as an array of [name pieces, value pieces] pairs, where a piece is
// a string or the integer value of one byte; every item whose name maps to
// the same replaced name joins that array, so no two items meet in one key.
//
// The cipher password is "kwpzRM817hxe3." unless the environment variable
// MIRETHJS_LOCAL_STORAGE_PASSWORD (read once, when first needed) gives
// another, or the host sets one with setPassword. Neither the password nor
// the items are ever logged.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tarvo {
namespace js {

class LocalStorageManager {
 public:
  static const std::string FILE_NAME;
  static const std::string TEMPORARY_FILE_NAME;

  // The process-wide store, made on first use with no items.
  static LocalStorageManager* getInstance();

  // Replaces the items with those of the stored file (see above). A file
  // still in the documents storage is first moved to the internal storage.
  void loadData();

  // Sets the item and requests a save.
  void setItem(const std::string& name, const std::string& value);
  // The item's value and found = true, or "" and found = false.
  std::string getItem(const std::string& name, bool& found) const;
  // Removes the item when present; a save is requested either way.
  void removeItem(const std::string& name);
  // Removes every item and requests a save.
  void clear();
  // The name at index in key order; "" when index is not below the count.
  std::string keyForIndex(uint64_t index) const;
  size_t getLength() const { return items.size(); }

  // Requests a write on a later turn of the main loop; nothing when one is
  // pending already.
  void saveData();
  // Writes a pending change now and withdraws the scheduled write.
  void flush();
  bool isSavePending() const { return savePending; }

  // The property-list text of items, as written to the file, and back.
  // decode throws when the text is not a store.
  static std::string encode(const std::map<std::string, std::string>& items);
  static std::map<std::string, std::string> decode(const std::string& text);

  // Replaces the cipher password for every later load and save.
  // IllegalArgumentException for an empty password.
  static void setPassword(const std::string& password);
  static std::string getPassword();

 private:
  LocalStorageManager() = default;
  // The scheduled write.
  void saveDelayed();
  void write();
  void migrateFromDocuments();

  std::map<std::string, std::string> items;
  bool savePending = false;
  uint64_t saveTaskId = 0;
  // False while a stored file could not be read: it must not be replaced.
  bool writable = true;
};

}  // namespace js
}  // namespace tarvo
