/*
 * Feeds the command line to the caller's handlers: parse walks the arguments in order and stops at
 * the first refusal, so options applied before an error stay applied. The other two functions are
 * independent helpers for page addresses and file paths.
 */
#include "CommandLine.h"

#include <ctype.h>
#include <stdlib.h>
#include <unistd.h>

namespace commandline {

bool parse(int argc, char** argv, int from, const std::vector<Option>& options,
           const std::function<bool(const std::string& argument, std::string& error)>& positional,
           std::string& error) {
  for (int i = from; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.empty() || argument[0] != '-' || argument == "-") {
      if (!positional(argument, error)) return false;
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const Option* found = nullptr;
    for (const Option& option : options) {
      // The search runs on after a match, so of two rows with the same name the later wins.
      if (option.name == name) found = &option;
    }
    if (found == nullptr) {
      error = "unknown option '" + name + "'";
      return false;
    }
    std::string value;
    if (found->takesValue) {
      if (equals != std::string::npos) {
        // Only the first '=' splits: "--a=b=c" gives "b=c", and "--a=" gives an empty value.
        value = argument.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken even when it starts with a dash; the increment keeps the loop
        // from reading it again.
        value = argv[++i];
      } else {
        error = name + " needs a value";
        return false;
      }
    } else if (equals != std::string::npos) {
      error = name + " takes no value";
      return false;
    }
    if (!found->apply(value, error)) return false;
  }
  return true;
}

bool isRemotePage(const std::string& text) {
  std::string lower = text.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* current = get_current_dir_name();
  std::string result = current != nullptr ? std::string(current) + "/" + path : path;
  // The caller owns this malloc'd string; on failure it is null, which free accepts, and the path
  // is returned unchanged.
  free(current);
  return result;
}

}  // namespace commandline
