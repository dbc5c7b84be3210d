#include "tarvo/framework/Application.h"

#include "tarvo/Log.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/FrameworkConfiguration.h"
#include "tarvo/threading/ThreadPool.h"
#include "tarvo/util/HostServices.h"
#include "tarvo/util/Preferences.h"
#include "tarvo/util/ResourceManagerMP.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace framework {

SPApplication Application::instance;
SPData Application::frameworkConfigurationData;

namespace {
const uint32_t THREAD_POOL_WORKERS = 3;
const char* const CONFIGURATION_RESOURCE = "applicationFrameworkConfiguration";
}  // namespace

Application::Application() {
  if (instance) VREK_THROW(IllegalStateException, "There can only be one Application instance.");
}

Application::~Application() {
  if (initialized) {
    VREK_LOG_ERROR("%s", VREK_EXCEPTION_MESSAGE(IllegalStateException,
                                                "The Application is still initialized while the destructor call.")
                             .c_str());
  }
}

SPApplication Application::getInstance() { return instance; }

void Application::setInstance(const SPApplication& application) {
  // The libraries that do not know the application reach its GL context and
  // scheduler through the host services; the source, installed once, asks
  // whichever application is registered when it is asked.
  static const bool sourceInstalled = [] {
    util::HostServices::setSource(util::HostServices::Source{
        [] { return instance ? instance->getGLContext() : util::SPGLContext(); },
        [] { return instance ? instance->getScheduler() : util::SPScheduler(); }});
    return true;
  }();
  (void)sourceInstalled;
  instance = application;
}

namespace {

// Process-wide: the platform layer hands its answer over when it loads;
// read-only afterwards.
bool (*&hostUseOpenGL())() {
  static bool (*answer)() = nullptr;
  return answer;
}

}  // namespace

bool Application::useOpenGL() {
  bool (*const answer)() = hostUseOpenGL();
  if (answer == nullptr) {
    VREK_THROW(IllegalStateException, "No host has said whether the application draws with OpenGL ES");
  }
  return answer();
}

void Application::setHostUseOpenGL(bool (*answer)()) { hostUseOpenGL() = answer; }

