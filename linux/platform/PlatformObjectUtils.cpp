/*
 * Converts framework values to GVariants and back, with smaller conversions for errors, dates,
 * colours, encoding names and images. The two recursive walkers, toVariant and toObject, choose a
 * rule by the value's type and share a depth limit; the public object and container methods wrap
 * them. GVariants returned here are full references that the caller releases. A null inside a
 * container travels as an empty maybe, as GVariant containers cannot hold a null pointer.
 * Functions travel as a marker and a number that is looked up in a process-wide table, whose entry
 * lasts as long as the variant's bytes.
 */
#include "linux/platform/PlatformObjectUtils.h"

#include <cxxabi.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <typeinfo>

#include "linux/platform/VREKFunction.h"
#include "linux/util/LinuxDateTime.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/PixelConversion.h"

namespace tarvo {

namespace {

const char* const UNKNOWN_PLATFORM_OBJECT = "fromNSObjectToSPObject received an NSObject of unknown class type";

// Holds a borrowed argument for the length of a call; a floating argument is
// sunk here and so freed at the end, as GLib's consumers do.
class BorrowedVariant {
 public:
  // For a floating variant g_variant_ref_sink takes over the one reference, for any other it adds
  // one; the single unref in the destructor balances both.
  explicit BorrowedVariant(GVariant* variant) : variant(variant ? g_variant_ref_sink(variant) : nullptr) {}
  ~BorrowedVariant() {
    if (variant) g_variant_unref(variant);
  }
  BorrowedVariant(const BorrowedVariant&) = delete;
  BorrowedVariant& operator=(const BorrowedVariant&) = delete;
  GVariant* get() const { return variant; }

 private:
  GVariant* variant;
};

// A reference that is released unless it is handed on.
class OwnedVariant {
 public:
  // Adopts the reference it is given and adds none, so a floating variant must be sunk before it
  // comes here.
  explicit OwnedVariant(GVariant* variant) : variant(variant) {}
  ~OwnedVariant() {
    if (variant) g_variant_unref(variant);
  }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  GVariant* get() const { return variant; }

