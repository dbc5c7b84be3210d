#include "tarvo/util/PreferencesToCipheredFile.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/String.h"
#include "tarvo/framework/PListUtils.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/CipheredStoreSettings.h"

namespace tarvo {
namespace util {

using framework::PListUtils;
using io::FileSystem;

const std::string PreferencesToCipheredFile::FILE_NAME = "VREKPreferences.cf";

namespace {

const char* const BUILT_IN_PASSWORD = "The settings stay safe and sound.";
const char* const PASSWORD_VARIABLE = "MIRETHJS_PREFERENCES_PASSWORD";

// Process-wide setting: one preferences file for the application, its
// password read from the environment on first use; any thread, locked.
CipheredStoreSettings& settings() {
  static CipheredStoreSettings instance(PASSWORD_VARIABLE, BUILT_IN_PASSWORD, "preferences");
  return instance;
}

io::SPFileSystem applicationFileSystem() { return settings().fileSystem(); }

}  // namespace

PreferencesToCipheredFile::PreferencesToCipheredFile() : values(Dictionary::New()) {}

PreferencesToCipheredFile::~PreferencesToCipheredFile() = default;

std::string PreferencesToCipheredFile::toString() const { return values->toString(); }

void PreferencesToCipheredFile::setPassword(const std::string& password) { settings().setPassword(password); }

std::string PreferencesToCipheredFile::getPassword() { return settings().getPassword(); }

void PreferencesToCipheredFile::save() {
  if (!initialized) VREK_THROW(IllegalStateException, "Preferences are not initialized.");
  const std::string text = PListUtils::toPListString(values);
  const SPData ciphered = Cipher::cipher(Data::New(text), getPassword());
  applicationFileSystem()->saveFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, ciphered);
}

void PreferencesToCipheredFile::init() {
  if (initialized) VREK_THROW(IllegalStateException, "Trying to initialize already initialized preferences.");
  // A file that cannot be looked at or read now (no descriptors left, no
  // permission) is not damage: it stays where it is, and the store stays
  // closed so that no save replaces it.
  try {
    migrateFromDocuments();
    loadValues();
  } catch (const std::exception& e) {
    VREK_THROW(IllegalStateException, "Could not read the preferences file '" + FILE_NAME +
                                          "' of INTERNAL_STORAGE; it was left in place. " + e.what());
  }
  initialized = true;
}

void PreferencesToCipheredFile::migrateFromDocuments() {
  const io::SPFileSystem fileSystem = applicationFileSystem();
  if (!fileSystem->exists(FileSystem::DOCUMENTS_STORAGE, FILE_NAME)) return;
  if (fileSystem->exists(FileSystem::INTERNAL_STORAGE, FILE_NAME)) {
    VREK_LOG_WARNING("An older preferences file in DOCUMENTS_STORAGE was left in place: INTERNAL_STORAGE has one.");
    return;
  }
  // The documents copy is deleted only once the internal copy is saved.
  try {
    const SPData bytes = fileSystem->loadFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME);
    fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, bytes);
    fileSystem->deleteFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME);
    VREK_LOG_INFO("Moved the preferences file from DOCUMENTS_STORAGE to INTERNAL_STORAGE (%u bytes).",
                  bytes->getSize());
  } catch (const std::exception& e) {
    VREK_LOG_WARNING("Could not move the preferences file out of DOCUMENTS_STORAGE. %s", e.what());
  }
}

void PreferencesToCipheredFile::loadValues() {
  const io::SPFileSystem fileSystem = applicationFileSystem();
  SPData ciphered;
  try {
    ciphered = fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, FILE_NAME);
  } catch (const std::exception& e) {
    // Only a file that is not there is no file; exists throws when it
    // cannot tell either.
    if (!fileSystem->exists(FileSystem::INTERNAL_STORAGE, FILE_NAME)) {
      VREK_LOG_INFO("Could not load the preferences file. %s", e.what());
      return;
    }
    throw;
  }
  SPDictionary loaded;
  try {
    const SPData plain = Cipher::decipher(ciphered, getPassword());
    loaded = PListUtils::parsePList(plain->toString());
    // The cipher has no integrity check: a flipped bit deciphers to a block
    // of garbage that may still parse. What cannot be written back is
    // damage too, or every later save would fail.
    PListUtils::toPListString(loaded);
  } catch (const std::exception& e) {
    keepAside(e.what());
    return;
  }
  values = loaded;
  VREK_LOG_DEBUG("Loaded %zu preferences from %u ciphered bytes.", values->size(), ciphered->getSize());
}

