#include "tarvo/Log.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tarvo/Exception.h"
#include "tarvo/ListenerList.h"

namespace tarvo {

namespace {

// Process-wide state lives in function-local statics so that logging works
// from the first static initialiser on, whatever the initialisation order.
struct LogState {
  std::recursive_mutex mutex;
  ListenerList<LogListener> listeners;
  // The listeners' count, read without the lock to skip messages that nobody
  // would receive.
  std::atomic<size_t> listenerCount{0};
  // The written lines' stream (null: standard output) and, for the short
  // form, the program name. Read and changed with the lock held.
  FILE* stream = nullptr;
  std::string program;
};

LogState& state() {
  static LogState* instance = new LogState();  // never destroyed: logging may run during exit
  return *instance;
}

// Process-wide, as the sink: the least level written, and the level a host
// holds over it (-1: none). Any thread.
std::atomic<int>& minimumLevel() {
  static std::atomic<int> level{0};
  return level;
}

std::atomic<int>& heldLevel() {
  static std::atomic<int> level{-1};
  return level;
}

int writtenLevel() {
  const int held = heldLevel().load();
  return held >= 0 ? held : minimumLevel().load();
}

std::string formatMessage(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  char small[512];
  const int needed = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return std::string();
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  const size_t length = std::min(static_cast<size_t>(needed), Log::MAX_MESSAGE_LENGTH);
  std::string text(length + 1, '\0');
  vsnprintf(&text[0], text.size(), format, arguments);
  text.resize(length);
  return text;
}

void dispatch(int level, const std::string& levelName, const std::string& tag, const std::string& function,
              int line, const char* format, va_list arguments) {
  LogState& log = state();
  if (level < writtenLevel() && log.listenerCount.load() == 0) return;
  const std::string message = formatMessage(format, arguments);
  std::lock_guard<std::recursive_mutex> lock(log.mutex);
  if (level >= writtenLevel()) {
    const std::string composed = levelName + ": [" + tag + "] Invoked in " + Log::functionNameOf(function) +
                                 " line " + std::to_string(static_cast<unsigned>(line)) + ": " + message;
    setlogmask(LOG_UPTO(LOG_DEBUG));
    syslog(Log::systemPriorityOf(level), "%s", composed.c_str());
    std::string written = composed;
    if (!log.program.empty()) {
      const size_t start = message.find_first_not_of(" \t\r\n");
      // The short form is for people: the framework's throw sites and
      // exception class names stay in the full lines only.
      written = log.program + ": " + Log::levelWord(level) + ": " +
                (start == std::string::npos ? std::string() : Exception::forPeople(message.substr(start)));
    }
    Log::writeLine(log.stream != nullptr ? log.stream : stdout, written);
  }
  log.listeners.notify(&LogListener::messageLogged, level, levelName, tag, function, line, message);
}

}  // namespace

LogListener::~LogListener() = default;

std::string Log::escapeControls(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      result += "\\x";
      result += digits[c >> 4];
      result += digits[c & 0xF];
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      const unsigned char code = static_cast<unsigned char>(text[++i]);
      result += "\\u00";
      result += digits[code >> 4];
      result += digits[code & 0xF];
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

void Log::writeLine(FILE* stream, const std::string& text) {
  const bool terminal = isatty(fileno(stream)) != 0;
  const std::string shown = terminal ? escapeControls(text) : std::string();
  const std::string& written = terminal ? shown : text;
  fwrite(written.data(), 1, written.size(), stream);
  fputc('\n', stream);
  fflush(stream);
}

const char* Log::levelWord(int level) {
  switch (level) {
    case 0:
      return "debug";
    case 1:
      return "info";
    case 2:
      return "warning";
    case 3:
      return "error";
    default:
      return "log";
  }
}

void Log::log(int level, const std::string& levelName, const std::string& function, int line, const char* format,
              ...) {
  va_list arguments;
  va_start(arguments, format);
  try {
    dispatch(level, levelName, "VREK", function, line, format, arguments);
  } catch (...) {
    va_end(arguments);
    throw;
  }
  va_end(arguments);
}

void Log::logWithTag(int level, const std::string& levelName, const std::string& tag, const std::string& function,
                     int line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  try {
    dispatch(level, levelName, tag, function, line, format, arguments);
  } catch (...) {
    va_end(arguments);
    throw;
  }
  va_end(arguments);
}

void Log::setMinimumLevel(int level) { minimumLevel().store(level); }

int Log::getMinimumLevel() { return minimumLevel().load(); }

void Log::setOutput(FILE* stream, const std::string& program) {
  LogState& log = state();
  std::lock_guard<std::recursive_mutex> lock(log.mutex);
  log.stream = stream;
  log.program = program;
}

void Log::holdLevel(int level) { heldLevel().store(level < 0 ? -1 : level); }

int Log::getWrittenLevel() { return writtenLevel(); }

void Log::notifyListeners(int level, const std::string& levelName, const std::string& tag,
                          const std::string& function, int line, const std::string& message) {
  LogState& log = state();
  if (log.listenerCount.load() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(log.mutex);
  log.listeners.notify(&LogListener::messageLogged, level, levelName, tag, function, line, message);
}

void Log::addLogListener(const SPLogListener& listener) {
  if (!listener) VREK_THROW(NullPointerException, "The given log listener cannot be null");
  LogState& log = state();
  std::lock_guard<std::recursive_mutex> lock(log.mutex);
  log.listeners.add(listener);
  log.listenerCount.store(log.listeners.size());
}

void Log::removeLogListener(const SPLogListener& listener) {
  if (!listener) VREK_THROW(NullPointerException, "The given log listener cannot be null");
  LogState& log = state();
  std::lock_guard<std::recursive_mutex> lock(log.mutex);
  log.listeners.remove(listener);
  log.listenerCount.store(log.listeners.size());
}

namespace {

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The position of the keyword "operator" at text[at], as a whole word.
bool isOperatorKeyword(const std::string& text, std::string::size_type at) {
  static const std::string keyword = "operator";
  if (text.compare(at, keyword.size(), keyword) != 0) return false;
  if (at > 0 && isIdentifierCharacter(text[at - 1])) return false;
  const std::string::size_type after = at + keyword.size();
  return after >= text.size() || !isIdentifierCharacter(text[after]);
}

// The start of the parameter list: the first "(" outside template
// arguments, the parentheses and angle brackets of an operator's own name
// ("operator()", "operator<<") not counted. npos when there is none.
std::string::size_type parameterListOf(const std::string& signature) {
  int depth = 0;
  for (std::string::size_type i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (isOperatorKeyword(signature, i)) {
      i += std::strlen("operator");
      if (signature.compare(i, 2, "()") == 0) {
        i += 1;
      } else {
        while (i < signature.size() && std::strchr("[]<>=!+-*/%^&|~,", signature[i]) != nullptr) ++i;
        --i;
      }
    } else if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) --depth;
    } else if (c == '(' && depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// Whether the text before the function's name holds a blank outside
// template arguments, that is a return type or a specifier such as
// "static". A conversion operator's blank ("operator bool") is part of its
// name.
bool hasReturnType(const std::string& declarator) {
  int depth = 0;
  for (std::string::size_type i = 0; i < declarator.size(); ++i) {
    const char c = declarator[i];
    if (isOperatorKeyword(declarator, i)) return false;
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) --depth;
    } else if (c == ' ' && depth == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string Log::functionNameOf(const std::string& signature) {
  const std::string declarator = signature.substr(0, parameterListOf(signature));
  if (!hasReturnType(declarator)) return declarator;
  const std::string::size_type blank = signature.find(' ');
  std::string name = signature.substr(blank + 1);
  const std::string::size_type parenthesis = name.find('(');
  if (parenthesis != std::string::npos) name.erase(parenthesis);
  return name;
}

int Log::systemPriorityOf(int level) {
  switch (level) {
    case 1:
      return LOG_INFO;
    case 2:
      return LOG_WARNING;
    case 3:
      return LOG_ERR;
    default:
      return LOG_DEBUG;
  }
}

}  // namespace tarvo
