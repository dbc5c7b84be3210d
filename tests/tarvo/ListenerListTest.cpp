#include "tarvo/ListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo {
namespace {

class Listener {
 public:
  virtual ~Listener() = default;
  virtual void told(const std::string& what, int count) = 0;
};

// Writes "<name>:<what><count>" into a shared journal, then runs its action.
class JournalListener : public Listener {
 public:
  JournalListener(std::vector<std::string>& journal, std::string name) : journal(journal), name(std::move(name)) {}
  void told(const std::string& what, int count) override {
    journal.push_back(name + ":" + what + std::to_string(count));
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::vector<std::string>& journal;
  const std::string name;
};

class ListenerListTest : public ::testing::Test {
 protected:
  std::shared_ptr<JournalListener> make(const std::string& name) {
    return std::make_shared<JournalListener>(journal, name);
  }

  std::vector<std::string> journal;
  ListenerList<Listener> list;
};

TEST_F(ListenerListTest, KeepsOneEntryPerObjectInOrder) {
  auto a = make("a");
  auto b = make("b");
  EXPECT_TRUE(list.add(a));
  EXPECT_TRUE(list.add(b));
  EXPECT_FALSE(list.add(a));
  EXPECT_FALSE(list.add(nullptr));
  // The same object through a pointer of the base type is the same entry.
  EXPECT_FALSE(list.add(std::shared_ptr<Listener>(a)));
  list.notify(&Listener::told, "x", 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:x1", "b:x1"}));

  EXPECT_TRUE(list.remove(a));
  EXPECT_FALSE(list.remove(a));
  EXPECT_FALSE(list.remove(nullptr));
  EXPECT_FALSE(list.contains(a));
  EXPECT_TRUE(list.contains(b));
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST_F(ListenerListTest, AppendAllowsRepeatsAndRemoveTakesTheFirst) {
  auto a = make("a");
  auto b = make("b");
  list.append(a);
  list.append(b);
  list.append(a);
  list.append(nullptr);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list.remove(a));
  list.notify(&Listener::told, "y", 2);
  EXPECT_EQ(journal, (std::vector<std::string>{"b:y2", "a:y2"}));
}

// A listener that removes itself and adds another during a delivery: the
// delivery still reaches every listener listed when it began, keeps the
// removed one alive for its call, and the added one hears from the next.
TEST_F(ListenerListTest, ChangesDuringADeliveryTakeEffectWithTheNext) {
  auto late = make("late");
  auto b = make("b");
  {
    auto a = make("a");
    std::weak_ptr<JournalListener> weakA = a;
    a->action = [this, weakA, late]() {
      list.add(late);
      list.remove(weakA.lock());
      EXPECT_FALSE(weakA.expired());  // held by the delivery
    };
    list.add(a);
  }
  list.add(b);

  list.notify(&Listener::told, "1st", 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1st0", "b:1st0"}));
  journal.clear();
  list.notify(&Listener::told, "2nd", 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"b:2nd0", "late:2nd0"}));
}

TEST_F(ListenerListTest, AListenersExceptionEndsTheDeliveryAndReachesTheCaller) {
  auto a = make("a");
  auto b = make("b");
  a->action = []() { throw std::runtime_error("refused"); };
  list.add(a);
  list.add(b);
  EXPECT_THROW(list.notify(&Listener::told, "z", 3), std::runtime_error);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:z3"}));
}

// Plain pointers: a listener destroyed by an earlier listener of the same
// delivery removes itself and is not called.
TEST_F(ListenerListTest, PlainPointerListSkipsListenersRemovedDuringTheDelivery) {
  ListenerList<Listener, Listener*> plain;
  auto a = make("a");
  auto b = make("b");
  auto c = make("c");
  a->action = [&plain, &b]() {
    plain.remove(b.get());
    b.reset();
  };
  plain.add(a.get());
  plain.add(b.get());
  plain.add(c.get());
  EXPECT_FALSE(plain.add(c.get()));
  EXPECT_FALSE(plain.add(nullptr));

  plain.forEachStillListed([](Listener* listener) { listener->told("w", 4); });
  EXPECT_EQ(journal, (std::vector<std::string>{"a:w4", "c:w4"}));
}

}  // namespace
}  // namespace tarvo