 private:
  GVariant* variant;
};

// A builder released when a conversion fails half way.
class Builder {
 public:
  explicit Builder(const GVariantType* type) { g_variant_builder_init(&builder, type); }
  ~Builder() {
    if (!ended) g_variant_builder_clear(&builder);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  GVariantBuilder* get() { return &builder; }
  GVariant* end() {
    // g_variant_builder_end consumes the builder's content, so the destructor must not clear it
    // again. The result is sunk into a full reference, as OwnedVariant and the callers expect.
    ended = true;
    return g_variant_ref_sink(g_variant_builder_end(&builder));
  }

 private:
  GVariantBuilder builder;
  bool ended = false;
};

// Names the type in the exception of toVariant: the reflected name first, then the demangled C++
// type name. When demangling fails, the reflected name stays, even if empty.
std::string qualifiedClassName(const Object& object) {
  SPClass objectClass = object.getClass();
  std::string name = objectClass ? objectClass->getName() : std::string();
  // Classes that take no part in reflection answer the root's name; their
  // own name is more use to whoever reads the message.
  if (name.empty() || (name == "tarvo::Object" && typeid(object) != typeid(Object))) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) name = demangled;
    std::free(demangled);
  }
  return name;
}

// The outermost value has depth 0, so MAX_DEPTH itself still passes and the first level beyond it
// throws. This also ends the walk of a container that contains itself, which would otherwise use
// up the stack.
void checkDepth(int depth) {
  if (depth > PlatformObjectUtils::MAX_DEPTH) {
    VREK_THROW(IllegalArgumentException, "The given value is nested deeper than " +
                                             std::to_string(PlatformObjectUtils::MAX_DEPTH) + " levels.");
  }
}

// A converter's answer as a full reference.
GVariant* fromConverter(const SPObjectToPlatformObjectConverter& converter, const SPObject& value) {
  // Takes over the converter's reference: a floating one is sunk, a full one is kept as it is, and
  // null is passed on for the caller to replace or return.
  GVariant* converted = converter->convert(value);
  if (converted && g_variant_is_floating(converted)) g_variant_ref_sink(converted);
  return converted;
}

GVariant* toVariant(const SPObject& value, const SPObjectToPlatformObjectConverter& converter, int depth);

// Adds a converted element as a variant; null becomes the null marker.
void addElement(GVariantBuilder* builder, GVariant* converted) {
  // Takes over converted. g_variant_new_variant takes a reference of its own on the element, and
  // its floating wrapper is consumed by the builder, so only the adopted reference is left to
  // release.
  OwnedVariant element(converted ? converted : PlatformObjectUtils::newNullMarker());
  g_variant_builder_add_value(builder, g_variant_new_variant(element.get()));
}

GVariant* dictionaryToVariant(const Dictionary& dictionary, const SPObjectToPlatformObjectConverter& converter,
                              int depth) {
  checkDepth(depth);
  Builder builder(G_VARIANT_TYPE("a{sv}"));
  // With a converter, each direct value goes to it, null values included, and nested containers
  // are its own affair; without one, toVariant recurses a level deeper. A throw half way releases
  // the finished part through Builder and OwnedVariant.
  for (const auto& entry : dictionary) {
    GVariant* converted = converter ? fromConverter(converter, entry.second)
                                    : toVariant(entry.second, converter, depth + 1);
    OwnedVariant value(converted ? converted : PlatformObjectUtils::newNullMarker());
    OwnedVariant key(PlatformObjectUtils::fromStringToGVariant(entry.first));
    g_variant_builder_add_value(builder.get(), g_variant_new_dict_entry(key.get(), g_variant_new_variant(value.get())));
  }
  return builder.end();
}

// One body for Array and for a vector of SPObject; it needs only iteration over the elements.
// Under the default rules [1, null] becomes an av of the double 1.0 and an empty maybe, each
// wrapped in a v.
template <class Sequence>
GVariant* sequenceToVariant(const Sequence& sequence, const SPObjectToPlatformObjectConverter& converter,
                            int depth) {
  checkDepth(depth);
  Builder builder(G_VARIANT_TYPE("av"));
  for (const SPObject& element : sequence) {
    addElement(builder.get(), converter ? fromConverter(converter, element) : toVariant(element, converter, depth + 1));
  }
  return builder.end();
}

// At the top level null answers null without asking the converter. Without a converter the first
// matching type wins, and a value that matches none throws. Numbers all become doubles, whatever
// their framework type, so 3 leaves as 3.0.
GVariant* toVariant(const SPObject& value, const SPObjectToPlatformObjectConverter& converter, int depth) {
  if (!value) return nullptr;
  if (converter) return fromConverter(converter, value);
  if (auto dictionary = std::dynamic_pointer_cast<Dictionary>(value)) {
    return dictionaryToVariant(*dictionary, converter, depth);
  }
  if (auto array = std::dynamic_pointer_cast<Array>(value)) return sequenceToVariant(*array, converter, depth);
  if (auto text = std::dynamic_pointer_cast<String>(value)) return PlatformObjectUtils::fromSPStringToGVariant(text);
  if (auto number = std::dynamic_pointer_cast<Number>(value)) {
    return g_variant_ref_sink(g_variant_new_double(number->doubleValue()));
  }
  if (auto function = std::dynamic_pointer_cast<Function>(value)) {
    return PlatformObjectUtils::fromVREKFunctionToGVariant(std::make_shared<VREKFunction>(function));
  }
  VREK_THROW(IllegalArgumentException, "The given object is of an unknown type '" + qualifiedClassName(*value) + "'.");
}

// The tests run in this order because g_variant_type_element needs an array and g_variant_type_key
// a dictionary entry. Only the key type matters: a{ss} and a{sv} pass, a{iv} does not.
bool isStringKeyedDictionary(GVariant* object) {
  const GVariantType* type = g_variant_get_type(object);
  return g_variant_type_is_array(type) && g_variant_type_is_dict_entry(g_variant_type_element(type)) &&
         g_variant_type_equal(g_variant_type_key(g_variant_type_element(type)), G_VARIANT_TYPE_STRING);
}

bool isNumber(GVariant* object) {
  switch (g_variant_classify(object)) {
    case G_VARIANT_CLASS_BOOLEAN:
    case G_VARIANT_CLASS_BYTE:
    case G_VARIANT_CLASS_INT16:
    case G_VARIANT_CLASS_UINT16:
    case G_VARIANT_CLASS_INT32:
    case G_VARIANT_CLASS_UINT32:
    case G_VARIANT_CLASS_INT64:
    case G_VARIANT_CLASS_UINT64:
    case G_VARIANT_CLASS_DOUBLE:
      return true;
    default:
      return false;
  }
}

// Call only when isNumber holds: the default branch reads a double. 64-bit integers beyond 2^53
// are rounded, so 9007199254740993 comes back as 9007199254740992.
double numberValue(GVariant* object) {
  switch (g_variant_classify(object)) {
    case G_VARIANT_CLASS_BOOLEAN: return g_variant_get_boolean(object) ? 1.0 : 0.0;
    case G_VARIANT_CLASS_BYTE: return g_variant_get_byte(object);
    case G_VARIANT_CLASS_INT16: return g_variant_get_int16(object);
    case G_VARIANT_CLASS_UINT16: return g_variant_get_uint16(object);
    case G_VARIANT_CLASS_INT32: return g_variant_get_int32(object);
    case G_VARIANT_CLASS_UINT32: return g_variant_get_uint32(object);
    case G_VARIANT_CLASS_INT64: return static_cast<double>(g_variant_get_int64(object));
    case G_VARIANT_CLASS_UINT64: return static_cast<double>(g_variant_get_uint64(object));
    default: return g_variant_get_double(object);
  }
}

SPObject toObject(GVariant* object, const SPPlatformObjectToObjectConverter& converter, int depth);

// What a container's element holds: the value inside a v (taking over the
// given reference), else the element itself.
GVariant* unwrapped(GVariant* element) {
  // Removes one wrapper only; a v inside a v is left for toObject, which counts each further one
  // as a level. The inner value holds its own reference, so the wrapper can be released first.
  if (!g_variant_is_of_type(element, G_VARIANT_TYPE_VARIANT)) return element;
  GVariant* inner = g_variant_get_variant(element);
  g_variant_unref(element);
  return inner;
}

// Expects a type that isStringKeyedDictionary accepted, as child 0 of an entry is read as a
// string. An empty maybe reaches a converter as that variant, not as a null pointer, so the
// converter must recognise it, for instance with isNullMarker.
SPDictionary variantToDictionary(GVariant* dictionary, const SPPlatformObjectToObjectConverter& converter,
                                 int depth) {
  checkDepth(depth);
  SPDictionary result = Dictionary::New();
  const gsize count = g_variant_n_children(dictionary);
  for (gsize i = 0; i < count; ++i) {
    OwnedVariant entry(g_variant_get_child_value(dictionary, i));
    OwnedVariant key(g_variant_get_child_value(entry.get(), 0));
    OwnedVariant value(unwrapped(g_variant_get_child_value(entry.get(), 1)));
    // Nested values follow the default rules.
    SPObject converted = converter ? converter->convert(value.get())
                                   : toObject(value.get(), SPPlatformObjectToObjectConverter(), depth + 1);
    result->setValue(g_variant_get_string(key.get(), nullptr), converted);
  }
  return result;
}

std::vector<SPObject> variantToVector(GVariant* array, const SPPlatformObjectToObjectConverter& converter, int depth) {
  checkDepth(depth);
  const gsize count = g_variant_n_children(array);
  std::vector<SPObject> result;
  result.reserve(count);
  for (gsize i = 0; i < count; ++i) {
    OwnedVariant element(unwrapped(g_variant_get_child_value(array, i)));
    result.push_back(converter ? converter->convert(element.get())
                               : toObject(element.get(), SPPlatformObjectToObjectConverter(), depth + 1));
  }
  return result;
}

// The type alone is not enough: a plain (st) tuple with another string is no callable, and
// toObject refuses it.
bool isCallableShaped(GVariant* object) {
  if (!g_variant_is_of_type(object, G_VARIANT_TYPE("(st)"))) return false;
  OwnedVariant marker(g_variant_get_child_value(object, 0));
  return std::strcmp(g_variant_get_string(marker.get(), nullptr), PlatformObjectUtils::CALLABLE_MARKER) == 0;
}

// With a converter the whole value is handed over and none of the rules below run. Otherwise the
// order matters: a string-keyed dictionary is also an array type, so it is tested before the
// arrays.
SPObject toObject(GVariant* object, const SPPlatformObjectToObjectConverter& converter, int depth) {
  if (!object) return SPObject();
  if (converter) return converter->convert(object);
  checkDepth(depth);
  if (g_variant_is_of_type(object, G_VARIANT_TYPE_VARIANT)) {
    OwnedVariant inner(g_variant_get_variant(object));
    return toObject(inner.get(), converter, depth + 1);
  }
  if (isStringKeyedDictionary(object)) return variantToDictionary(object, SPPlatformObjectToObjectConverter(), depth);
  if (isCallableShaped(object)) {
    return PlatformObjectUtils::fromVREKFunctionToSPFunction(PlatformObjectUtils::fromGVariantToVREKFunction(object));
  }
  const GVariantType* type = g_variant_get_type(object);
  // Byte arrays and dictionaries with other keys are kept out here and reach the throw at the end;
  // bytes are read by fromGVariantToSPData instead.
  if (g_variant_type_is_array(type) && !g_variant_type_is_dict_entry(g_variant_type_element(type)) &&
      !g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
    return std::make_shared<Array>(variantToVector(object, SPPlatformObjectToObjectConverter(), depth));
  }
  if (g_variant_is_of_type(object, G_VARIANT_TYPE_STRING)) {
    return String::New(std::string(g_variant_get_string(object, nullptr)));
  }
  if (isNumber(object)) return Number::NewFloat64(numberValue(object));
  // An empty maybe, the null marker among them, becomes the null value, so a null put into a
  // container by toVariant comes back as null.
  if (g_variant_type_is_maybe(type)) {
    OwnedVariant inner(g_variant_get_maybe(object));
    return inner.get() ? toObject(inner.get(), converter, depth + 1) : SPObject();
  }
  VREK_THROW(IllegalArgumentException, UNKNOWN_PLATFORM_OBJECT);
}

// The callables that GVariants hold, by number. A number is never used
// twice, so a stale or made-up number names nothing. Process-wide: a
// GVariant may travel to any thread or extension; any thread, locked.
struct CallableTable {
  std::mutex lock;
  uint64_t next = 1;
  std::map<uint64_t, SPVREKFunction> callables;
};

CallableTable& callableTable() {
  static CallableTable* table = new CallableTable();  // never destroyed: variants may be freed at exit
  return *table;
}

// Frees the bytes of a callable's GVariant and forgets its callable.
struct CallableBytes {
  uint64_t number;
  gpointer data;
};

void releaseCallableBytes(gpointer bytes) {
  CallableBytes* held = static_cast<CallableBytes*>(bytes);
  // Declared outside the locked block so that it outlives the guard. std::mutex is not recursive:
  // releasing the callable while the lock is held could lead back into this function and deadlock.
  SPVREKFunction released;
  {
    CallableTable& table = callableTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.callables.find(held->number);
    if (found != table.callables.end()) {
      released = found->second;
      table.callables.erase(found);
    }
  }
  g_free(held->data);
  delete held;
  // released goes here, outside the lock: its destruction may free other
  // variants.
}

}  // namespace

