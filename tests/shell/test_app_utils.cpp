#include "shell/app_utils.h"

#include <gtest/gtest.h>

using namespace ostrivan;

TEST(ResourcePath, JoinsRelativeAndKeepsAbsolute)
{
    set_resource_root("/tmp/ostrivan-root");
    EXPECT_EQ(resource_path("hesk/app_support/settings.ini"),
              std::filesystem::path("/tmp/ostrivan-root/hesk/app_support/settings.ini"));
    EXPECT_EQ(resource_path("/abs/report.pdf"), std::filesystem::path("/abs/report.pdf"));
}
