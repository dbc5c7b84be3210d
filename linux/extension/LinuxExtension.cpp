/*
 * Stands between the framework, which speaks in shared framework objects, and a host's extension
 * object, which speaks in GVariants. Calls go in through makeCall and come back converted, while
 * application events and open-URL questions go to the delegate. The delegate is asked for anew
 * each time, so setting or clearing it takes effect at the next event. Two scope guards hold the
 * GVariant references, so these are also released when the host's code throws.
 */
#include "linux/extension/LinuxExtension.h"

#include <glib.h>

#include "linux/extension/TarvoExtension.h"
#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/VoidPointer.h"
#include "tarvo/framework/Application.h"

namespace tarvo {

namespace {

// Unrefs the GVariants of a call when it ends.
struct VariantList {
  ~VariantList() {
    for (GVariant* variant : variants) {
      if (variant) g_variant_unref(variant);
    }
  }
  std::vector<GVariant*> variants;
};

// Takes over one reference, adding none, and gives it up at the end of the scope; null is allowed.
// Copying is deleted because two copies would unref the same reference twice.
struct VariantReference {
  explicit VariantReference(GVariant* variant) : variant(variant) {}
  ~VariantReference() {
    if (variant) g_variant_unref(variant);
  }
  VariantReference(const VariantReference&) = delete;
  VariantReference& operator=(const VariantReference&) = delete;
  GVariant* variant;
};

}  // namespace

LinuxExtension::LinuxExtension(const std::shared_ptr<TarvoExtension>& object) : object(object) {
  if (!object) throw NullPointerException("The given extension cannot be null.");
}

std::string LinuxExtension::getName() { return object->getExtensionName(); }

void LinuxExtension::initialize() {
  if (framework::SPApplication application = framework::Application::getInstance()) {
    application->addApplicationListener(getSPThis<LinuxExtension>());
  }
  // The object comes after the listener here and before it in finalize, so the listener is in
  // place during the host's own set-up and tear-down. Without an application the object is still
  // told.
  object->initialize();
}

void LinuxExtension::finalize() {
  object->finalize();
  if (framework::SPApplication application = framework::Application::getInstance()) {
    application->removeApplicationListener(getSPThis<LinuxExtension>());
  }
}

void LinuxExtension::pause() { object->pause(); }

void LinuxExtension::resume() { object->resume(); }

SPObject LinuxExtension::makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                                  SPError& error) {
  VariantList converted;
  // With the room reserved, push_back cannot fail on allocation and lose a variant that has just
  // been made.
  converted.variants.reserve(arguments.size());
  for (const SPObject& argument : arguments) {
    GVariant* value = PlatformObjectUtils::fromSPObjectToGVariant(argument);
    // The marker keeps a null argument's place: three arguments with a null in the middle still
    // arrive as three, and the object picks its method by that count.
    converted.variants.push_back(value ? value : PlatformObjectUtils::newNullMarker());
  }
  GError* failure = nullptr;
  GVariant* answer = object->makeCall(functionName, converted.variants, &failure);
  VariantReference result(answer ? g_variant_ref_sink(answer) : nullptr);
  // The GError belongs to this caller, so it is freed once its content is in error. Without a
  // failure error is left untouched.
  if (failure) {
    error = PlatformObjectUtils::fromGErrorToSPError(failure);
    g_error_free(failure);
  }
  return PlatformObjectUtils::fromGVariantToSPObject(result.variant);
}

void LinuxExtension::applicationEvent(const framework::ApplicationEvent& event) {
  TarvoApplicationDelegate* delegate = object->getTarvoApplicationDelegate();
  if (!delegate) return;
  switch (event.type) {
    case 12:
    case 13: {
      // The cast gives null when the event carries no Dictionary, and the delegate is still
      // called. The variant is released at the end of this block, so a delegate that keeps it must
      // take its own reference.
      auto dictionary = std::dynamic_pointer_cast<Dictionary>(event.data);
      VariantReference value(PlatformObjectUtils::fromSPDictionaryToGVariant(dictionary));
      if (event.type == 12) {
        delegate->didReceiveRemoteNotification(value.variant);
      } else {
        delegate->didReceiveLocalNotification(value.variant);
      }
      break;
    }
    case 14: {
      VariantReference value(PlatformObjectUtils::fromSPDataToGVariant(std::dynamic_pointer_cast<Data>(event.data)));
      delegate->didRegisterForRemoteNotificationsWithDeviceToken(value.variant);
      break;
    }
    case 16: {
      VariantReference value(
          PlatformObjectUtils::fromSPStringToGVariant(std::dynamic_pointer_cast<String>(event.data)));
      delegate->didFailToRegisterForRemoteNotificationsWithError(value.variant);
      break;
    }
    default:
      break;
  }
}

framework::SPApplicationDecisionMakerResponse LinuxExtension::makeADecision(
    const framework::SPApplicationDecisionMakerData& data) {
  TarvoApplicationDelegate* delegate = object->getTarvoApplicationDelegate();
  if (!data || data->getType() != framework::OPEN_URL || !delegate) {
    return framework::SPApplicationDecisionMakerResponse();
  }
  auto question = std::dynamic_pointer_cast<Dictionary>(data->getData());
  // Data of another type leaves question null and so url null; the return below then comes before
  // question is used again.
  auto url = question ? std::dynamic_pointer_cast<String>(question->get("urlString")) : SPString();
  if (!url) return framework::SPApplicationDecisionMakerResponse();
  auto application = std::dynamic_pointer_cast<String>(question->get("applicationId"));
  auto annotation = std::dynamic_pointer_cast<VoidPointer>(question->get("annotation"));
  bool answer = false;
  // One of the two is enough for the longer form; the absent one is passed as an empty string or a
  // null pointer.
  if (application || annotation) {
    answer = delegate->openURL(url->toString(), application ? application->toString() : std::string(),
                               annotation ? annotation->getPointer() : nullptr);
  } else {
    answer = delegate->handleOpenURL(url->toString());
  }
  // The delegate's false is still a decision, unlike the null responses above, which leave the
  // question open.
  return std::make_shared<framework::ApplicationDecisionMakerResponse>(true, Number::NewBoolean(answer));
}

}  // namespace tarvo