// The converter, if there is one, receives the value itself, even when it is a dictionary or an
// array. fromSPDictionaryToGVariant and fromSPArrayToGVariant differ: they build the outer
// container themselves and hand over its elements.
GVariant* PlatformObjectUtils::fromSPObjectToGVariant(const SPObject& value,
                                                      const SPObjectToPlatformObjectConverter& converter) {
  return toVariant(value, converter, 0);
}

GVariant* PlatformObjectUtils::fromSPObjectToGVariant(const SPObject& value) {
  return toVariant(value, SPObjectToPlatformObjectConverter(), 0);
}

SPObject PlatformObjectUtils::fromGVariantToSPObject(GVariant* object,
                                                     const SPPlatformObjectToObjectConverter& converter) {
  BorrowedVariant held(object);
  return toObject(held.get(), converter, 0);
}

SPObject PlatformObjectUtils::fromGVariantToSPObject(GVariant* object) {
  return fromGVariantToSPObject(object, SPPlatformObjectToObjectConverter());
}

GVariant* PlatformObjectUtils::fromSPDictionaryToGVariant(const SPDictionary& dictionary,
                                                          const SPObjectToPlatformObjectConverter& converter) {
  return dictionary ? dictionaryToVariant(*dictionary, converter, 0) : nullptr;
}

