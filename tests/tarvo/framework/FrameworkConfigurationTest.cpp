/*
 * Checks how a ciphered property list becomes framework settings and how faulty ones are refused.
 * The tests build XML text, cipher it and give it to parse, which returns the root dictionary. The
 * checks then go down one level at a time, each taking what the one before returned: root,
 * application context, module, service, dependency. Optional parts that are absent come back as
 * null dictionaries or empty strings, so a caller has to test them before going deeper. A fault is
 * thrown only by the check that reads its level, which is why the table of faulty configurations
 * is run through a walk over the whole tree.
 */
#include "tarvo/framework/FrameworkConfiguration.h"

#include <gtest/gtest.h>

#include <string>

#include "MessageForm.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace framework {
namespace {

typedef FrameworkConfiguration Configuration;

// Takes the key and value pairs of the root dictionary, not a complete document. An empty string
// therefore gives a valid list with an empty root, which the table below uses for a missing
// ApplicationContext.
std::string plist(const std::string& rootContent) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         rootContent + "\n</dict>\n</plist>\n";
}

// The ciphered file of a configuration, as the application finds it.
SPData cipheredFile(const std::string& text) { return util::Cipher::cipher(Data::New(text), ""); }

// A configuration with every key of every level.
const char* const FULL_CONFIGURATION = R"(
<key>ApplicationContext</key>
<dict>
  <key>applicationDecisionMakerServiceName</key><string>game</string>
  <key>logMinimumLevel</key><integer>2</integer>
  <key>redirectNSLogToVREKLogFile</key><true/>
  <key>data</key><dict><key>title</key><string>Demo</string></dict>
  <key>Modules</key>
  <dict>
    <key>main</key>
    <dict>
      <key>moduleClassName</key><string>ignored</string>
      <key>ModuleContext</key>
      <dict>
        <key>moduleContextClassName</key><integer>1</integer>
        <key>data</key><dict><key>m</key><integer>1</integer></dict>
      </dict>
      <key>Services</key>
      <dict>
        <key>game</key>
        <dict>
          <key>serviceClassName</key><string>demo::GameService</string>
          <key>mandatory</key><true/>
          <key>ServiceContext</key>
          <dict>
            <key>serviceContextClassName</key><string>ignored</string>
            <key>appInit</key><array/>
            <key>data</key><dict><key>speed</key><real>1.5</real></dict>
          </dict>
          <key>dependencies</key>
          <dict>
            <key>audio</key><dict><key>attributeName</key><string>sound</string></dict>
            <key>demo::Physics</key><dict/>
          </dict>
        </dict>
        <key>demo::Audio</key><dict/>
      </dict>
    </dict>
  </dict>
</dict>)";

