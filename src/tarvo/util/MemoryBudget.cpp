/*
 * Keeps a running total of the bytes held by charges and tests new requests against a limit.
 * request and hold both settle a charge by first releasing what it held and then adding the new
 * bytes, so a charge is counted once. Both call shared_from_this, so the budget must already be
 * owned by a shared_ptr.
 */
#include "tarvo/util/MemoryBudget.h"

#include <unistd.h>

#include <cstdio>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

std::string megabytes(uint64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

uint64_t MemoryBudget::defaultLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for a value it cannot tell; the 0 returned then means no limit.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / DEFAULT_SHARE_DIVISOR;
}

// The bytes only change holder, so total stays as it is; the emptied source gives back nothing
// when destroyed.
MemoryBudget::Charge::Charge(Charge&& other) noexcept : budget(std::move(other.budget)), bytes(other.bytes) {
  other.bytes = 0;
  other.budget.reset();
}

MemoryBudget::Charge& MemoryBudget::Charge::operator=(Charge&& other) noexcept {
  if (this != &other) {
    release();
    budget = std::move(other.budget);
    bytes = other.bytes;
    other.bytes = 0;
    other.budget.reset();
  }
  return *this;
}

void MemoryBudget::Charge::release() {
  if (const std::shared_ptr<MemoryBudget> owner = budget.lock()) owner->total -= bytes;
  budget.reset();
  bytes = 0;
}

bool MemoryBudget::request(Charge& charge, uint64_t bytes, const std::string& what) {
  // The charge's own bytes are given back by the new request: only the
  // difference must fit.
  const std::shared_ptr<MemoryBudget> self = shared_from_this();
  const bool ownCharge = charge.budget.lock() == self;
  const uint64_t held = ownCharge ? charge.bytes : 0;
  // With limit 100, total 90 and 30 held here, a request for 35 needs 5 more and fits. A request
  // that does not grow the charge passes even when total is over the limit.
  if (bytes > held && !fits(bytes - held)) {
    // Garbage may hold memory that finalizing it gives back (charge itself
    // may even go, when its holder was garbage).
    if (collector) collector();
    // Read again, because the collector may have released or changed this charge.
    const uint64_t stillHeld = charge.budget.lock() == self ? charge.bytes : 0;
    if (!fits(bytes > stillHeld ? bytes - stillHeld : 0)) {
      if (refusals++ == 0) VREK_LOG_ERROR_TAG("Memory", "%s", refusalMessage(bytes, what).c_str());
      return false;
    }
  }
  hold(charge, bytes);
  return true;
}

void MemoryBudget::hold(Charge& charge, uint64_t bytes) {
  charge.release();
  charge.budget = shared_from_this();
  charge.bytes = bytes;
  total += bytes;
}

std::string MemoryBudget::refusalMessage(uint64_t bytes, const std::string& what) const {
  return "The page's memory budget of " + megabytes(limit) + " (--memory-limit) is spent (" + megabytes(total) +
         " held): " + what + " (" + megabytes(bytes) +
         ") was refused, and so will be every further request past the budget";
}

}  // namespace util
}  // namespace tarvo
