// Cron expressions and lists: parsing refuses with the documented
// exceptions only; a parsed schedule matches any time without failing.
#include <cstdint>
#include <ctime>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Exception.h"
#include "tarvo/util/Cron.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const time_t times[] = {0, 1433818800, 4102444800};
  try {
    const tarvo::util::Cron cron(text);
    for (const time_t& time : times) cron.matches(&time);
  } catch (const tarvo::util::CronException&) {
  } catch (const tarvo::NumberFormatException&) {
  }
  try {
    const tarvo::util::CronList list(text);
    for (const time_t& time : times) list.matches(&time);
  } catch (const tarvo::util::CronException&) {
  } catch (const tarvo::NumberFormatException&) {
  }
  return 0;
}
