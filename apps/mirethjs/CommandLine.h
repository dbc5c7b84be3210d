// The host's option reader: a table of options, each "--name" alone or
// with a value given as "--name value" or "--name=value", and a handler for
// the other arguments. Adding an option is adding a row.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace commandline {

struct Option {
  std::string name;  // with its dashes: "--frames"
  bool takesValue;
  // Applies the option (value is empty for one that takes none); false,
  // with the reason in error, when the value is refused.
  std::function<bool(const std::string& value, std::string& error)> apply;
};

// Reads argv[from] to argv[argc - 1]. Arguments that do not start with "-"
// go to positional, which may refuse them. False, with the reason in error,
// at the first argument that is refused, unknown, lacks its value, or
// gives a value to an option that takes none.
bool parse(int argc, char** argv, int from, const std::vector<Option>& options,
           const std::function<bool(const std::string& argument, std::string& error)>& positional,
           std::string& error);

// A page named by an http or https address (any case); other schemes
// (file: among them) are not pages the host fetches.
bool isRemotePage(const std::string& text);

// The path made absolute against the working folder.
std::string absolutePath(const std::string& path);

}  // namespace commandline
