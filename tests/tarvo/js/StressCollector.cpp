// The sanitizer build runs the runtime's tests with the engine's collector
// forced often; the options are set before the engine reads them, from a
// static initialiser of the test program.
#include <cstdlib>

namespace {

#ifdef VREK_JS_STRESS_COLLECTOR
struct StressCollector {
  StressCollector() {
    setenv("JSC_slowPathAllocsBetweenGCs", "50", 0);
    setenv("JSC_collectContinuously", "1", 0);
  }
} stressCollector;
#endif

}  // namespace
