/*
 * Gives script access to a set of style declarations through an object whose private slot holds a
 * heap-allocated shared pointer to them. The native callbacks use declarationsOf to find the
 * declarations behind `this`, then hand them to a short typed body that reads or changes the map.
 * Named properties, cssText and the two functions all work on that same map, so a change made
 * through one shows in the others. Computed styles use the same class over a detached copy. The
 * tables near the end tie script names to callbacks, and init registers them.
 */
#include "tarvo/js/core/JSStyle.h"

#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// Each object gets its own heap holder, which Finalize deletes. Copying the shared pointer into it
// adds a reference, so several owners can share one set of declarations without freeing it twice.
JSObjectRef makeWith(JSContextRef ctx, JSClassRef classRef, const SPStyleDeclarations& declarations) {
  return JSObjectMake(ctx, classRef, new SPStyleDeclarations(declarations));
}

// The names getComputedStyle reports as "0px" when the element has no
// value for them.
const char* const kBoxNames[] = {
    "padding",       "paddingLeft",          "paddingRight",          "paddingTop",       "paddingBottom",
    "margin",        "marginLeft",           "marginRight",           "marginTop",        "marginBottom",
    "border",        "borderBottom",         "borderBottomLeftRadius", "borderBottomRightRadius",
    "borderBottomWidth", "borderLeft",       "borderLeftWidth",       "borderRadius",     "borderRight",
    "borderRightWidth", "borderTop",         "borderTopLeftRadius",   "borderTopRightRadius", "borderTopWidth",
    "borderWidth",
};

}  // namespace

// Returns a copy of the shared pointer, so the caller keeps the declarations alive even if the
// script object is collected meanwhile.
SPStyleDeclarations JSStyle::getDeclarations(JSContextRef ctx, JSValueRef value) {
  if (ctx == nullptr || value == nullptr) return SPStyleDeclarations();
  SPStyleDeclarations* holder = privateOf<SPStyleDeclarations>(ctx, value);
  return holder != nullptr ? *holder : SPStyleDeclarations();
}

// The delegate is held weakly, so a style object that script keeps does not keep its delegate
// alive.
JSObjectRef JSStyle::makeStyleObject(JSContextRef ctx, const std::weak_ptr<JSStyleDelegate>& delegate) {
  return makeWith(ctx, classRef, std::make_shared<StyleDeclarations>(delegate));
}

JSObjectRef JSStyle::makeComputedStyle(JSContextRef ctx, JSValueRef styleObject) {
  StyleDeclarations::Map values;
  SPStyleDeclarations source = getDeclarations(ctx, styleObject);
  // Without a source the map stays empty, and the result then holds just the box names at "0px".
  if (source) values = source->getDeclarations();
  // emplace leaves an existing key alone, so this fills gaps without overwriting: with marginTop
  // at "5px" and no marginLeft, the result keeps "5px" and gains marginLeft "0px".
  for (const char* name : kBoxNames) values.emplace(name, "0px");
  // Built without a delegate, so neither the fill below nor a later write by script to the
  // computed style reaches the element.
  SPStyleDeclarations copy = std::make_shared<StyleDeclarations>();
  copy->replace(values);
  return makeWith(ctx, classRef, copy);
}

std::string JSStyle::getCssText(const StyleDeclarations& declarations) {
  return getCssText(declarations.getDeclarations());
}

// Each entry ends in a semicolon, the last one too: left "5px" and top "0" give "left:5px;top:0;".
// An empty map gives an empty string.
std::string JSStyle::getCssText(const StyleDeclarations::Map& declarations) {
  std::string text;
  for (const auto& entry : declarations) {
    text += entry.first;
    text += ':';
    text += entry.second;
    text += ';';
  }
  return text;
}

// Names missing from text are dropped, not kept: with width and top set, a text that declares just
// top leaves no width.
void JSStyle::setCssText(StyleDeclarations& declarations, const std::string& text) {
  declarations.replace(JSUtilities::ParseCSSDeclarations(text));
}