void Application::init(uint32_t newWidth, uint32_t newHeight) {
  if (initialized) VREK_THROW(IllegalStateException, "Trying to initialize an already initialized application");
  width = newWidth;
  height = newHeight;
  Log::setMinimumLevel(1);

  resourceManager = std::make_shared<util::ResourceManagerMP>();
  // A start that fails lets a GL context still being made go (its thread
  // is waited for): nobody asks for it afterwards. A start that succeeds
  // has taken it (awaitPendingGLContext), so there is nothing left to drop.
  // The context's failure, reported by then, is cleared here too, on every
  // way out.
  struct PendingGLContextDrop {
    const Application& application;
    ~PendingGLContextDrop() {
      application.pendingGLContext = nullptr;
      application.glContextFailure = nullptr;
    }
  } dropOnExit{*this};
  createAbstractLayer();

  const struct {
    bool present;
    const char* name;
  } services[] = {
      {fileSystem != nullptr, "fileSystem"},
      {timer != nullptr, "timer"},
      {scheduler != nullptr, "scheduler"},
      {!useOpenGL() || glContext != nullptr || pendingGLContext != nullptr, "!useOpenGL() || glContext"},
      {audio != nullptr, "audio"},
      {resourceManager != nullptr, "resourceManager"},
      {input != nullptr, "input"},
      {systemInfo != nullptr, "systemInfo"},
      {preferences != nullptr, "preferences"},
      {fontManager != nullptr, "fontManager"},
      {locationManager != nullptr, "locationManager"},
      {compassManager != nullptr, "compassManager"},
      {vibrator != nullptr, "vibrator"},
      {accelerometer != nullptr, "accelerometer"},
      {gyroscope != nullptr, "gyroscope"},
  };
  for (const auto& service : services) {
    if (!service.present) {
      VREK_THROW(IllegalStateException, std::string("The abstract layer has not been correctly initialized. A valid ") +
                                            service.name + " instance has not been created.");
    }
  }

  threadPool = std::make_shared<threading::ThreadPool>(THREAD_POOL_WORKERS, scheduler);
  threadPoolCreated();
  resourceManager->init(instance);
  preferences->init();
  applicationContext = std::make_shared<ApplicationContext>();

  size_t configurationSize = 0;
  try {
    VREK_LOG_DEBUG("Loading framework configuration file...");
    SPData ciphered = resourceManager->loadResource(CONFIGURATION_RESOURCE, nullptr);
    std::string source;
    if (ciphered) {
      source = "the framework configuration '" + resourceManager->getResourcePath(CONFIGURATION_RESOURCE) + "'";
    } else {
      ciphered = frameworkConfigurationData;
      source = "the framework configuration data kept by the host";
    }
    if (!ciphered) throw IllegalStateException("Ciphered framework configuration file (or data) not found.");
    configurationSize = ciphered->getSize();
    SPDictionary configuration;
    // A configuration that cannot be deciphered or parsed is reported with
    // where it came from.
    try {
      configuration = FrameworkConfiguration::parse(ciphered);
    } catch (const IllegalArgumentException& e) {
      VREK_THROW(IllegalArgumentException, "Could not read " + source + ". " + e.what());
    } catch (const Exception& e) {
      throw Exception("Could not read " + source + ". " + e.what());
    }
    applicationContext->init(getSPThis<Application>(), configuration);
  } catch (const util::ResourceManagerException&) {
    applicationContext.reset();
    VREK_LOG_ERROR("Ciphered framework configuration file not found.");
    throw;
  } catch (...) {
    // A context whose start failed has ended what it started. Dropping it
    // also drops its reference back to this application, so that a failed
    // application goes away with its last owner (and its platform services,
    // the audio device among them, with it).
    applicationContext.reset();
    // A service that asked for a GL context still being made fails with
    // it: the context's failure is the cause, reported as such.
    if (glContextFailure) std::rethrow_exception(glContextFailure);
    throw;
  }
  awaitPendingGLContext();
  // The configuration may hold secrets: only its size is logged.
  VREK_LOG_DEBUG("Framework configuration read (%zu ciphered bytes)", configurationSize);
  VREK_LOG_DEBUG("Application framework initialized");
  initialized = true;
}

const util::SPGLContext& Application::getGLContext() const {
  if (pendingGLContext) {
    std::function<util::SPGLContext()> finish;
    finish.swap(pendingGLContext);
    try {
      glContext = finish();
    } catch (...) {
      glContextFailure = std::current_exception();
      throw;
    }
  }
  return glContext;
}

void Application::awaitPendingGLContext() {
  try {
    getGLContext();
    if (glContextFailure) std::rethrow_exception(glContextFailure);
  } catch (...) {
    // The services started with the context end before the failure is
    // reported, as after a service's failed start.
    const SPApplicationContext context = applicationContext;
    applicationContext.reset();
    try {
      context->end();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("Ending the application context after the GL context failed: %s", e.what());
    } catch (...) {
      VREK_LOG_ERROR("Ending the application context after the GL context failed");
    }
    throw;
  }
}

void Application::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to end a non initialized application");
  threadPool->pause();
  const SPApplicationContext context = applicationContext;
  applicationContext.reset();
  // Whatever the context's end reports, the application ends whole.
  std::exception_ptr failure;
  try {
    context->end();
  } catch (...) {
    failure = std::current_exception();
  }
  applicationListeners.clear();
  applicationDecisionMaker.reset();
  // The steps after a failure still run, so that the application ends whole
  // (and can start again); the first failure, such as the preferences' last
  // save, is reported afterwards.
  try {
    resourceManager->end();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    preferences->end();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  initialized = false;
  if (failure) std::rethrow_exception(failure);
}

void Application::setUpdateInterval(float seconds) { updateInterval = seconds; }