TEST(FrameworkConfigurationTest, ParsesACipheredConfigurationAndChecksEveryLevel) {
  const SPDictionary root = Configuration::parse(cipheredFile(plist(FULL_CONFIGURATION)));

  const SPDictionary applicationContext = Configuration::checkRoot(root);
  // Reads the keys of this level only. The modules come back as an unchecked dictionary, and
  // faults inside them show up when checkModule and checkService are called.
  const Configuration::ApplicationContextSettings settings = Configuration::checkApplicationContext(applicationContext);
  EXPECT_TRUE(settings.hasLogMinimumLevel);
  EXPECT_EQ(settings.logMinimumLevel, 2);
  EXPECT_EQ(settings.applicationDecisionMakerServiceName, "game");
  // The pointer is dereferenced on the next line, so a null has to stop the test here; the same
  // holds for the other ASSERT_NE checks.
  ASSERT_NE(settings.data, nullptr);
  EXPECT_EQ(settings.data->get("title")->toString(), "Demo");
  ASSERT_NE(settings.modules, nullptr);

  // The module is looked up by its key. Its moduleContextClassName is an integer in this
  // configuration and still passes: the key is allowed, but the type of its value is not checked.
  const Configuration::ModuleSettings module = Configuration::checkModule(settings.modules, "main");
  ASSERT_NE(module.moduleContextData, nullptr);
  EXPECT_TRUE(module.moduleContextData->get("m")->equals(Int64::New(1).get()));
  ASSERT_NE(module.services, nullptr);

  // The service is found by its key, game, while its class comes from serviceClassName. The module
  // name is passed along because the message about a service of the wrong type names both the
  // service and its module.
  const Configuration::ServiceSettings game = Configuration::checkService(module.services, "main", "game");
  EXPECT_EQ(game.className, "demo::GameService");
  ASSERT_NE(game.serviceContextData, nullptr);
  EXPECT_EQ(game.serviceContextData->size(), 1u);  // only data reaches the service
  EXPECT_TRUE(game.serviceContextData->get("speed")->equals(Float64::New(1.5).get()));
  // Mandatory and dependencies are not part of the returned settings. They are read from the
  // service's own dictionary, which the settings carry along for that purpose.
  EXPECT_TRUE(Configuration::isMandatory(game.service));
  const SPDictionary dependencies = Configuration::getDependencies(game.service);
  ASSERT_NE(dependencies, nullptr);
  // The audio dependency sets attributeName, so the result is sound. demo::Physics has an empty
  // dictionary, so its key serves as the attribute name instead.
  EXPECT_EQ(Configuration::checkDependency(dependencies, "game", "audio"), "sound");
  EXPECT_EQ(Configuration::checkDependency(dependencies, "game", "demo::Physics"), "demo::Physics");

  // The smallest service entry: its key is its class name.
  const Configuration::ServiceSettings audio = Configuration::checkService(module.services, "main", "demo::Audio");
  EXPECT_EQ(audio.className, "demo::Audio");
  // An absent ServiceContext gives null rather than an empty dictionary, and absent dependencies
  // do the same below. Without a mandatory key the service counts as optional.
  EXPECT_EQ(audio.serviceContextData, nullptr);
  EXPECT_FALSE(Configuration::isMandatory(audio.service));
  EXPECT_EQ(Configuration::getDependencies(audio.service), nullptr);
}

TEST(FrameworkConfigurationTest, OptionalKeysMayBeAbsentAndNumbersTakeAnyNumber) {
  // Both values are deliberately not integers: a boolean for the log level and a real for the
  // redirect key. Any kind of number is accepted for these two, unlike mandatory, which refuses an
  // integer in the table below.
  const SPDictionary root = Configuration::parse(cipheredFile(plist(
      "<key>ApplicationContext</key><dict><key>logMinimumLevel</key><true/>"
      "<key>redirectNSLogToVREKLogFile</key><real>0.5</real><key>Modules</key><dict>"
      "<key>m</key><dict><key>ModuleContext</key><dict/></dict></dict></dict>")));
  const Configuration::ApplicationContextSettings settings =
      Configuration::checkApplicationContext(Configuration::checkRoot(root));
  EXPECT_EQ(settings.logMinimumLevel, 1);  // a boolean is a number
  // An absent name is an empty string, whereas an absent dictionary is a null pointer, so the two
  // need different tests.
  EXPECT_EQ(settings.applicationDecisionMakerServiceName, "");
  EXPECT_EQ(settings.data, nullptr);
  const Configuration::ModuleSettings module = Configuration::checkModule(settings.modules, "m");
  // ModuleContext is present here but has no data key, and the result is null all the same. A
  // caller cannot tell an empty context from a missing one by this field.
  EXPECT_EQ(module.moduleContextData, nullptr);
  EXPECT_EQ(module.services, nullptr);

  const Configuration::ApplicationContextSettings empty =
      Configuration::checkApplicationContext(Configuration::checkRoot(
          Configuration::parse(cipheredFile(plist("<key>ApplicationContext</key><dict/>")))));
  // The flag is needed because 0 is itself a valid level, so the number alone could not show that
  // the key was left out.
  EXPECT_FALSE(empty.hasLogMinimumLevel);
  EXPECT_EQ(empty.modules, nullptr);
}

