// orvex-udev-rules: prints the udev rule for the devices of the catalogue.
#include <cstdio>

#include "udev_rules.h"

int main() {
    const std::string text = orvex::UdevRulesText();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
