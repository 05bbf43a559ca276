// The test program's own entry point. The gain-control library that the
// application links exports a `main` of its own, which would otherwise win
// over GoogleTest's.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
