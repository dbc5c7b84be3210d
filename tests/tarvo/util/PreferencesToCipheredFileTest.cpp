/*
 * Tests a preferences store that keeps its values as a ciphered property list in the internal
 * storage, using real files in test storages. Most tests follow one path: prepare or write a file,
 * start a store, read through its getters, then start a second store to see what reached the disk.
 * The bytes are also built and read directly with Cipher and PListUtils, so the file format is
 * checked apart from the store. A file system that fails on demand separates files that cannot be
 * opened from files that are damaged. The cipher password is a static setting shared by all
 * stores, so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MessageForm.h"
#include "StorageApplication.h"
#include "tarvo/Data.h"
#include "tarvo/String.h"
#include "tarvo/framework/PListUtils.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/PreferencesToCipheredFile.h"

namespace tarvo {
namespace util {
namespace {

using io::FileSystem;

// The same name is used in the internal and the documents storage; damaged files are kept under
// this name with ".corrupt-" and more appended.
const std::string FILE_NAME = "VREKPreferences.cf";

class PreferencesTest : public testing::StorageTest {
 protected:
  // A store after init.
  SPPreferencesToCipheredFile started() {
    // Each call makes a new store that shares no memory with earlier ones, so
    // started()->getInt32(...) shows what the file holds and not what another store remembers.
    const SPPreferencesToCipheredFile store = std::make_shared<PreferencesToCipheredFile>();
    store->init();
    return store;
  }

  // The bytes of a preferences file holding values.
  static std::string fileWith(const SPDictionary& values, const std::string& password) {
    // The password is a parameter so that a test can also make a file the store cannot read.
    return Cipher::cipher(Data::New(framework::PListUtils::toPListString(values)), password)->toString();
  }

  // The values the internal file holds now.
  SPDictionary fileValues() const {
    // Deciphers with the password set at the moment of the call, so it must be the one the file
    // was saved with. The file has to exist.
    const SPData plain = Cipher::decipher(Data::New(readFile(FileSystem::INTERNAL_STORAGE, FILE_NAME)),
                                          PreferencesToCipheredFile::getPassword());
    return framework::PListUtils::parsePList(plain->toString());
  }

  // The names of the files kept aside in the internal storage.
  std::vector<std::string> keptAside() const {
    std::vector<std::string> names;
    for (const std::string& name : rootEntries(FileSystem::INTERNAL_STORAGE)) {
      // With 0 as its start position rfind can match only at the beginning of the name, so this is
      // a prefix test.
      if (name.rfind(FILE_NAME + ".corrupt-", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

// A missing file is normal on a first run: it is logged as INFO, whereas a damaged one gives a
// WARNING. init alone does not create the file, and a setter saves at once without waiting for
// end.
TEST_F(PreferencesTest, FirstRunStartsEmptyAndTheFirstSetterCreatesTheFile) {
  const SPPreferencesToCipheredFile store = started();

  EXPECT_TRUE(log->has(VREK_LOG_LEVEL_INFO, "Could not load the preferences file. "));
  EXPECT_EQ(store->getInt32("missing", 42), 42);
  EXPECT_EQ(store->getString("missing", "fallback"), "fallback");
  EXPECT_EQ(store->getObject("missing", SPObject()), nullptr);
  EXPECT_FALSE(fileSystem->exists(FileSystem::INTERNAL_STORAGE, FILE_NAME));

  store->setInt32("volume", 7);

  const SPDictionary stored = fileValues();
  // The ASSERT protects the next line, which dereferences the looked-up value.
  ASSERT_TRUE(stored->hasKey("volume"));
  EXPECT_EQ(std::dynamic_pointer_cast<Number>(stored->get("volume"))->int32Value(), 7);
}

// Each value is read through every typed getter, first from the store that wrote it and then from
// one that loaded the file, so a type lost in the file would show as a difference. 4000000000 read
// as int32 wraps to 4000000000 - 4294967296 = -294967296. A negative integer wraps as unsigned,
// but the real -1.75 gives 0.
TEST_F(PreferencesTest, TypedGettersConvertStoredValuesBeforeAndAfterAReload) {
  struct Row {
    const char* label;
    // Stores the row's value under the key "v", the one the getters below read.
    std::function<void(Preferences&)> store;
    bool asBoolean;
    int32_t asInt32;
    uint32_t asUInt32;
    float asFloat;
    std::string asString;  // "default" when the value is not a String
  };
  const Row rows[] = {
      // a negative integer keeps its low bits as unsigned
      {"int32", [](Preferences& p) { p.setInt32("v", -7); }, true, -7, 4294967289u, -7.0f, "default"},
      // reals truncate toward zero
      {"float", [](Preferences& p) { p.setFloat("v", 2.5f); }, true, 2, 2u, 2.5f, "default"},
      {"boolean", [](Preferences& p) { p.setBoolean("v", false); }, false, 0, 0u, 0.0f, "default"},
      {"uint32 above int32", [](Preferences& p) { p.setUInt32("v", 4000000000u); }, true, -294967296, 4000000000u, 4e9f,
       "default"},
      {"number", [](Preferences& p) { p.setNumber("v", Float64::New(-1.75)); }, true, -1, 0u, -1.75f, "default"},
      // a string is no number: every numeric getter gives its default
      {"string", [](Preferences& p) { p.setString("v", "12"); }, true, 99, 99u, 9.5f, "12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Without this the store would load the previous row's value.
    fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, FILE_NAME);
    const SPPreferencesToCipheredFile written = started();
    row.store(*written);
    written->end();
    const SPPreferencesToCipheredFile reloaded = started();
    // The first store is read after its end, so its values must still be in memory then.
    for (PreferencesToCipheredFile* store : {written.get(), reloaded.get()}) {
      SCOPED_TRACE(store == written.get() ? "in memory" : "reloaded");
      // The defaults passed here and below differ from the converted values of the numeric rows,
      // except for true, so a getter that wrongly falls back is noticed; the stored false covers
      // the boolean case.
      EXPECT_EQ(store->getBoolean("v", true), row.asBoolean);
      EXPECT_EQ(store->getInt32("v", 99), row.asInt32);
      EXPECT_EQ(store->getUInt32("v", 99u), row.asUInt32);
      EXPECT_FLOAT_EQ(store->getFloat("v", 9.5f), row.asFloat);
      EXPECT_EQ(store->getString("v", "default"), row.asString);
      // Only the string row has an asString other than "default", so this asks for a Number in all
      // the other rows and for null in that one.
      EXPECT_EQ(store->getNumber("v", SPNumber()) != nullptr, row.asString == "default");
    }
  }
}

// The value holds ]]>, which ends a CDATA section in XML, and &amp;, which would come back as a
// bare & if it were not escaped. The key gets the same treatment, as it is written to the file
// too.
TEST_F(PreferencesTest, MarkupInKeysAndValuesSurvivesAndIsNeverLogged) {
  const std::string tricky = "secret <b>&amp; ]]> and ]]]]>>";
  const SPPreferencesToCipheredFile written = started();
  written->setString("name", tricky);
  written->setString("key <&]]>", "v");
  written->end();

  const SPPreferencesToCipheredFile reloaded = started();
  EXPECT_EQ(reloaded->getString("name", ""), tricky);
  EXPECT_EQ(reloaded->getString("key <&]]>", ""), "v");
  // Neither the stored value nor the password may appear in the log, which would undo the
  // ciphering.
  EXPECT_FALSE(log->mentions("secret <b>"));
  EXPECT_FALSE(log->mentions(PreferencesToCipheredFile::getPassword()));
}

// The rows fail at different stages: deciphering, a wrong password, and parsing text that
// deciphers well. The row with another password does hold volume 3, so reading -1 shows that
// nothing was loaded from it.
TEST_F(PreferencesTest, DamagedFileIsKeptAsideAndNotOverwritten) {
  SPDictionary values = Dictionary::New();
  values->setValue("volume", Int64::New(3));
  const struct {
    const char* label;
    std::string bytes;
  } rows[] = {
      {"not ciphered", "plain text, not a cipher's output"},
      {"another password", fileWith(values, "Some other password entirely.")},
      {"not a property list",
       Cipher::cipher(Data::New("<html/>"), PreferencesToCipheredFile::getPassword())->toString()},
      {"empty", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Removes the copies kept for earlier rows, so the count of exactly one below belongs to this
    // row.
    for (const std::string& name : keptAside()) fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, name);
    writeFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, row.bytes);
    log->clear();

    const SPPreferencesToCipheredFile store = started();

    // Damage does not stop the start: the store is usable and empty, and the warning is the only
    // sign.
    EXPECT_TRUE(store->isInitialized());
    EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING, "Could not load the preferences file. "));
    EXPECT_EQ(store->getInt32("volume", -1), -1);
    const std::vector<std::string> aside = keptAside();
    ASSERT_EQ(aside.size(), 1u);
    store->setInt32("volume", 9);
    // Read after the setter has saved, so it shows that the new file did not touch the damaged
    // bytes.
    EXPECT_EQ(readFile(FileSystem::INTERNAL_STORAGE, aside[0]), row.bytes);
    EXPECT_EQ(started()->getInt32("volume", -1), 9);
  }
}

// The cipher has no integrity check: one flipped bit garbles a block of the
// deciphered text. The garbled value must never load and then poison every
// later save: the file is damage, whether the reader refuses the garbled
// bytes or they would load as a value that cannot be written back.
TEST_F(PreferencesTest, AFlippedBitInAValueIsDamage) {
  SPDictionary values = Dictionary::New();
  values->setValue("name", String::New(std::string(64, 'a')));
  const std::string password = PreferencesToCipheredFile::getPassword();
  const std::string plain = framework::PListUtils::toPListString(values);
  // The value is 64 bytes long so that whole 16-byte blocks fit inside it wherever it starts.
  // Rounding up finds the first: a value starting at 100 gives (100 + 15) / 16 = 7, and block 7
  // covers bytes 112 to 127.
  const size_t valueStart = plain.find(std::string(64, 'a'));
  ASSERT_NE(valueStart, std::string::npos);
  // A block that lies wholly inside the value.
  const size_t block = (valueStart + 15) / 16;
  std::string bytes = fileWith(values, password);
  // Changes the lowest bit of the first byte of that block in the ciphered data.
  bytes[block * 16] ^= 0x01;
  // The markup around the value survives: only the value's bytes are garbled.
  const std::string garbled = Cipher::decipher(Data::New(bytes), password)->toString();
  // These two ASSERTs confirm what the test rests on: ciphered and plain blocks share their
  // positions, the text before the block is untouched and the block itself has changed.
  ASSERT_EQ(garbled.substr(0, block * 16), plain.substr(0, block * 16));
  ASSERT_NE(garbled.substr(block * 16, 16), plain.substr(block * 16, 16));
  writeFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, bytes);

  const SPPreferencesToCipheredFile store = started();

  EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING, "Could not load the preferences file. "));
  EXPECT_EQ(store->getString("name", "none"), "none");
  ASSERT_EQ(keptAside().size(), 1u);
  // The kept file has to equal the damaged bytes exactly, not a repaired or rewritten form.
  EXPECT_EQ(readFile(FileSystem::INTERNAL_STORAGE, keptAside()[0]), bytes);
  store->setString("name", "saved again");
  EXPECT_EQ(started()->getString("name", ""), "saved again");
}

// Fails every save while armed, as a crash before the new file is in place;
// fails every load while armed as a process out of file descriptors does.
class FailingFileSystem : public io::LinuxFileSystem {
 public:
  using io::LinuxFileSystem::LinuxFileSystem;
  // Throws before the real save is called, so the file on disk is not touched at all.
  void saveFile(StorageType type, const std::string& path, const SPData& data) const override {
    if (failSaves) VREK_THROW(IllegalStateException, "Simulated failure while saving.");
    io::LinuxFileSystem::saveFile(type, path, data);
  }
  SPData loadFile(StorageType type, const std::string& path) const override {
    if (failLoads) {
      // The system's reason stands at the end of this message, and the test below expects to find
      // it again in the error the store reports.
      VREK_THROW(IllegalArgumentException,
                 "Cannot open the given '" + getAbsolutePath(type, path) + "' file path: Too many open files.");
    }
    return io::LinuxFileSystem::loadFile(type, path);
  }
  // Both flags start off, so the file system behaves normally until a test arms it. They are read
  // on each call and can be switched back within the test.
  bool failSaves = false;
  bool failLoads = false;
};

// Runs the stores on the failing file system while keeping the storages and helpers of the base
// fixture.
class PreferencesOnFailingFilesTest : public PreferencesTest {
 protected:
  void SetUp() override {
    PreferencesTest::SetUp();
    // Gives the failing file system the same directories as the regular one, so files written
    // through either are seen by both. The loop needs the storage types to be consecutive values
    // from APP_STORAGE to DOCUMENTS_STORAGE.
    for (int type = FileSystem::APP_STORAGE; type <= FileSystem::DOCUMENTS_STORAGE; ++type) {
      const auto storage = static_cast<FileSystem::StorageType>(type);
      failing->setStoragePath(storage, fileSystem->getStoragePath(storage));
    }
    // Comes after the paths are set and before a test body creates a store.
    application->setFileSystem(failing);
  }
  const std::shared_ptr<FailingFileSystem> failing = std::make_shared<FailingFileSystem>("storage-test");
};

// Running out of descriptors at start is not damage: the intact file stays
// where it is, and the store does not start empty over it.
TEST_F(PreferencesOnFailingFilesTest, AnOpenErrorLeavesTheFileInPlaceAndIsReported) {
  SPDictionary values = Dictionary::New();
  values->setValue("volume", Int64::New(3));
  const std::string bytes = fileWith(values, PreferencesToCipheredFile::getPassword());
  writeFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, bytes);
  const SPPreferencesToCipheredFile store = std::make_shared<PreferencesToCipheredFile>();

  // Armed only after the intact file has been written, so the failure meets a file that is really
  // there.
  failing->failLoads = true;
  // The error must name the file and its storage, say that it was left in place, and carry the
  // original reason.
  try {
    store->init();
    ADD_FAILURE() << "no exception";
  } catch (const IllegalStateException& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Could not read the preferences file 'VREKPreferences.cf' of INTERNAL_STORAGE; it was "
                           "left in place."),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Too many open files"), std::string::npos) << message;
  }
  failing->failLoads = false;

  // A failed init leaves the store not initialized, which is what allows the second init on the
  // same object below.
  EXPECT_FALSE(store->isInitialized());
  EXPECT_TRUE(keptAside().empty());
  EXPECT_EQ(readFile(FileSystem::INTERNAL_STORAGE, FILE_NAME), bytes);
  // Once files open again, the values are there.
  store->init();
  EXPECT_EQ(store->getInt32("volume", -1), 3);
}

TEST_F(PreferencesOnFailingFilesTest, AFailedSaveLeavesThePreviousFileWhole) {
  const SPPreferencesToCipheredFile store = started();
  store->setString("level", "one");
  failing->failSaves = true;
  // The setter saves immediately, so the failure reaches its caller.
  EXPECT_THROW(store->setString("level", "two"), IllegalStateException);
  failing->failSaves = false;

  // A new store reads the disk: the earlier "one" is still complete, and since the file loads well
  // nothing is kept aside.
  const SPPreferencesToCipheredFile reloaded = started();
  EXPECT_EQ(reloaded->getString("level", ""), "one");
  EXPECT_TRUE(keptAside().empty());
}

// The three refused values are a Data, a null and a string whose bytes are not UTF-8. A save
// writes all the values together, so a refused one left in memory would make the later saves fail
// too.
TEST_F(PreferencesTest, AValueTheFileCannotHoldIsRefusedAndLaterSavesStillWork) {
  const SPPreferencesToCipheredFile store = started();
  EXPECT_ANY_THROW(store->setObject("blob", std::make_shared<Data>(std::string("bytes"))));
  EXPECT_ANY_THROW(store->setObject("nothing", SPObject()));
  EXPECT_ANY_THROW(store->setString("bad text", std::string("\xff\xfe", 2)));
  EXPECT_FALSE(store->getObject("blob", SPObject()));

  store->setInt32("kept", 1);

  const SPDictionary stored = fileValues();
  EXPECT_TRUE(stored->hasKey("kept"));
  // Exactly one entry means that none of the refused keys left a trace in the file.
  EXPECT_EQ(stored->size(), 1u);
}

// The two blocks depend on their order: the first needs the internal file to be missing and leaves
// one behind, and the second overwrites it and puts a new copy in the documents storage.
TEST_F(PreferencesTest, DocumentsCopyMovesInOnlyWhenTheInternalFileIsMissing) {
  SPDictionary documentsValues = Dictionary::New();
  documentsValues->setValue("from", String::New("documents"));
  SPDictionary internalValues = Dictionary::New();
  internalValues->setValue("from", String::New("internal"));
  const std::string password = PreferencesToCipheredFile::getPassword();

  {
    SCOPED_TRACE("documents only: moved");
    writeFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME, fileWith(documentsValues, password));
    EXPECT_EQ(started()->getString("from", ""), "documents");
    // The copy is moved, not duplicated, so the next start finds only the internal file.
    EXPECT_FALSE(fileSystem->exists(FileSystem::DOCUMENTS_STORAGE, FILE_NAME));
    EXPECT_TRUE(fileSystem->exists(FileSystem::INTERNAL_STORAGE, FILE_NAME));
  }
  {
    SCOPED_TRACE("both: the internal file wins, the documents copy stays");
    writeFile(FileSystem::INTERNAL_STORAGE, FILE_NAME, fileWith(internalValues, password));
    const std::string documentsBytes = fileWith(documentsValues, password);
    writeFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME, documentsBytes);
    // Clears the messages of the first block, so the warning about the older file comes from this
    // start.
    log->clear();
    EXPECT_EQ(started()->getString("from", ""), "internal");
    EXPECT_EQ(readFile(FileSystem::DOCUMENTS_STORAGE, FILE_NAME), documentsBytes);
    EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING, "An older preferences file in DOCUMENTS_STORAGE"));
  }
}

// Follows one store through a wrong order of calls: end and a setter before init, then init twice.
// Each misuse has its own message.
TEST_F(PreferencesTest, LifecycleMisuseIsRefused) {
  const SPPreferencesToCipheredFile store = std::make_shared<PreferencesToCipheredFile>();
  try {
    store->end();
    FAIL() << "end before init";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "Trying to initialize non initialized preferences."));
  }
  try {
    store->setInt32("early", 5);
    FAIL() << "setter before init";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", "Preferences are not initialized."));
  }
  // The early value stays in memory and reaches the file with the next save.
  EXPECT_EQ(store->getInt32("early", 0), 5);
  // The refused calls above do not stop a proper start.
  store->init();
  // The second init is refused without ending the store, as the end below still succeeds.
  try {
    store->init();
    FAIL() << "second init";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "Trying to initialize already initialized preferences."));
  }
  store->end();
  EXPECT_FALSE(store->isInitialized());
  // No setter runs after init, so the early value can only have been saved by init or end.
  EXPECT_EQ(started()->getInt32("early", 0), 5);
}

// Shows that the static password is the one used for the file: a value saved under one password
// cannot be read under another.
TEST_F(PreferencesTest, ThePasswordSettingCiphersTheFile) {
  const std::string original = PreferencesToCipheredFile::getPassword();
  // Pins the length of the default password; an empty password is refused and leaves the setting
  // alone.
  EXPECT_EQ(original.size(), 33u);
  EXPECT_THROW(PreferencesToCipheredFile::setPassword(""), IllegalArgumentException);

  PreferencesToCipheredFile::setPassword("A host's own password, not ours.");
  started()->setInt32("v", 1);
  // Puts the default back, both for the check below and for the tests that run later in the same
  // process.
  PreferencesToCipheredFile::setPassword(original);

  // Written with another password: unreadable with the default, kept aside.
  EXPECT_EQ(started()->getInt32("v", 0), 0);
  EXPECT_EQ(keptAside().size(), 1u);
}

}  // namespace
}  // namespace util
}  // namespace tarvo
