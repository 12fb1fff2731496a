/*
 * Checks only that engine.h compiles and the test binary runs.
 */
#include <gtest/gtest.h>
#include "engine.h"
TEST(Smoke, Builds) { SUCCEED(); }