SPDictionary PlatformObjectUtils::fromGVariantToSPDictionary(GVariant* dictionary,
                                                             const SPPlatformObjectToObjectConverter& converter) {
  BorrowedVariant held(dictionary);
  if (!held.get()) return SPDictionary();
  if (!isStringKeyedDictionary(held.get())) VREK_THROW(IllegalArgumentException, UNKNOWN_PLATFORM_OBJECT);
  return variantToDictionary(held.get(), converter, 0);
}

GVariant* PlatformObjectUtils::fromSPArrayToGVariant(const SPArray& array,
                                                     const SPObjectToPlatformObjectConverter& converter) {
  return array ? sequenceToVariant(*array, converter, 0) : nullptr;
}

SPArray PlatformObjectUtils::fromGVariantToSPArray(GVariant* array, const SPPlatformObjectToObjectConverter& converter) {
  BorrowedVariant held(array);
  if (!held.get()) return SPArray();
  // Accepts arrays such as av, as or ai; a tuple, a byte array or a string-keyed dictionary
  // throws, though the last two are array types to GLib.
  if (!g_variant_is_container(held.get()) || isStringKeyedDictionary(held.get()) ||
      !g_variant_type_is_array(g_variant_get_type(held.get())) ||
      g_variant_is_of_type(held.get(), G_VARIANT_TYPE_BYTESTRING)) {
    VREK_THROW(IllegalArgumentException, UNKNOWN_PLATFORM_OBJECT);
  }
  return std::make_shared<Array>(variantToVector(held.get(), converter, 0));
}

