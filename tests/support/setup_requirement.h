// A test that needs something the project's own set-up provides (a package of
// scripts/packages.txt, a tool or program this build makes) skips without it on a developer's
// machine, saying what is missing. Under CI, where the set-up has run, the same gap fails the test:
// a skip there would pass without the test having run.
#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

#define KOLVEN_SKIP_WITHOUT_SETUP(reason)                                                            \
    do {                                                                                             \
        if (!qEnvironmentVariableIsEmpty("CI"))                                                      \
            GTEST_FAIL() << "the set-up should have provided what this test needs: " << (reason);    \
        else                                                                                         \
            GTEST_SKIP() << (reason);                                                                \
    } while (0)