namespace {

// The declarations of `this` when it is a style object; null for anything
// else. The object holds them for as long as a call on it runs.
StyleDeclarations* declarationsOf(JSContextRef ctx, JSValueRef value) {
  SPStyleDeclarations* holder = JSStyle::privateOf<SPStyleDeclarations>(ctx, value);
  return holder != nullptr ? holder->get() : nullptr;
}

}  // namespace

// One callback serves every row made by VREK_STYLE_DECLARATION: the engine passes the name being
// read, and that name is the map key.
JSValueRef JSStyle::GetDeclaration(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                   JSValueRef* exception) {
  return utils::invokeGetter<StyleDeclarations>(
      "CSSStyleDeclaration.<property>", declarationsOf, ctx, object, exception, [&](StyleDeclarations& declarations) {
        const std::string* value = declarations.find(JSUtilities::JSStringToString(propertyName));
        // An unset property answers with an undefined value, not a null pointer, because
        // JavaScriptCore takes a null pointer from a getter as "not handled" and goes on looking
        // along the class and prototype chain.
        return value != nullptr ? JSUtilities::StringToJSValue(ctx, *value) : JSValueMakeUndefined(ctx);
      });
}

// The name is the key exactly as passed, with no conversion between camel case and hyphens, and
// the value is stored as its string form with no unit added here.
bool JSStyle::SetDeclaration(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                             JSValueRef* exception) {
  return utils::invokeSetter<StyleDeclarations>(
      "CSSStyleDeclaration.<property>", declarationsOf, ctx, object, exception, [&](StyleDeclarations& declarations) {
        declarations.set(JSUtilities::JSStringToString(propertyName), JSUtilities::ValueToString(ctx, value));
      });
}

namespace {

JSValueRef GetCssText(JSContextRef ctx, StyleDeclarations& declarations) {
  return JSUtilities::StringToJSValue(ctx, JSStyle::getCssText(declarations));
}

void SetCssText(JSContextRef ctx, StyleDeclarations& declarations, JSValueRef value) {
  JSStyle::setCssText(declarations, JSUtilities::ValueToString(ctx, value));
}

// Reads two arguments without checking the count, relying on the minimum of 2 given where it is
// bound below. Further arguments are ignored.
JSValueRef SetProperty(JSContextRef ctx, StyleDeclarations& declarations, size_t, const JSValueRef arguments[],
                       JSValueRef*) {
  declarations.set(JSUtilities::ValueToString(ctx, arguments[0]), JSUtilities::ValueToString(ctx, arguments[1]));
  return nullptr;
}

// Looks up any name, including ones without a row in the property table: after
// setProperty("color", "red"), asking for "color" finds "red".
JSValueRef GetPropertyValue(JSContextRef ctx, StyleDeclarations& declarations, size_t, const JSValueRef arguments[],
                            JSValueRef*) {
  const std::string* value = declarations.find(JSUtilities::ValueToString(ctx, arguments[0]));
  return value != nullptr ? JSUtilities::StringToJSValue(ctx, *value) : nullptr;
}

}  // namespace

// These lines define the engine callbacks around the typed bodies above. The core:: prefix is
// needed to name the free functions, since the class has members with the same names. The numbers
// are minimum argument counts and must cover every index a body reads.
VREK_JS_GETTER(JSStyle::GetCssText, CSSStyleDeclaration, declarationsOf, cssText, core::GetCssText)
VREK_JS_SETTER(JSStyle::SetCssText, CSSStyleDeclaration, declarationsOf, cssText, core::SetCssText)
VREK_JS_FUNCTION(JSStyle::SetProperty, CSSStyleDeclaration, declarationsOf, setProperty, core::SetProperty, 2, SILENT)
VREK_JS_FUNCTION(JSStyle::GetPropertyValue, CSSStyleDeclaration, declarationsOf, getPropertyValue,
                 core::GetPropertyValue, 1, SILENT)

