#ifndef TARVO_LINUX_UTIL_RESIDENTLIBRARIES_H
#define TARVO_LINUX_UTIL_RESIDENTLIBRARIES_H

namespace tarvo {
namespace util {

// Makes every loaded library whose file name starts with prefix resident:
// it is never unloaded again, not even by the destructors that run at exit.
// For libraries that hang records of process-wide objects (a display, a
// driver's screen) on statics of their own while the objects outlive
// them. Loads nothing new.
void keepLoadedLibrariesResident(const char* prefix);

}  // namespace util
}  // namespace tarvo

#endif