GVariant* PlatformObjectUtils::fromSPObjectVectorToGVariant(const std::vector<SPObject>& vector,
                                                            const SPObjectToPlatformObjectConverter& converter) {
  // A vector cannot be null, so an empty one gives an empty av, where a null SPArray gives null.
  return sequenceToVariant(vector, converter, 0);
}

std::vector<SPObject> PlatformObjectUtils::fromGVariantToSPObjectVector(
    GVariant* array, const SPPlatformObjectToObjectConverter& converter) {
  BorrowedVariant held(array);
  if (!held.get()) return std::vector<SPObject>();
  if (!g_variant_type_is_array(g_variant_get_type(held.get())) || isStringKeyedDictionary(held.get()) ||
      g_variant_is_of_type(held.get(), G_VARIANT_TYPE_BYTESTRING)) {
    VREK_THROW(IllegalArgumentException, UNKNOWN_PLATFORM_OBJECT);
  }
  return variantToVector(held.get(), converter, 0);
}

GVariant* PlatformObjectUtils::fromStringToGVariant(const std::string& text) {
  // With an explicit length, g_utf8_validate also refuses an embedded NUL, so c_str below does not
  // cut the text short.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return g_variant_ref_sink(g_variant_new_string(text.c_str()));
  }
  // Each invalid byte or NUL becomes U+FFFD. g_variant_new_take_string takes over the new buffer,
  // so it is not freed here.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  GVariant* result = g_variant_ref_sink(g_variant_new_take_string(valid));
  return result;
}

std::string PlatformObjectUtils::fromGVariantToString(GVariant* text) {
  BorrowedVariant held(text);
  if (!held.get()) return std::string();
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_STRING)) {
    VREK_THROW(IllegalArgumentException, UNKNOWN_PLATFORM_OBJECT);
  }
  gsize length = 0;
  const gchar* bytes = g_variant_get_string(held.get(), &length);
  return std::string(bytes, length);
}

GVariant* PlatformObjectUtils::fromSPStringToGVariant(const SPString& text) {
  return text ? fromStringToGVariant(text->toString()) : nullptr;
}

SPString PlatformObjectUtils::fromGVariantToSPString(GVariant* text) {
  BorrowedVariant held(text);
  if (!held.get()) return SPString();
  return String::New(fromGVariantToString(held.get()));
}