uint32_t Application::getWidth() { return width; }
uint32_t Application::getScaledWidth() { return width; }
uint32_t Application::getHeight() { return height; }
uint32_t Application::getScaledHeight() { return height; }

util::Time Application::getCurrentTime() { return timer->getCurrentTime(); }
util::Time Application::getElapsedTime() { return timer->getElapsedTime(); }
util::Time Application::getTotalTime() { return timer->getAccumulatedTime(); }

void Application::forceToFinish() {}

void Application::addApplicationListener(const SPApplicationListener& listener) {
  applicationListeners.add(listener);
}

void Application::removeApplicationListener(const SPApplicationListener& listener) {
  applicationListeners.remove(listener);
}

template <class Operation>
void Application::broadcast(int32_t type, const SPObject& data, Operation operation) {
  applicationListeners.notify(operation, ApplicationEvent(type, data));
}

void Application::notifyApplicationLaunched(const SPObject& data) {
  broadcast(APPLICATION_LAUNCHED, data, &ApplicationListener::applicationLaunched);
}
void Application::notifyApplicationFinished(const SPObject& data) {
  broadcast(APPLICATION_FINISHED, data, &ApplicationListener::applicationFinished);
}
void Application::notifyApplicationSuspending(const SPObject& data) {
  broadcast(APPLICATION_SUSPENDING, data, &ApplicationListener::applicationSuspending);
}
void Application::notifyApplicationSuspended(const SPObject& data) {
  broadcast(APPLICATION_SUSPENDED, data, &ApplicationListener::applicationSuspended);
}
void Application::notifyApplicationResuming(const SPObject& data) {
  broadcast(APPLICATION_RESUMING, data, &ApplicationListener::applicationResuming);
}
void Application::notifyApplicationActivated(const SPObject& data) {
  broadcast(APPLICATION_ACTIVATED, data, &ApplicationListener::applicationActivated);
}
void Application::notifyApplicationTick(const SPObject& data) {
  broadcast(APPLICATION_TICK, data, &ApplicationListener::applicationTick);
}
void Application::notifyApplicationEvent(int32_t type, const SPObject& data) {
  broadcast(type, data, &ApplicationListener::applicationEvent);
}

void Application::onSuspending(const SPObject& data) {
  if (threadPool) threadPool->pause();
  notifyApplicationSuspending(data);
}
void Application::onSuspended(const SPObject& data) {
  if (threadPool) threadPool->pause();
  notifyApplicationSuspended(data);
}
void Application::onResuming(const SPObject& data) {
  if (threadPool) threadPool->resume();
  notifyApplicationResuming(data);
}
void Application::onActivated(const SPObject& data) {
  if (threadPool) threadPool->resume();
  notifyApplicationActivated(data);
}

void Application::setApplicationDecisionMaker(const SPApplicationDecisionMaker& decisionMaker) {
  applicationDecisionMaker = decisionMaker;
}

SPApplicationDecisionMakerResponse Application::makeADecision(const SPApplicationDecisionMakerData& data) {
  SPApplicationDecisionMakerResponse response;
  if (!applicationDecisionMaker) return response;
  response = applicationDecisionMaker->makeADecision(data);
  if (response && response->isDecided()) return response;
  if (!applicationContext) return response;
  std::vector<SPService> makers;
  try {
    makers = applicationContext->getServicesThatAreInstanceOf(ApplicationDecisionMaker::classObject->getName());
  } catch (const IllegalArgumentException&) {
    return response;  // no decision-making service besides the main one
  }
  for (const SPService& service : makers) {
    const SPApplicationDecisionMaker maker = std::dynamic_pointer_cast<ApplicationDecisionMaker>(service);
    // The main decision maker has answered already.
    if (!maker || maker.get() == applicationDecisionMaker.get()) continue;
    response = maker->makeADecision(data);
    if (response && response->isDecided()) break;
  }
  return response;
}

}  // namespace framework
}  // namespace tarvo
