// Conversions between the framework's values and GLib's.
//
// Values cross as GVariant:
//
// | framework                     | GVariant                                   |
// |-------------------------------|--------------------------------------------|
// | Dictionary                    | a{sv}, in the dictionary's key order       |
// | Array, vector of objects      | av                                         |
// | String                        | s                                          |
// | every Number, Boolean too     | d (the number's double)                    |
// | Function                      | a callable (VREKFunction, see below)       |
// | null (inside a container)     | the null marker: mv holding nothing        |
// | Data (dedicated operations)   | ay                                         |
//
// Back from GLib: a{s*} (any dictionary with string keys) becomes a
// Dictionary, any other array but ay an Array, s a String, every number type
// and b a Float64 (so a Boolean that goes to GLib and back returns as the
// Float64 0 or 1), a maybe holding nothing (the null marker) the null value
// and a maybe holding something that thing, v what it holds, a callable its
// Function. Numbers always cross as doubles.
//
// Anything else fails with IllegalArgumentException: a Data, an Error or any
// other object given to fromSPObjectToGVariant with "The given object is of
// an unknown type '<class>'."; ay, tuples and the other GVariant types given
// to fromGVariantToSPObject with "fromNSObjectToSPObject received an NSObject
// of unknown class type". Containers convert their elements one after the
// other, so a failing element abandons the whole container; values nested
// deeper than MAX_DEPTH levels fail as well (a dictionary holding itself
// would otherwise recurse until the stack ends).
//
// A callable is a GVariant of type (st) whose string is CALLABLE_MARKER and
// whose number names a VREKFunction in a process-wide table; the GVariant
// instance holds the VREKFunction. When that instance is freed the number
// names nothing any more: a container that has been serialised
// (g_variant_get_data, g_variant_store, sending it elsewhere) keeps the
// number only, and converting such a copy back fails with
// IllegalArgumentException "The callable is no longer held by any value.".
//
// References: GVariant results are new, not floating references the caller
// unrefs (null where the table says null). GVariant arguments are borrowed;
// a floating argument is sunk and freed by the call, as GLib's own
// consumers do. Strings must be UTF-8: invalid bytes of a String become
// U+FFFD, as GVariant holds only valid UTF-8.
//
// The operations keep no state but the callable table, which is locked: any
// thread may call them. fromWidgetToImage is main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux/platform/PlatformObjectConverter.h"
#include "tarvo/Array.h"
#include "tarvo/Color4.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Error.h"
#include "tarvo/Function.h"
#include "tarvo/Image.h"
#include "tarvo/String.h"
#include "tarvo/StringEncoding.h"
#include "tarvo/util/DateTime.h"

typedef struct _GError GError;
typedef struct _GDateTime GDateTime;
typedef struct _GdkRGBA GdkRGBA;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkWidget GtkWidget;

namespace tarvo {

class VREKFunction;
typedef std::shared_ptr<VREKFunction> SPVREKFunction;

class PlatformObjectUtils {
 public:
  static constexpr int MAX_DEPTH = 128;
  static constexpr const char* CALLABLE_MARKER = "mirethjs-callable";

  static GVariant* fromSPObjectToGVariant(const SPObject& value,
                                          const SPObjectToPlatformObjectConverter& converter);
  static GVariant* fromSPObjectToGVariant(const SPObject& value);
  static SPObject fromGVariantToSPObject(GVariant* object, const SPPlatformObjectToObjectConverter& converter);
  static SPObject fromGVariantToSPObject(GVariant* object);

  // Null for a null dictionary; each value converted with the converter, a
  // null result stored as the null marker.
  static GVariant* fromSPDictionaryToGVariant(const SPDictionary& dictionary,
                                              const SPObjectToPlatformObjectConverter& converter =
                                                  SPObjectToPlatformObjectConverter());
  // Null for null; IllegalArgumentException (the unknown-type text) when the
  // value is not a dictionary with string keys. Nested values follow the
  // default rules; the top level's values the converter.
  static SPDictionary fromGVariantToSPDictionary(GVariant* dictionary,
                                                 const SPPlatformObjectToObjectConverter& converter =
                                                     SPPlatformObjectToObjectConverter());
  static GVariant* fromSPArrayToGVariant(const SPArray& array, const SPObjectToPlatformObjectConverter& converter =
                                                                   SPObjectToPlatformObjectConverter());
  static SPArray fromGVariantToSPArray(GVariant* array, const SPPlatformObjectToObjectConverter& converter =
                                                             SPPlatformObjectToObjectConverter());
  // An av; a null element becomes the null marker.
  static GVariant* fromSPObjectVectorToGVariant(const std::vector<SPObject>& vector,
                                                const SPObjectToPlatformObjectConverter& converter);
  // An empty vector for null; element i is the converted element i.
  static std::vector<SPObject> fromGVariantToSPObjectVector(GVariant* array,
                                                            const SPPlatformObjectToObjectConverter& converter);

  static GVariant* fromStringToGVariant(const std::string& text);
  // The text of an s; empty for null. IllegalArgumentException (the
  // unknown-type text) for a value that is no string.
  static std::string fromGVariantToString(GVariant* text);
  static GVariant* fromSPStringToGVariant(const SPString& text);
  static SPString fromGVariantToSPString(GVariant* text);
  // ay holding a copy of the bytes; null for null.
  static GVariant* fromSPDataToGVariant(const SPData& data);
  // A new Data holding a copy of an ay's bytes; null for null.
  // IllegalArgumentException (the unknown-type text) for another type.
  static SPData fromGVariantToSPData(GVariant* data);

  // The null marker (a new reference) and its test.
  static GVariant* newNullMarker();
  static bool isNullMarker(GVariant* object);

  // An Error with the error's code and message; null for null.
  static SPError fromGErrorToSPError(const GError* error);
  // The date-time of the platform at the same instant (microseconds kept);
  // null for null.
  static util::SPDateTime fromGDateTimeToSPDateTime(GDateTime* date);
  // Each 8-bit channel divided by 255.
  static void fromColor4ToGdkRGBA(const Color4<uint8_t>& colour, GdkRGBA* rgba);
  // The encoding that an iconv name (any case) stands for; names of no
  // encoding of StringEncoding give PROPRIETARY_STRING_ENCODING. Latin 2
  // names give Latin 1, as stored data expects.
  static StringEncoding fromIconvNameToStringEncoding(const std::string& name);

  // The pixbuf's pixels as a premultiplied 4-byte image; an empty image for
  // null, for a layout other than 8-bit RGB or RGBA, or for a side above
  // Image::MAX_DIMENSION.
  static SPImage fromPixbufToImage(GdkPixbuf* pixbuf);
  // A snapshot of what the realised widget shows on the screen, read back
  // from its window (a GL view included); an empty image when the widget is
  // not realised or shows nothing.
  static SPImage fromWidgetToImage(GtkWidget* widget);

  // The framework function itself when the callable wraps one; otherwise a
  // new Function calling the callable (see VREKFunction). Null for null.
  static SPFunction fromVREKFunctionToSPFunction(const SPVREKFunction& function);
  // The callable as a GVariant, and back (null when object is no callable).
  static GVariant* fromVREKFunctionToGVariant(const SPVREKFunction& function);
  static SPVREKFunction fromGVariantToVREKFunction(GVariant* object);
};

}  // namespace tarvo
