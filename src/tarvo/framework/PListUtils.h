// The property-list codec: value trees to XML property-list text and back.
//
// The framework configuration, the preferences file and the local storage
// are property lists whose root is a dictionary. Elements map to values as:
//   dict <-> Dictionary, key <-> a dictionary key, string <-> String,
//   integer <- the eight integer classes, read as Int64,
//   real <- Float32 and Float64, read as Float64,
//   array <-> Array, true / false <-> Boolean.
// Nothing else (data, date elements; Data, Function, Error or plain objects)
// is supported, so a round trip narrows integers to Int64 and reals to
// Float64.
//
// The writer writes only what the reader reads back unchanged: strings (and
// keys that are not plain printable ASCII) go in CDATA sections, split where
// the text holds "]]>", or, when they hold a carriage return, as escaped
// text with the carriage return as a character reference; reals carry the shortest text that reads back
// exactly. It refuses what it cannot write that way: text that XML 1.0
// cannot hold (invalid UTF-8, control characters other than tab, line feed
// and carriage return), null values, reals that are not finite and unsigned
// integers above the Int64 range.
//
// The reader's messages name the document by its size, never by its
// content, since the texts read are deciphered files.
//
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "tarvo/Dictionary.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace framework {

class PListUtils {
 public:
  // The root dictionary of a property-list document. Text keeps its white
  // space; an empty key element is the empty key. Throws on any error:
  // IllegalArgumentException for text that is not well-formed XML or that
  // the XML reader refuses (see XMLUtils::parse: "Could not parse the given
  // string: " and the diagnosis), for a document that is not a plist
  // element holding a single dict, and for unknown elements or misplaced
  // nodes; NumberFormatException for an integer or real whose text is not
  // wholly a decimal number.
  static SPDictionary parsePList(const std::string& text);

  // The document of root (a Dictionary), with no white space between
  // elements. NullPointerException for a null root; IllegalArgumentException
  // for a root that is not a Dictionary and for any value that cannot be
  // written so that it reads back (see above).
  static std::string toPListString(const SPObject& root);
};

}  // namespace framework
}  // namespace tarvo
