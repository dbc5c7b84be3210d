// The budget of native memory one page may hold: the pixels of its canvases,
// images and textures, its WebGL buffers, textures and renderbuffers, its
// decoded sounds and its document nodes.
//
// Whatever holds such memory keeps a Charge for it: the charge takes its
// bytes from the budget when it is granted and gives them back when it is
// changed or destroyed, so the budget's total is always what is held now.
// A request past the limit first asks the page's collector to run (garbage
// that still holds memory gives it back as it is finalized) and is then
// refused: the caller fails the request the way the platform fails it (a
// null context, OUT_OF_MEMORY, an error event). The first refusal of a page
// is logged with the limit; the later ones are counted.
//
// A charge holds a weak reference to its budget, so a charge that outlives
// its page (an object finalized after the page ended) gives back nothing.
// A limit of 0 means no limit (the total is still kept). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo {
namespace util {

class MemoryBudget : public std::enable_shared_from_this<MemoryBudget> {
 public:
  // The share of the machine's memory a page may hold by default, and the
  // budget that gives.
  static constexpr uint64_t DEFAULT_SHARE_DIVISOR = 4;
  static uint64_t defaultLimit();

  class Charge {
   public:
    Charge() = default;
    ~Charge() { release(); }
    Charge(Charge&& other) noexcept;
    Charge& operator=(Charge&& other) noexcept;
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

    uint64_t getBytes() const { return bytes; }
    // Gives the bytes back.
    void release();

   private:
    friend class MemoryBudget;
    std::weak_ptr<MemoryBudget> budget;
    uint64_t bytes = 0;
  };

  explicit MemoryBudget(uint64_t limit = 0) : limit(limit) {}

  void setLimit(uint64_t bytes) { limit = bytes; }
  uint64_t getLimit() const { return limit; }
  uint64_t getTotal() const { return total; }
  uint64_t getRefusals() const { return refusals; }
  // Called before a request is refused, to free what garbage holds.
  void setCollector(const std::function<void()>& collect) { collector = collect; }

  // charge holds bytes from now on (for what, named in the message of a
  // refusal: "a canvas of 8192 x 8192"). Its earlier bytes count as given
  // back. False, with charge unchanged, when that would pass the limit even
  // after a collection.
  bool request(Charge& charge, uint64_t bytes, const std::string& what);

  // charge holds bytes from now on whatever the limit: for what is never
  // refused (a document node) but must count against the requests after it.
  void hold(Charge& charge, uint64_t bytes);

  // The message of a refusal.
  std::string refusalMessage(uint64_t bytes, const std::string& what) const;

 private:
  bool fits(uint64_t more) const { return limit == 0 || (more <= limit && total <= limit - more); }

  uint64_t limit;
  uint64_t total = 0;
  uint64_t refusals = 0;
  std::function<void()> collector;
};

typedef std::shared_ptr<MemoryBudget> SPMemoryBudget;

}  // namespace util
}  // namespace tarvo