// Runs every check over a configuration in reading order, as the
// application context and the module manager do.
void checkAll(const SPDictionary& root) {
  const Configuration::ApplicationContextSettings settings =
      Configuration::checkApplicationContext(Configuration::checkRoot(root));
  // Modules is optional, and a null pointer must not reach the loop. The same reason lies behind
  // the checks on services and dependencies further in.
  if (!settings.modules) return;
  for (const auto& moduleEntry : *settings.modules) {
    // Passes the whole dictionary and the key instead of the entry's value, because the check does
    // the lookup and refuses a value of the wrong type itself.
    const Configuration::ModuleSettings module = Configuration::checkModule(settings.modules, moduleEntry.first);
    if (!module.services) continue;
    for (const auto& serviceEntry : *module.services) {
      const Configuration::ServiceSettings service =
          Configuration::checkService(module.services, moduleEntry.first, serviceEntry.first);
      // The result is dropped on purpose. The call is made for the exception it throws when
      // mandatory is not a boolean.
      Configuration::isMandatory(service.service);
      const SPDictionary dependencies = Configuration::getDependencies(service.service);
      if (!dependencies) continue;
      for (const auto& dependencyEntry : *dependencies) {
        // Called for its exceptions as well. The service's key goes along because the message
        // about a dependency that is not a dictionary names the service that depends on it.
        Configuration::checkDependency(dependencies, serviceEntry.first, dependencyEntry.first);
      }
    }
  }
}

// An ApplicationContext holding the given keys.
std::string context(const std::string& keys) { return "<key>ApplicationContext</key><dict>" + keys + "</dict>"; }
// A configuration with one module "m" holding the given keys.
std::string inModule(const std::string& keys) {
  // The fixed name m reappears in the expected messages, since a module's unknown key is reported
  // under the module's own name.
  return context("<key>Modules</key><dict><key>m</key><dict>" + keys + "</dict></dict>");
}
// A configuration with one service "s" of module "m" holding the given keys.
std::string inService(const std::string& keys) {
  // The helpers nest, so the given keys end up under ApplicationContext, Modules, m, Services and
  // s in turn. The name s is what the expected messages call the service.
  return inModule("<key>Services</key><dict><key>s</key><dict>" + keys + "</dict></dict>");
}

// Builds the expected text for an unknown key. The valid keys must come already quoted, separated
// by commas and in the order the message lists them. With root, Extra and 'ApplicationContext' it
// gives: The 'root' dictionary has a key 'Extra' that is not inside its valid keys
// ['ApplicationContext'].
std::string invalidKey(const std::string& context, const std::string& key, const std::string& validKeys) {
  return "The '" + context + "' dictionary has a key '" + key + "' that is not inside its valid keys [" + validKeys +
         "]";
}

