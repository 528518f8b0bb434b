#include "core/numtext.h"
#include <gtest/gtest.h>
TEST(NumText, Smoke) { EXPECT_EQ(galaxy::NumText(0.25), "0.25"); }
