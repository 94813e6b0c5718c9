#pragma once

#include <filesystem>
#include <string>

namespace ostrel::testing {

// The "-env:UserInstallation=..." argument that gives LibreOffice a private profile in `folder`,
// made there first. LibreOffice draws a graphics self-test on the first start of each new version;
// a headless conversion never records that it started, so with a fresh profile it draws the test
// at every start, which costs most of a small conversion's processor time. The profile made here
// says a later version already ran, so conversions skip it and do nothing else differently.
std::string officeProfileArgument(const std::filesystem::path& folder);

}
