// The one main() of every test program. Built once with the test framework's
// header precompiled; the test programs reuse that header.
#include <gtest/gtest.h>

#include "tests/support/CrashReport.h"

int main(int argc, char** argv) {
    testsupport::installCrashReport(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