GVariant* PlatformObjectUtils::fromSPDataToGVariant(const SPData& data) {
  if (!data) return nullptr;
  // g_variant_new_fixed_array copies the bytes, so the variant does not depend on data afterwards.
  // The final 1 is the size of an element.
  return g_variant_ref_sink(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data->getData(), data->getSize(), 1));
}

SPData PlatformObjectUtils::fromGVariantToSPData(GVariant* data) {
  BorrowedVariant held(data);
  if (!held.get()) return SPData();
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_BYTESTRING)) {
    VREK_THROW(IllegalArgumentException, UNKNOWN_PLATFORM_OBJECT);
  }
  gsize size = 0;
  const void* bytes = g_variant_get_fixed_array(held.get(), &size, 1);
  // Data takes a 32-bit size: 4294967295 bytes pass, one more throws instead of being cut by the
  // cast.
  if (size > UINT32_MAX) VREK_THROW(IllegalArgumentException, "The given data is larger than 4 GiB.");
  return std::make_shared<Data>(bytes, static_cast<uint32_t>(size), true);
}

GVariant* PlatformObjectUtils::newNullMarker() {
  return g_variant_ref_sink(g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr));
}

// Any empty maybe counts, whatever its inner type, since a maybe has one child when it holds a
// value and none otherwise. A null pointer is not a marker.
bool PlatformObjectUtils::isNullMarker(GVariant* object) {
  if (!object || !g_variant_type_is_maybe(g_variant_get_type(object))) return false;
  return g_variant_n_children(object) == 0;
}

SPError PlatformObjectUtils::fromGErrorToSPError(const GError* error) {
  if (!error) return SPError();
  return Error::New(error->message ? error->message : "", error->code);
}

util::SPDateTime PlatformObjectUtils::fromGDateTimeToSPDateTime(GDateTime* date) {
  if (!date) return util::SPDateTime();
  struct timespec instant;
  // The instant is in UTC seconds, so the time zone of the date is not carried over. Microseconds
  // run from 0 to 999999, so 250000 gives 250000000 ns and tv_nsec stays below a second.
  instant.tv_sec = static_cast<time_t>(g_date_time_to_unix(date));
  instant.tv_nsec = static_cast<long>(g_date_time_get_microsecond(date)) * 1000L;
  return std::make_shared<util::LinuxDateTime>(instant);
}

void PlatformObjectUtils::fromColor4ToGdkRGBA(const Color4<uint8_t>& colour, GdkRGBA* rgba) {
  if (!rgba) throw NullPointerException("The given colour target cannot be null.");
  // Each channel maps 0..255 to 0..1 on its own, so 51 gives 0.2; the colours are not multiplied
  // by alpha.
  rgba->red = colour.r / 255.0;
  rgba->green = colour.g / 255.0;
  rgba->blue = colour.b / 255.0;
  rgba->alpha = colour.a / 255.0;
}

