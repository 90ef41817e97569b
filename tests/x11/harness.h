// The end-to-end tests' X desktop is the shared one; this name stays for
// the tests that include it.
#ifndef ZEPHINE32_TESTS_X11_HARNESS_H
#define ZEPHINE32_TESTS_X11_HARNESS_H

#include "tests/support/xdesktop.h"

#endif  // ZEPHINE32_TESTS_X11_HARNESS_H