// Covers each level of the configuration with unknown keys and values of the wrong type. Several
// rows use a valid name in the wrong case, such as modules, services and Mandatory, which shows
// that key names are case-sensitive. The levels 4 and -1 lie just outside the accepted range of 0
// to 3.
TEST(FrameworkConfigurationTest, FaultyConfigurationsAreRefused) {
  // Only the beginning is shared. Each row spells out the rest because the wording differs between
  // keys: some messages speak of the data structure, others of the configuration file.
  const std::string AC_TYPE = "The type of the '";
  // One faulty configuration and the refusal it must cause. Rows normally hold a single fault, so
  // the order of the checks does not matter to them. The row with level 9 and a boolean as data
  // holds two, and expects the range error because the level is checked first.
  struct Row {
    const char* label;
    std::string rootContent;
    // The exception class expected in the message. The loop catches the common base class, so this
    // text is what tells an invalid key from an illegal argument.
    const char* className;
    std::string reason;
  } rows[] = {
      // Unknown keys, named by each level's context name.
      {"second root key", context("") + "<key>Extra</key><dict/>", "InvalidDictionaryKeyException",
       invalidKey("root", "Extra", "'ApplicationContext'")},
      {"unknown ApplicationContext key", context("<key>modules</key><dict/>"), "InvalidDictionaryKeyException",
       invalidKey("ApplicationContext", "modules",
                  "'applicationDecisionMakerServiceName', 'logMinimumLevel', 'redirectNSLogToVREKLogFile', 'data', "
                  "'Modules'")},
      {"unknown module key", inModule("<key>services</key><dict/>"), "InvalidDictionaryKeyException",
       invalidKey("m", "services", "'moduleClassName', 'ModuleContext', 'Services'")},
      {"unknown ModuleContext key", inModule("<key>ModuleContext</key><dict><key>appInit</key><true/></dict>"),
       "InvalidDictionaryKeyException", invalidKey("ModuleContext", "appInit", "'moduleContextClassName', 'data'")},
      {"unknown service key", inService("<key>Mandatory</key><true/>"), "InvalidDictionaryKeyException",
       invalidKey("s", "Mandatory", "'serviceClassName', 'mandatory', 'ServiceContext', 'dependencies'")},
      {"unknown ServiceContext key", inService("<key>ServiceContext</key><dict><key>x</key><true/></dict>"),
       "InvalidDictionaryKeyException", invalidKey("ServiceContext", "x", "'serviceContextClassName', 'data', 'appInit'")},
      {"unknown dependency key",
       inService("<key>dependencies</key><dict><key>other</key><dict><key>name</key><string>n</string></dict></dict>"),
       "InvalidDictionaryKeyException", invalidKey("other", "name", "'attributeName'")},
      // The ApplicationContext element.
      {"no ApplicationContext", "", "IllegalArgumentException",
       "Cannot find the 'ApplicationContext' element inside the configuration data structure."},
      {"ApplicationContext not a dictionary", "<key>ApplicationContext</key><string>x</string>",
       "IllegalArgumentException",
       "The type of the 'ApplicationContext' element inside the application configuration data structur is not "
       "Dictionary."},
      // Types and range of the ApplicationContext keys.
      {"logMinimumLevel not a number", context("<key>logMinimumLevel</key><string>1</string>"),
       "IllegalArgumentException",
       AC_TYPE + "logMinimumLevel' element of the 'ApplicationContext' element inside the application configuration "
                 "data structure is not Number."},
      {"logMinimumLevel 4", context("<key>logMinimumLevel</key><integer>4</integer>"), "IllegalArgumentException",
       AC_TYPE + "logMinimumLevel' element of the 'ApplicationContext' element inside the application configuration "
                 "data structure is not in range [0-3]."},
      {"logMinimumLevel -1", context("<key>logMinimumLevel</key><integer>-1</integer>"), "IllegalArgumentException",
       AC_TYPE + "logMinimumLevel' element of the 'ApplicationContext' element inside the application configuration "
                 "data structure is not in range [0-3]."},
      {"redirect not a number", context("<key>redirectNSLogToVREKLogFile</key><string>yes</string>"),
       "IllegalArgumentException",
       AC_TYPE + "redirectNSLogToVREKLogFile' element of the 'ApplicationContext' element inside the application "
                 "configuration file is not Number."},
      {"data not a dictionary", context("<key>data</key><array/>"), "IllegalArgumentException",
       AC_TYPE + "data' element of the 'ApplicationContext' element inside the application configuration file is not "
                 "Dictionary."},
      {"decision maker name not a string",
       context("<key>applicationDecisionMakerServiceName</key><integer>1</integer>"), "IllegalArgumentException",
       AC_TYPE + "applicationDecisionMakerServiceName' element of the 'ApplicationContext' element inside the "
                 "application configuration data structure is not String."},
      {"Modules not a dictionary", context("<key>Modules</key><array/>"), "IllegalArgumentException",
       "The type of the 'Modules' element inside the application configuration file is not NSDictionary."},
      {"range is tested before later keys",
       context("<key>logMinimumLevel</key><integer>9</integer><key>data</key><true/>"), "IllegalArgumentException",
       AC_TYPE + "logMinimumLevel' element of the 'ApplicationContext' element inside the application configuration "
                 "data structure is not in range [0-3]."},
      // Types below Modules.
      {"module not a dictionary", context("<key>Modules</key><dict><key>m</key><string>x</string></dict>"),
       "IllegalArgumentException", "Dictionary key 'm' is not of type tarvo::Object"},
      {"ModuleContext data not a dictionary",
       inModule("<key>ModuleContext</key><dict><key>data</key><string>x</string></dict>"), "IllegalArgumentException",
       "Dictionary key 'data' is not of type tarvo::Object"},
      {"Services not a dictionary", inModule("<key>Services</key><array/>"), "IllegalArgumentException",
       "Dictionary key 'Services' is not of type tarvo::Object"},
      {"service not a dictionary", inModule("<key>Services</key><dict><key>s</key><integer>1</integer></dict>"),
       "IllegalArgumentException",
       "The type of the 's' service name or class name element for the 'm' module name or class name element inside "
       "the application configuration data structure is not Dictionary."},
      {"serviceClassName not a string", inService("<key>serviceClassName</key><integer>1</integer>"),
       "IllegalArgumentException", "Dictionary key 'serviceClassName' is not of type tarvo::Object"},
      {"mandatory written as an integer", inService("<key>mandatory</key><integer>1</integer>"),
       "IllegalArgumentException", "Dictionary key 'mandatory' is not of type tarvo::Object"},
      {"dependencies not a dictionary", inService("<key>dependencies</key><array/>"), "IllegalArgumentException",
       "Dictionary key 'dependencies' is not of type tarvo::Object"},
      {"dependency not a dictionary", inService("<key>dependencies</key><dict><key>d</key><string>x</string></dict>"),
       "IllegalArgumentException",
       "The type of the 'd' service from which the 's' service depends inside the application configuration data "
       "structure is not Dictionary"},
      {"attributeName not a string",
       inService("<key>dependencies</key><dict><key>d</key><dict><key>attributeName</key><true/></dict></dict>"),
       "IllegalArgumentException", "Dictionary key 'attributeName' is not of type tarvo::Object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      // Parsing is inside the try block too, but the rows are all well-formed lists with a
      // dictionary as root, so the expected refusals come from the checks that follow it.
      checkAll(Configuration::parse(cipheredFile(plist(row.rootContent))));
      // Leaves the whole test, so rows after one that was wrongly accepted are not run. A wrong
      // message is only recorded, and the loop goes on.
      FAIL() << "accepted";
    } catch (const Exception& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), row.className, row.reason));
    }
  }
}