// Frees the holder only; the declarations stay while the node shares them.
void JSStyle::Finalize(JSObjectRef object) { delete static_cast<SPStyleDeclarations*>(JSObjectGetPrivate(object)); }

namespace {

// The text given here becomes the name the callbacks receive, and so the key in the map. It must
// match the spelling that readers of the declarations look up.
#define VREK_STYLE_DECLARATION(name) \
  { name, JSStyle::GetDeclaration, JSStyle::SetDeclaration, kJSPropertyAttributeNone }

// Plain property access reaches the declarations just for the names listed here; other names go
// through setProperty and getPropertyValue. The null row ends the table and must stay last.
const JSStaticValue kStaticValues[] = {
    {"cssText", JSStyle::GetCssText, JSStyle::SetCssText, kJSPropertyAttributeNone},
    VREK_STYLE_DECLARATION("width"),
    VREK_STYLE_DECLARATION("height"),
    VREK_STYLE_DECLARATION("max-width"),
    VREK_STYLE_DECLARATION("max-height"),
    VREK_STYLE_DECLARATION("top"),
    VREK_STYLE_DECLARATION("left"),
    VREK_STYLE_DECLARATION("bottom"),
    VREK_STYLE_DECLARATION("right"),
    VREK_STYLE_DECLARATION("position"),
    VREK_STYLE_DECLARATION("display"),
    VREK_STYLE_DECLARATION("visibility"),
    VREK_STYLE_DECLARATION("vrekscale"),
    VREK_STYLE_DECLARATION("transform"),
    VREK_STYLE_DECLARATION("-webkit-transform"),
    VREK_STYLE_DECLARATION("transform-origin"),
    VREK_STYLE_DECLARATION("-webkit-transform-origin"),
    VREK_STYLE_DECLARATION("padding"),
    VREK_STYLE_DECLARATION("paddingLeft"),
    VREK_STYLE_DECLARATION("paddingRight"),
    VREK_STYLE_DECLARATION("paddingTop"),
    VREK_STYLE_DECLARATION("paddingBottom"),
    VREK_STYLE_DECLARATION("margin"),
    VREK_STYLE_DECLARATION("marginLeft"),
    VREK_STYLE_DECLARATION("marginRight"),
    VREK_STYLE_DECLARATION("marginTop"),
    VREK_STYLE_DECLARATION("marginBottom"),
    VREK_STYLE_DECLARATION("border"),
    VREK_STYLE_DECLARATION("borderBottom"),
    VREK_STYLE_DECLARATION("borderBottomLeftRadius"),
    VREK_STYLE_DECLARATION("borderBottomRightRadius"),
    VREK_STYLE_DECLARATION("borderBottomWidth"),
    VREK_STYLE_DECLARATION("borderLeft"),
    VREK_STYLE_DECLARATION("borderLeftWidth"),
    VREK_STYLE_DECLARATION("borderRadius"),
    VREK_STYLE_DECLARATION("borderRight"),
    VREK_STYLE_DECLARATION("borderRightWidth"),
    VREK_STYLE_DECLARATION("borderTop"),
    VREK_STYLE_DECLARATION("borderTopLeftRadius"),
    VREK_STYLE_DECLARATION("borderTopRightRadius"),
    VREK_STYLE_DECLARATION("borderTopWidth"),
    VREK_STYLE_DECLARATION("borderWidth"),
    {nullptr, nullptr, nullptr, 0},
};

#undef VREK_STYLE_DECLARATION

const JSStaticFunction kStaticFunctions[] = {
    {"setProperty", JSStyle::SetProperty, kJSPropertyAttributeNone},
    {"getPropertyValue", JSStyle::GetPropertyValue, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// Starts from the empty definition so that callbacks not set here stay null. Finalize has to be
// registered, or each collected object would leak its holder.
void JSStyle::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "CSSStyleDeclaration";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
