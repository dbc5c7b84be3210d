// The store behind the page's `localStorage`: string items kept in memory,
// in key order (ascending bytes), and in a ciphered property-list file of the
// application's internal storage. Each origin has its own file: "ls.cdf" for
// the game's own pages, "ls-<scheme>_<host>_<port>.cdf" for a page from an
// http or https address (setOrigin; the application's storages are the
// game's already, so two games never share a store).
//
// Changes are written back on a later turn of the main loop: any number of
// changes within one turn cause one write. A write is an atomic save of the
// whole file (a temporary file of its own, flushed and renamed over the old
// one), so a crash at any moment leaves either the old or the new store
// whole. Several processes of one game may share the store: a write holds
// the lock file ".<file>.lock" (flock), reads the file again when another
// process replaced it since, and applies this process's changes (set,
// removed, cleared) to what it found, so no process's completed write is
// lost; the items in memory become the merged store. flush writes a pending
// change at once; the JavaScript service calls it when the application
// suspends and when it ends.
//
// A failed write loses nothing in memory and is not silent: the changes stay
// pending (hasUnsavedChanges, getSaveError) and, while the store is failing,
// every later change is written at once and, when that fails too, undone and
// refused with IllegalStateException (the page's QuotaExceededError). A
// change that brings the unwritten names and values to WRITE_AT_ONCE_BYTES
// or more is written at once in the same way, so the write that fills the
// disk is refused to the page that made it. A refused change is undone and
// the changes made before it are written again, so what fits is kept. A
// store whose folder cannot be written to at all (checked when it loads) is
// failing from the start, so the page's first change is refused.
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

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tarvo/io/FileStamp.h"

namespace tarvo {
namespace js {

class LocalStorageManager {
 public:
  // The file of the game's own pages.
  static const std::string FILE_NAME;
  // Unwritten names and values of this size are written at once (see
  // above); smaller changes wait for the next turn, however many there are.
  static constexpr size_t WRITE_AT_ONCE_BYTES = 64 * 1024;

  // The process-wide store, made on first use with no items.
  static LocalStorageManager* getInstance();

  // Replaces the items with those of the stored file of the current origin
  // (see above), after writing what is pending. A file still in the
  // documents storage is first moved to the internal storage.
  void loadData();

  // The origin whose store is used: "" for the game's own pages, else as
  // originOf gives it. A change of origin writes what is pending and loads
  // the new origin's store.
  void setOrigin(const std::string& origin);
  const std::string& getOrigin() const { return origin; }
  // The store's file name in the internal storage.
  const std::string& getFileName() const { return fileName; }
  // "scheme://host:port" of an http or https address, scheme and host in
  // lower case and the port always given; "" for anything else (a page of
  // the game's own files).
  static std::string originOf(const std::string& pageURL);
  // The file name of an origin's store: FILE_NAME for "", else "ls-" and the
  // origin with every character but letters, digits, '.' and '-' written as
  // '_' (between parts) or "%XX", and ".cdf"; a name that would be too long
  // is "ls-" and a hash of the origin.
  static std::string fileNameFor(const std::string& origin);

  // Sets the item and requests a save. While the store is failing (see
  // above): IllegalStateException, the item unchanged, when it cannot be
  // kept.
  void setItem(const std::string& name, const std::string& value);
  // The item's value and found = true, or "" and found = false.
  std::string getItem(const std::string& name, bool& found) const;
  // Removes the item when present; a save is requested either way. Fails as
  // setItem does.
  void removeItem(const std::string& name);
  // Removes every item and requests a save. Fails as setItem does.
  void clear();
  // The name at index in key order; "" when index is not below the count.
  std::string keyForIndex(uint64_t index) const;
  size_t getLength() const { return items.size(); }

  // Requests a write on a later turn of the main loop; nothing when one is
  // pending already.
  void saveData();
  // Writes a pending change now and withdraws the scheduled write. A
  // failure is logged and kept (hasUnsavedChanges).
  void flush();
  bool isSavePending() const { return savePending; }
  // Whether changes of this process are not in the file (the last write
  // failed), and why.
  bool hasUnsavedChanges() const { return !saveError.empty() && (cleared || !changes.empty()); }
  const std::string& getSaveError() const { return saveError; }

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
  // Writes now, withdrawing a scheduled write; false (the failure kept in
  // saveError) when the write failed.
  bool writeNow();
  bool write();
  // The write itself, under the lock; throws on failure.
  void writeLocked();
  // Keeps a change made by the page that adds bytes of names and values:
  // requested for a later turn, or, while the store is failing or when the
  // unwritten bytes reach WRITE_AT_ONCE_BYTES, written at once and undone
  // when that fails.
  void keepChange(const std::function<void()>& change, size_t bytes);
  void migrateFromDocuments();
  // Opens (making it and the storage's folder when missing) the lock file of
  // the store; throws when it cannot.
  int openLockFile() const;
  io::FileStamp stampOfFile() const;

  std::map<std::string, std::string> items;
  // This process's changes since the last write, by name (no value: removed),
  // and whether the store was cleared before them.
  std::map<std::string, std::optional<std::string>> changes;
  bool cleared = false;
  // The bytes of names and values set since the last write.
  size_t pendingBytes = 0;
  bool savePending = false;
  uint64_t saveTaskId = 0;
  // False while a stored file could not be read: it must not be replaced.
  bool writable = true;
  std::string origin;
  std::string fileName = FILE_NAME;
  // Why the last write failed, or the store cannot be written; empty when
  // the store is kept.
  std::string saveError;
  // The stored file as this process last read or wrote it.
  io::FileStamp known;
};

}  // namespace js
}  // namespace tarvo
