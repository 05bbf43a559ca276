#include "platform/foundation/SharedLibrary.h"

#include <gtest/gtest.h>

using namespace murrex::platform;

// A library or a function that is not there leaves its user without it,
// never with a dangling call.
TEST(SharedLibrary, LoadsWhatIsThereAndAnswersNothingForWhatIsNot)
{
    EXPECT_EQ(openSharedLibrary("libmurrex-nowhere.so.9", "test", "nothing"), nullptr);

    void* libm = openSharedLibrary("libm.so.6", "test", "no maths");
    ASSERT_NE(libm, nullptr);
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(bindCall(libm, "cos", cosine, "test", "no maths"));
    EXPECT_DOUBLE_EQ(cosine(0), 1.0);

    double (*missing)(double) = cosine;
    EXPECT_FALSE(bindCall(libm, "murrex_no_such_function", missing, "test", "no maths"));
    EXPECT_EQ(missing, nullptr);
}