StringEncoding PlatformObjectUtils::fromIconvNameToStringEncoding(const std::string& name) {
  struct Name {
    const char* name;
    StringEncoding encoding;
  };
  static const Name NAMES[] = {
      {"ASCII", ASCII_STRING_ENCODING},
      {"US-ASCII", ASCII_STRING_ENCODING},
      {"ANSI_X3.4-1968", ASCII_STRING_ENCODING},
      {"NEXTSTEP", NEXTSTEP_STRING_ENCODING},
      {"EUC-JP", JAPANESE_EUC_STRING_ENCODING},
      {"EUCJP", JAPANESE_EUC_STRING_ENCODING},
      {"UTF-8", UTF8_STRING_ENCODING},
      {"UTF8", UTF8_STRING_ENCODING},
      {"ISO-8859-1", ISO_LATIN1_STRING_ENCODING},
      {"ISO8859-1", ISO_LATIN1_STRING_ENCODING},
      {"LATIN1", ISO_LATIN1_STRING_ENCODING},
      {"ISO-8859-2", ISO_LATIN1_STRING_ENCODING},
      {"ISO8859-2", ISO_LATIN1_STRING_ENCODING},
      {"LATIN2", ISO_LATIN1_STRING_ENCODING},
      {"SHIFT_JIS", SHIFT_JIS_STRING_ENCODING},
      {"SHIFT-JIS", SHIFT_JIS_STRING_ENCODING},
      {"SJIS", SHIFT_JIS_STRING_ENCODING},
      {"UTF-16", UNICODE_STRING_ENCODING},
      {"UTF16", UNICODE_STRING_ENCODING},
      {"CP1251", WINDOWS_CP1251_STRING_ENCODING},
      {"WINDOWS-1251", WINDOWS_CP1251_STRING_ENCODING},
      {"CP1252", WINDOWS_CP1252_STRING_ENCODING},
      {"WINDOWS-1252", WINDOWS_CP1252_STRING_ENCODING},
      {"CP1253", WINDOWS_CP1253_STRING_ENCODING},
      {"WINDOWS-1253", WINDOWS_CP1253_STRING_ENCODING},
      {"CP1254", WINDOWS_CP1254_STRING_ENCODING},
      {"WINDOWS-1254", WINDOWS_CP1254_STRING_ENCODING},
      {"CP1250", WINDOWS_CP1250_STRING_ENCODING},
      {"WINDOWS-1250", WINDOWS_CP1250_STRING_ENCODING},
      {"ISO-2022-JP", ISO2022JP_STRING_ENCODING},
      {"MACINTOSH", MAC_OS_ROMAN_STRING_ENCODING},
      {"MAC", MAC_OS_ROMAN_STRING_ENCODING},
      {"MACROMAN", MAC_OS_ROMAN_STRING_ENCODING},
      {"UTF-32", UTF32_STRING_ENCODING},
      {"UTF32", UTF32_STRING_ENCODING},
      {"UTF-16BE", UTF16_BIG_ENDIAN_STRING_ENCODING},
      {"UTF-16LE", UTF16_LITTLE_ENDIAN_STRING_ENCODING},
      {"UTF-32BE", UTF32_BIG_ENDIAN_STRING_ENCODING},
      {"UTF-32LE", UTF32_LITTLE_ENDIAN_STRING_ENCODING},
  };
  // Matching ignores letter case but nothing else: utf-8 is found, a name with a leading space is
  // not. strcasecmp stops at a NUL, so the length test refuses a known name followed by a NUL and
  // more text.
  for (const Name& entry : NAMES) {
    if (strcasecmp(entry.name, name.c_str()) == 0 && std::strlen(entry.name) == name.size()) return entry.encoding;
  }
  return PROPRIETARY_STRING_ENCODING;
}

SPImage PlatformObjectUtils::fromPixbufToImage(GdkPixbuf* pixbuf) {
  SPImage image = std::make_shared<Image>();
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return image;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (width <= 0 || height <= 0 || width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION ||
      channels != (alpha ? 4 : 3)) {
    return image;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  // Computed in size_t, since the total can pass the range of int: 30000 by 30000 pixels would
  // need 3600000000 bytes.
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[rowBytes * height]);
  for (int y = 0; y < height; ++y) {
    // The source advances by its row stride, which may include padding, while the target is
    // packed: an RGB row 3 pixels wide uses 9 bytes, often in a stride of 12, and fills 12 target
    // bytes.
    const guint8* row = source + static_cast<size_t>(y) * stride;
    uint8_t* target = pixels.get() + rowBytes * y;
    if (alpha) {
      premultiplyRGBA(row, target, static_cast<size_t>(width));
    } else {
      // Without alpha, each pixel gets 255; full opacity leaves premultiplied colours equal to the
      // plain ones, so a copy is enough.
      for (int x = 0; x < width; ++x) {
        target[x * 4] = row[x * 3];
        target[x * 4 + 1] = row[x * 3 + 1];
        target[x * 4 + 2] = row[x * 3 + 2];
        target[x * 4 + 3] = 255;
      }
    }
  }
  image->setRawData(std::move(pixels), width, height, true, true);
  return image;
}

