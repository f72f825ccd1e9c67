// The installed udev rule is the one the catalogue gives, and it never hands out a node by
// ids alone.
#include "udev_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace orvex {
namespace {

TEST(UdevRulesTest, CommittedRuleIsTheCataloguesRule) {
    std::ifstream in(ORVEX_UDEV_RULES_FILE);
    ASSERT_TRUE(in) << ORVEX_UDEV_RULES_FILE;
    std::stringstream committed;
    committed << in.rdbuf();
    EXPECT_EQ(committed.str(), UdevRulesText())
        << "the catalogue changed: build/bin/orvex-udev-rules > packaging/udev/70-orvex.rules";
}

TEST(UdevRulesTest, AccessIsGivenOnlyForAnInterfaceOfAModel) {
    std::istringstream lines(UdevRulesText());
    std::string line;
    int granted = 0;
    while (std::getline(lines, line)) {
        if (line.find("uaccess") == std::string::npos) {
            continue;
        }
        ++granted;
        EXPECT_NE(line.find("ENV{ORVEX_USB_ID}==\""), std::string::npos) << line;
        EXPECT_NE(line.find("ATTRS{bInterfaceNumber}==\""), std::string::npos) << line;
    }
    // The vendor-0 models, RX520 and RX500.
    EXPECT_EQ(granted, 3);
    EXPECT_NE(UdevRulesText().find("KERNELS==\"0003:0000:0000.*\""), std::string::npos);
}

}  // namespace
}  // namespace orvex
