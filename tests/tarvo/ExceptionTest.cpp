/*
 * Pins down the text that exceptions carry and how it is taken apart again. A throw through
 * VREK_THROW yields a message made of short class name, reason, function and line, the form that
 * composeMessage writes. reasonOf and forPeople go the other way and strip the class name and
 * throw site for display. The remaining tests check that the exception types can be caught through
 * their bases without losing their identity.
 */
#include "tarvo/Exception.h"

#include <gtest/gtest.h>

#include "MessageForm.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace {

// Set by throwIllegalState just before it throws, so the test can compare the line in the message
// without a fixed number that each edit would break.
int throwingLine = 0;

void throwIllegalState() {
  // The + 1 points at the throw directly below. Nothing may be put between the two statements, or
  // the recorded line and the one in the message differ.
  throwingLine = __LINE__ + 1;
  VREK_THROW(IllegalStateException, "Trying to initialize and already initialized JS Context");
}

TEST(ExceptionTest, ThrowSiteComposesTheMessageForm) {
  try {
    throwIllegalState();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    const std::string message = e.what();
    EXPECT_TRUE(testing::HasMessageForm(message, "IllegalStateException",
                               "Trying to initialize and already initialized JS Context"));
    EXPECT_NE(message.find("throwIllegalState"), std::string::npos) << message;
    const std::string lineSuffix = ":" + std::to_string(throwingLine);
    EXPECT_EQ(message.substr(message.size() - lineSuffix.size()), lineSuffix);
  }
}

TEST(ExceptionTest, ComposeMessageWritesTheShortClassName) {
  struct Row {
    const char* label;
    const char* type;
    const char* expected;
  } rows[] = {
      {"plain", "IllegalArgumentException", "IllegalArgumentException: bad at void f():7"},
      {"qualified", "tarvo::util::CronException", "CronException: bad at void f():7"},
      {"global", "::tarvo::NullPointerException", "NullPointerException: bad at void f():7"},
  };
  // Everything up to the last "::" is dropped, so "tarvo::util::CronException" and a name with a
  // leading "::" both shrink to the bare class name. The signature and line are copied unchanged.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Exception::composeMessage(row.type, "bad", "void f()", 7), row.expected);
  }
}

TEST(ExceptionTest, WhatAndToStringGiveTheWholeMessage) {
  // Built directly and not through the macro, the exception holds just the given text, with no
  // class name or throw site added.
  const NumberFormatException e("Cannot convert 'x'.");
  // The same object is read through both of its bases: std::exception gives what() and Object
  // gives toString(), and the two must agree.
  const std::exception& standard = e;
  const Object& object = e;
  EXPECT_STREQ(standard.what(), "Cannot convert 'x'.");
  EXPECT_STREQ(e.what(), standard.what());
  EXPECT_EQ(object.toString(), "Cannot convert 'x'.");
  EXPECT_EQ(e.getClass()->getName(), "tarvo::Object");
}

TEST(ExceptionTest, RethrownAsStandardExceptionKeepsItsType) {
  auto rethrow = [] {
    try {
      VREK_THROW(util::ResourceManagerException, "gone");
    } catch (const std::exception&) {
      // A bare throw passes on the exception already in flight with its full type. Throwing the
      // caught reference by name would copy it as a plain std::exception, and both expectations
      // below would fail.
      throw;
    }
  };
  EXPECT_THROW(rethrow(), util::ResourceManagerException);
  EXPECT_THROW(rethrow(), Exception);
}

TEST(ExceptionTest, FamilyDerivesFromTheRoot) {
  EXPECT_THROW(throw IllegalArgumentException("a"), Exception);
  EXPECT_THROW(throw ClassNotFoundException("a"), Exception);
  EXPECT_THROW(throw InvalidDictionaryKeyException("a"), Exception);
  EXPECT_THROW(throw util::CronException("a"), Exception);
}

// What a person reads: the reason without the class name and throw site;
// other messages, and " at " inside the reason, stay.
TEST(ExceptionTest, ReasonOfLeavesOutTheClassAndTheThrowSite) {
  struct Row {
    std::string message;
    std::string reason;
  } rows[] = {
      {Exception::composeMessage("tarvo::IllegalArgumentException", "Cannot open 'a.png' at all.",
                                 "virtual tarvo::SPData tarvo::io::AbstractFileSystem::loadFile(int, const std::string&) const",
                                 440),
       "Cannot open 'a.png' at all."},
      {"The server responded with status 404 (NOT_FOUND)", "The server responded with status 404 (NOT_FOUND)"},
      {"Meet at noon:12", "Meet at noon:12"},
      {"Game Exception: a reason", "Game Exception: a reason"},
  };
  // The first reason holds " at all." itself, so cutting at the first " at " would shorten it to
  // "Cannot open 'a.png'"; the cut belongs at the throw site. "Meet at noon:12" ends in a colon
  // and number but has no function signature before them, so it stays whole. "Game Exception: a
  // reason" stays too, since a blank parts the two words.
  for (const Row& row : rows) EXPECT_EQ(Exception::reasonOf(row.message), row.reason) << row.message;
}

// Text that quotes a caught exception anywhere reads without the class name
// and the throw site; a person's own words stay.
TEST(ExceptionTest, ForPeopleLeavesOutEveryClassNameAndThrowSite) {
  // A full message to quote inside other texts. Its reason contains a colon of its own and its
  // signature has parameters and a trailing const, so stripping has to cope with both.
  const std::string site = Exception::composeMessage(
      "tarvo::IllegalArgumentException", "Cannot open the given '/a/b.js' file path: No such file or directory.",
      "virtual tarvo::SPData tarvo::io::AbstractFileSystem::loadFile(tarvo::io::FileSystem::StorageType, const "
      "std::string&) const",
      474);
  // Each row pairs a text with what should remain of it. In the nested row two class names and two
  // throw sites go, while "outer: " before the inner message and "; then more" after the last site
  // stay. The later rows hold near misses, such as a port followed by a path or "(north):12",
  // which must come through unchanged.
  struct Row {
    const char* label;
    std::string text;
    std::string expected;
  } rows[] = {
      {"quoted after a reason of its own", "Cannot open the javascript file 'b.js': " + site,
       "Cannot open the javascript file 'b.js': Cannot open the given '/a/b.js' file path: No such file or "
       "directory."},
      {"a site without const, in an anonymous namespace",
       "Cannot save the image to /: IllegalArgumentException: Is a directory. at void "
       "tarvo::io::{anonymous}::saveInFolder(int, const std::string&):238",
       "Cannot save the image to /: Is a directory."},
      {"two quoted, one within the other",
       "IllegalStateException: outer: " + site + " at void a::b() const:3; then more",
       "outer: Cannot open the given '/a/b.js' file path: No such file or directory.; then more"},
      {"an address with a port and a path", "XMLHttpRequest to 'http://127.0.0.1:8080/a(1).json' at 12:30",
       "XMLHttpRequest to 'http://127.0.0.1:8080/a(1).json' at 12:30"},
      {"a page's words", "Meet at the gate (north):12 and the Game Exception: a reason",
       "Meet at the gate (north):12 and the Game Exception: a reason"},
      {"a word ending in exception, in lower case", "noexception: kept", "noexception: kept"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Exception::forPeople(row.text), row.expected);
  }
}

}  // namespace
}  // namespace tarvo
