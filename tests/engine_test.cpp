/*
 * Holds one empty test, which passes once the headers compile.
 */
#include <gtest/gtest.h>
#include "thermopt.h"
TEST(X, Y) {}
