// The preferences store: an in-memory dictionary written after every change,
// as a ciphered XML property list, to the file "VREKPreferences.cf" in the
// internal storage of the application's file system.
//
// The store never loses what it holds on disk:
// - every write goes through the file system's atomic saveFile, so a crash or
//   a failed write leaves the previous file whole;
// - a file whose content cannot be deciphered or parsed at init, or holds a
//   value that could not be written back (the cipher has no integrity check,
//   so damage can decipher to garbage), is renamed aside (to the file name,
//   ".corrupt-" and a UTC timestamp) and a warning logged, so the next save
//   does not overwrite it;
// - a file that is there but cannot be opened or read at init (no
//   descriptors left, no permission) is not damage: it stays in place and
//   init fails, so no save replaces it;
// - a copy of the file in the documents storage (where earlier versions kept
//   it) is moved to the internal storage only when the internal storage has
//   no file; otherwise it is left where it is and a warning logged;
// - a value that the property-list writer refuses (null, a non-finite real,
//   invalid UTF-8 text, a Data object, ...) is refused by setObject before it
//   is stored, so it cannot make every later save fail.
// Numbers come back through the property-list codec as Int64, Float64 or
// Boolean whatever class was stored; the typed getters convert any Number.
//
// The cipher password is "The settings stay safe and sound." unless the
// environment variable MIRETHJS_PREFERENCES_PASSWORD, read once when the
// password is first needed, gives another, or the host sets one with
// setPassword before init. Files written with one password can only be read
// with the same one. Neither the password nor the deciphered content is
// ever logged.
//
// Threads: main thread only (start-up, end, user-interface handlers); no lock
// besides the one guarding the password setting.
#pragma once

#include <string>

#include "tarvo/Dictionary.h"
#include "tarvo/Object.h"
#include "tarvo/util/Preferences.h"

namespace tarvo {
namespace util {

class PreferencesToCipheredFile;
typedef std::shared_ptr<PreferencesToCipheredFile> SPPreferencesToCipheredFile;

class PreferencesToCipheredFile : public Object, public Preferences {
 public:
  // The file's name in the internal (and, for migration, documents) storage.
  static const std::string FILE_NAME;

  PreferencesToCipheredFile();
  ~PreferencesToCipheredFile() override;

  // The text of the values dictionary.
  std::string toString() const override;

  // Writes the whole dictionary through the application's file system.
  // IllegalStateException "Preferences are not initialized." before init;
  // failures of ciphering or writing reach the caller.
  void save() override;
  // Loads the file (see above). A missing file is logged at info level, a
  // damaged one kept aside; either way the store is initialised afterwards
  // with the values it had. IllegalStateException when already initialised,
  // and when the file is there but cannot be read (the store then stays
  // uninitialised).
  void init() override;
  // Saves and ends; the store ends even when the save fails, and the save's
  // exception is then thrown.
  void end() override;
  // Stores value and saves. A value the file cannot hold throws (the
  // property-list writer's exception) and changes nothing. Before init the
  // value is kept in memory and the save throws IllegalStateException; it
  // reaches the file at the next successful save.
  void setObject(const std::string& key, const SPObject& value) override;
  SPObject getObject(const std::string& key, const SPObject& defaultValue) override;
  bool getBoolean(const std::string& key, bool defaultValue) override;
  int32_t getInt32(const std::string& key, int32_t defaultValue) override;
  uint32_t getUInt32(const std::string& key, uint32_t defaultValue) override;
  float getFloat(const std::string& key, float defaultValue) override;
  std::string getString(const std::string& key, const std::string& defaultValue) override;
  SPNumber getNumber(const std::string& key, const SPNumber& defaultValue) override;
  void setBoolean(const std::string& key, bool value) override;
  void setString(const std::string& key, const std::string& value) override;
  void setInt32(const std::string& key, int32_t value) override;
  void setUInt32(const std::string& key, uint32_t value) override;
  void setNumber(const std::string& key, const SPNumber& value) override;
  void setFloat(const std::string& key, float value) override;

  bool isInitialized() const { return initialized; }

  // Replaces the cipher password for every later load and save.
  // IllegalArgumentException for an empty password.
  static void setPassword(const std::string& password);
  static std::string getPassword();

 private:
  void migrateFromDocuments();
  // Loads the internal file into values; throws when the file is there but
  // cannot be read.
  void loadValues();
  // Renames the internal file aside; reason says why, for the log.
  void keepAside(const std::string& reason);

  SPDictionary values;
  bool initialized = false;
};

}  // namespace util
}  // namespace tarvo
