// What a plug-in sends back for one command: a status, a message and
// whether the page's callback stays for further results.
//
// Status: NoResult (the page's functions are not called; used with
// keepCallback for a command that answers later), OK (the success
// function) or Error (the error function). The message is a GVariant
// (borrowed; a floating one is sunk) that reaches the page as its JSON
// value, or null for none (the page receives null). A multipart result
// carries several messages that reach the page as separate arguments, in
// order. Results are immutable values apart from the keep-callback flag and
// may be handed between threads.
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace container {

class PluginResult {
 public:
  enum class Status { NoResult = 0, OK = 1, Error = 2 };

  explicit PluginResult(Status status);
  PluginResult(Status status, GVariant* message);

  static PluginResult noResult() { return PluginResult(Status::NoResult); }
  static PluginResult ok() { return PluginResult(Status::OK); }
  static PluginResult ok(GVariant* message) { return PluginResult(Status::OK, message); }
  static PluginResult okString(const std::string& message);
  static PluginResult okNumber(double message);
  static PluginResult okBoolean(bool message);
  static PluginResult error(const std::string& message);
  static PluginResult error(GVariant* message) { return PluginResult(Status::Error, message); }
  // Several messages, each one argument of the page's function.
  static PluginResult multipart(Status status, const std::vector<GVariant*>& messages);

  Status getStatus() const { return status; }
  bool getKeepCallback() const { return keepCallback; }
  void setKeepCallback(bool keep) { keepCallback = keep; }
  bool isMultipart() const { return multipartResult; }

  // The single message (null for none); the first part of a multipart one.
  GVariant* getMessage() const { return messages.empty() ? nullptr : messages.front().get(); }
  // The messages as JSON texts, one per argument of the page's function: a
  // single result gives one text ("null" when it has no message); a
  // multipart result one per part, a part that cannot be written as JSON
  // (a callable, bytes) being left out with an error logged (a single
  // message that cannot be written arrives as null). A boolean message
  // stays a boolean; booleans inside containers arrive as 0 or 1.
  std::vector<std::string> getMessagesAsJSON() const;

 private:
  Status status;
  bool keepCallback = false;
  bool multipartResult = false;
  std::vector<std::shared_ptr<GVariant>> messages;
};

}  // namespace container
}  // namespace tarvo
