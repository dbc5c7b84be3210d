/*
 * Holds one page call's arguments behind a counted GVariant reference and unpacks them one by one.
 * The constructor settles the type once, so the accessors take "av" for granted. The typed getters
 * both go through copyArgument, and each releases the reference it gets from there.
 */
#include "linux/container/ContainerCommand.h"

#include "tarvo/Exception.h"

namespace tarvo {
namespace container {

ContainerCommand::ContainerCommand(const std::string& callbackId, const std::string& pluginName,
                                   const std::string& commandName, GVariant* value)
    : callbackId(callbackId), pluginName(pluginName), commandName(commandName) {
  if (!value) value = g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0);
  // Sinking takes over a floating reference or adds one to a value the caller keeps. The shared
  // pointer owns it before the type check, so a throw releases it too.
  g_variant_ref_sink(value);
  arguments.reset(value, g_variant_unref);
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) {
    VREK_THROW(IllegalArgumentException,
               std::string("The command's arguments are not an array of variants but '") +
                   g_variant_get_type_string(value) + "'.");
  }
}

size_t ContainerCommand::getArgumentCount() const { return g_variant_n_children(arguments.get()); }

GVariant* ContainerCommand::copyArgument(size_t index) const {
  if (index >= getArgumentCount()) return nullptr;
  GVariant* boxed = g_variant_get_child_value(arguments.get(), index);
  // The inner value carries its own reference and outlives its box.
  GVariant* inner = g_variant_get_variant(boxed);
  g_variant_unref(boxed);
  return inner;
}

std::string ContainerCommand::getStringArgument(size_t index, const std::string& defaultValue) const {
  GVariant* value = copyArgument(index);
  if (!value) return defaultValue;
  std::string result = defaultValue;
  // The text belongs to the GVariant, so it is copied before the unref.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) result = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return result;
}

double ContainerCommand::getNumberArgument(size_t index, double defaultValue) const {
  GVariant* value = copyArgument(index);
  if (!value) return defaultValue;
  double result = defaultValue;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) result = g_variant_get_double(value);
  g_variant_unref(value);
  return result;
}

}  // namespace container
}  // namespace tarvo
