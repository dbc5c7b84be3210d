// Which skipped tests count as failures.
//
// A test skips (GTEST_SKIP) when something it needs is missing: a program
// that scripts/install-deps.sh installs, an X display that the test's
// Xvfb gives. On a machine set up for the tests (CI's) such a skip hides a
// fault, so with MIRETHJS_FAIL_ON_SKIP=1 in the environment (.ci/run sets
// it) the test main turns every skip into a failure, except the skips made
// with MIRETHJS_SKIP_MACHINE_LIMIT: tests that this kind of machine or
// build cannot run whatever is installed (a kernel or container that
// refuses a namespace or a pressure trigger, an allocator that the
// sanitizers replace).
//
// A program whose tests all passed or skipped, with at least one skip,
// exits with SKIPPED_EXIT_CODE, which CTest shows as a skip for programs
// registered as one test (SKIP_RETURN_CODE); programs whose tests CTest
// discovers one by one have each skip shown already.
#pragma once

#include <gtest/gtest.h>

namespace tarvo {
namespace testing {

constexpr int SKIPPED_EXIT_CODE = 77;

// The start of the skip message of MIRETHJS_SKIP_MACHINE_LIMIT.
constexpr const char* MACHINE_LIMIT_SKIP = "[machine limit] ";

}  // namespace testing
}  // namespace tarvo

// GTEST_SKIP for a test that this machine or build cannot run (see above);
// the reason follows with <<.
#define MIRETHJS_SKIP_MACHINE_LIMIT() GTEST_SKIP() << ::tarvo::testing::MACHINE_LIMIT_SKIP