TEST(FrameworkConfigurationTest, ParseRefusesWhatIsNotADefaultCipheredPropertyList) {
  // A configuration that would be accepted if ciphered the usual way, since an empty
  // ApplicationContext is allowed. Each refusal below thus comes from how the data is wrapped, not
  // from its content.
  const std::string valid = plist(context(""));
  try {
    // parse takes no password, so data ciphered with a different one cannot be read. It must be
    // reported as an illegal argument with the cipher's own message, not handed on as garbled
    // text.
    Configuration::parse(util::Cipher::cipher(Data::New(valid), "another password"));
    FAIL() << "deciphered";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "Could not decipher the given data using the given password."));
  }
  // Not ciphered at all: the plain text is not a whole number of blocks, or
  // does not decipher.
  EXPECT_THROW(Configuration::parse(Data::New(valid)), IllegalArgumentException);
  // A root that is not a dictionary.
  EXPECT_THROW(Configuration::parse(cipheredFile("<plist version=\"1.0\"><array/></plist>")),
               IllegalArgumentException);
  // A null pointer is told apart from bad content by its own exception class, both for the data
  // given to parse and for the dictionary given to checkRoot.
  EXPECT_THROW(Configuration::parse(SPData()), NullPointerException);
  EXPECT_THROW(Configuration::checkRoot(SPDictionary()), NullPointerException);
}

}  // namespace
}  // namespace framework
}  // namespace tarvo