void PreferencesToCipheredFile::keepAside(const std::string& reason) {
  VREK_LOG_WARNING("Could not load the preferences file. %s", reason.c_str());
  const std::string asideName = FileSystem::setAside(*applicationFileSystem(), FileSystem::INTERNAL_STORAGE, FILE_NAME);
  if (asideName.empty()) {
    VREK_LOG_ERROR("Could not keep the damaged preferences file aside; the next save replaces it.");
    return;
  }
  VREK_LOG_WARNING("The damaged preferences file was kept aside as '%s'.", asideName.c_str());
}

void PreferencesToCipheredFile::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to initialize non initialized preferences.");
  // The store ends even when its last save fails; the failure is reported.
  try {
    save();
  } catch (...) {
    initialized = false;
    throw;
  }
  initialized = false;
}

void PreferencesToCipheredFile::setObject(const std::string& key, const SPObject& value) {
  // A value the file cannot hold would make every later save fail: it is
  // refused before it is stored.
  const SPDictionary probe = Dictionary::New();
  probe->setValue(key, value);
  PListUtils::toPListString(probe);
  values->setValue(key, value);
  save();
}

SPObject PreferencesToCipheredFile::getObject(const std::string& key, const SPObject& defaultValue) {
  const SPObject value = values->get(key);
  return value ? value : defaultValue;
}

bool PreferencesToCipheredFile::getBoolean(const std::string& key, bool defaultValue) {
  const SPNumber number = std::dynamic_pointer_cast<Number>(values->get(key));
  return number ? number->boolValue() : defaultValue;
}

int32_t PreferencesToCipheredFile::getInt32(const std::string& key, int32_t defaultValue) {
  const SPNumber number = std::dynamic_pointer_cast<Number>(values->get(key));
  return number ? number->int32Value() : defaultValue;
}

uint32_t PreferencesToCipheredFile::getUInt32(const std::string& key, uint32_t defaultValue) {
  const SPNumber number = std::dynamic_pointer_cast<Number>(values->get(key));
  return number ? number->uint32Value() : defaultValue;
}

float PreferencesToCipheredFile::getFloat(const std::string& key, float defaultValue) {
  const SPNumber number = std::dynamic_pointer_cast<Number>(values->get(key));
  return number ? number->floatValue() : defaultValue;
}

std::string PreferencesToCipheredFile::getString(const std::string& key, const std::string& defaultValue) {
  const SPString text = std::dynamic_pointer_cast<String>(values->get(key));
  return text ? text->toString() : defaultValue;
}

SPNumber PreferencesToCipheredFile::getNumber(const std::string& key, const SPNumber& defaultValue) {
  const SPNumber number = std::dynamic_pointer_cast<Number>(values->get(key));
  return number ? number : defaultValue;
}

void PreferencesToCipheredFile::setBoolean(const std::string& key, bool value) { setObject(key, Boolean::New(value)); }

void PreferencesToCipheredFile::setString(const std::string& key, const std::string& value) {
  setObject(key, String::New(value));
}

void PreferencesToCipheredFile::setInt32(const std::string& key, int32_t value) { setObject(key, Int32::New(value)); }

void PreferencesToCipheredFile::setUInt32(const std::string& key, uint32_t value) {
  setObject(key, UInt32::New(value));
}

void PreferencesToCipheredFile::setNumber(const std::string& key, const SPNumber& value) { setObject(key, value); }

void PreferencesToCipheredFile::setFloat(const std::string& key, float value) { setObject(key, Float32::New(value)); }

}  // namespace util
}  // namespace tarvo
