/*
 * Tests the queue from a single thread first, for order, empty queues and odd wait times, and then
 * with several threads pushing and popping. Both kinds of pop tell success by their return value
 * and write the element through the pointer only then, which is why several tests preset the
 * output to 42.
 */
#include "tarvo/threading/ThreadSafeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace tarvo {
namespace threading {
namespace {

TEST(ThreadSafeQueueTest, PopsInTheOrderOfPushing) {
  ThreadSafeQueue<int> queue;
  queue.push(1);
  queue.push(2);
  queue.push(3);
  int value = 0;
  for (int expected : {1, 2, 3}) {
    ASSERT_TRUE(queue.pop(&value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_TRUE(queue.empty());
}

TEST(ThreadSafeQueueTest, PopOnAnEmptyQueueLeavesTheOutputAlone) {
  ThreadSafeQueue<int> queue;
  int value = 42;
  EXPECT_FALSE(queue.pop(&value));
  EXPECT_EQ(value, 42);
}

TEST(ThreadSafeQueueTest, TimedPopWithoutWaitTimeTriesOnce) {
  struct Row {
    const char* label;
    float seconds;
  } rows[] = {
      {"zero", 0.0f},
      {"negative", -1.0f},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
  };
  // Each row tries the pop on an empty queue and then with an element present. Not-a-number is a
  // case of its own because every ordered comparison with it is false, so a plain test for seconds
  // <= 0 would not catch it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ThreadSafeQueue<int> queue;
    int value = 42;
    EXPECT_FALSE(queue.timed_blocking_pop(row.seconds, &value));
    EXPECT_EQ(value, 42);
    queue.push(7);
    EXPECT_TRUE(queue.timed_blocking_pop(row.seconds, &value));
    EXPECT_EQ(value, 7);
  }
}

TEST(ThreadSafeQueueTest, TimedPopOnAnEmptyQueueRunsOut) {
  ThreadSafeQueue<int> queue;
  int value = 42;
  EXPECT_FALSE(queue.timed_blocking_pop(0.1f, &value));
  EXPECT_EQ(value, 42);
}

// Wake-ups without an element must not end the wait: the waiter only
// returns with the element pushed after them.
TEST(ThreadSafeQueueTest, TimedPopIgnoresWakeUpsWithoutAnElement) {
  ThreadSafeQueue<int> queue;
  std::atomic<bool> waiting{false};
  std::thread producer([&] {
    while (!waiting.load()) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) {
      queue.wakeAll();
      std::this_thread::yield();
    }
    queue.push(7);
  });
  int value = 0;
  // Set directly before the pop, so that the producer does not spend its wake-ups long before this
  // thread starts to wait.
  waiting.store(true);
  const bool popped = queue.timed_blocking_pop(60.0f, &value);
  producer.join();
  EXPECT_TRUE(popped);
  EXPECT_EQ(value, 7);
}

TEST(ThreadSafeQueueTest, EveryElementReachesExactlyOneConsumer) {
  ThreadSafeQueue<int> queue;
  constexpr int kCount = 2000;
  std::atomic<int> received{0};
  std::atomic<long> sum{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&] {
      int value = 0;
      // The short timed pop brings each consumer back to this check. A wait without limit could
      // block for good once another consumer has taken the last element.
      while (received.load() < kCount) {
        if (queue.timed_blocking_pop(0.05f, &value)) {
          sum += value;
          ++received;
        }
      }
    });
  }
  for (int i = 1; i <= kCount; ++i) queue.push(i);
  for (std::thread& consumer : consumers) consumer.join();
  EXPECT_EQ(received.load(), kCount);
  // The sum of 1 to 2000 is 2000 * 2001 / 2 = 2001000. The count alone would not notice one
  // element lost and another delivered twice.
  EXPECT_EQ(sum.load(), static_cast<long>(kCount) * (kCount + 1) / 2);
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace threading
}  // namespace tarvo
