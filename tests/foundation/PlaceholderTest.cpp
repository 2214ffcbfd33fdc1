/*
 * Checks that zov_placeholder, declared here by hand, returns 1.
 */
#include <gtest/gtest.h>
int zov_placeholder();
TEST(Placeholder, Works) { EXPECT_EQ(zov_placeholder(), 1); }
