#pragma once
// The udev rule that gives the user at the seat access to the supported devices' hidraw nodes,
// written from the device catalogue so that the two never disagree
// (packaging/udev/70-orvex.rules is this text; a test compares them).

#include <string>

namespace orvex {

std::string UdevRulesText();

}  // namespace orvex
