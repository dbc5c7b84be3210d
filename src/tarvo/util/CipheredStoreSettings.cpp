/*
 * Guards the password against being emptied and looks up the application's file system for a
 * ciphered store, naming that store in both error messages.
 */
#include "tarvo/util/CipheredStoreSettings.h"

#include "tarvo/Exception.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace util {

void CipheredStoreSettings::setPassword(const std::string& newPassword) {
  if (newPassword.empty()) {
    VREK_THROW(IllegalArgumentException, std::string("The ") + what + " password cannot be empty.");
  }
  password.set(newPassword);
}

io::SPFileSystem CipheredStoreSettings::fileSystem() const {
  // Looked up on each call and not kept, so a store gets the file system the application has at
  // that moment.
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) {
    VREK_THROW(IllegalStateException, std::string("There is no application file system to keep the ") + what + " in.");
  }
  return application->getFileSystem();
}

}  // namespace util
}  // namespace tarvo