SPImage PlatformObjectUtils::fromWidgetToImage(GtkWidget* widget) {
  if (!widget || !gtk_widget_get_realized(widget)) return std::make_shared<Image>();
  GdkWindow* window = gtk_widget_get_window(widget);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  // A widget with a window of its own is at its origin; one drawn into its
  // parent's window is at its allocation there.
  const int x = gtk_widget_get_has_window(widget) ? 0 : allocation.x;
  const int y = gtk_widget_get_has_window(widget) ? 0 : allocation.y;
  if (!window || allocation.width <= 0 || allocation.height <= 0) return std::make_shared<Image>();
  // The result may be null, which fromPixbufToImage takes as an empty image. That call writes the
  // pixels into a buffer of its own, so the pixbuf can be released right after.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, allocation.width, allocation.height);
  SPImage image = fromPixbufToImage(pixbuf);
  if (pixbuf) g_object_unref(pixbuf);
  return image;
}

namespace {

// The listener that keeps a closure-backed callable as long as the
// framework function made from it.
class VREKFunctionHandlerFunctionListener : public FunctionListener {
 public:
  explicit VREKFunctionHandlerFunctionListener(const SPVREKFunction& function) : function(function) {}
  // Dropping the reference here lets the callable go with the function, even if the listener
  // itself lives on.
  void functionDestroyed() override { function.reset(); }

 private:
  SPVREKFunction function;
};

}  // namespace

SPFunction PlatformObjectUtils::fromVREKFunctionToSPFunction(const SPVREKFunction& function) {
  if (!function) return SPFunction();
  // When the callable has a framework function, that one is returned and no wrapper is made.
  if (function->getFunction()) return function->getFunction();
  std::weak_ptr<VREKFunction> weak = function;
  // The closure holds the callable weakly; the strong reference is in the listener added below.
  // Once the callable is gone, a call answers null instead of reaching it.
  SPFunction result = std::make_shared<Function>([weak](const std::vector<SPObject>& arguments) -> SPObject {
    SPVREKFunction callable = weak.lock();
    if (!callable) return SPObject();
    // The arguments become one av under the default rules. A null answer from invokeSync comes
    // back as the null value.
    OwnedVariant platformArguments(fromSPObjectVectorToGVariant(arguments, SPObjectToPlatformObjectConverter()));
    OwnedVariant answer(callable->invokeSync(platformArguments.get()));
    return fromGVariantToSPObject(answer.get());
  });
  result->addFunctionListener(std::make_shared<VREKFunctionHandlerFunctionListener>(function));
  return result;
}

GVariant* PlatformObjectUtils::fromVREKFunctionToGVariant(const SPVREKFunction& function) {
  if (!function) return nullptr;
  uint64_t number = 0;
  {
    CallableTable& table = callableTable();
    std::lock_guard<std::mutex> guard(table.lock);
    number = table.next++;
    table.callables[number] = function;
  }
  // The serialised form of the tuple, in bytes that the variant owns and
  // whose release forgets the callable.
  OwnedVariant shape(g_variant_ref_sink(g_variant_new("(st)", CALLABLE_MARKER, static_cast<guint64>(number))));
  const gsize size = g_variant_get_size(shape.get());
  CallableBytes* held = new CallableBytes{number, g_malloc(size)};
  g_variant_store(shape.get(), held->data);
  GBytes* bytes = g_bytes_new_with_free_func(held->data, size, releaseCallableBytes, held);
  // TRUE tells GLib that the bytes are in normal form, as g_variant_store wrote them. The variant
  // takes its own reference on bytes, so after the unref below the end of the variant runs the
  // free function and drops the table entry.
  GVariant* result = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(st)"), bytes, TRUE));
  g_bytes_unref(bytes);
  return result;
}

SPVREKFunction PlatformObjectUtils::fromGVariantToVREKFunction(GVariant* object) {
  BorrowedVariant held(object);
  // Null or another shape gives an empty pointer, but a callable whose number is not in the table
  // throws.
  if (!held.get() || !isCallableShaped(held.get())) return SPVREKFunction();
  guint64 number = 0;
  g_variant_get_child(held.get(), 1, "t", &number);
  CallableTable& table = callableTable();
  // The guard is declared after held, so it is released first. If held drops the last reference of
  // a floating variant, releaseCallableBytes locks the same table and must find it free.
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.callables.find(number);
  if (found == table.callables.end()) {
    VREK_THROW(IllegalArgumentException, "The callable is no longer held by any value.");
  }
  return found->second;
}

}  // namespace tarvo
