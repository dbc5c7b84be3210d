/*
 * Prints what windowTree returns for a given X window or the display's root.
 */
#include <gtest/gtest.h>
#include "HostWindows.h"
#include <cstdlib>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(argv[1]);
  if (!d) return 1;
  Window w = argc > 2 ? strtoul(argv[2], nullptr, 0) : DefaultRootWindow(d);
  printf("%s", tarvo::testing::windowTree(d, w).c_str());
}
