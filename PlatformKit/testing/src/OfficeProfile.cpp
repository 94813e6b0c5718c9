/*
 * Prepares a user profile folder for an OpenOffice-family program and builds the command-line
 * argument that makes the program use it.
 */
#include <PlatformKitTesting/OfficeProfile.h>

#include <fstream>

namespace ostrel::testing {

std::string officeProfileArgument(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "user");
    std::ofstream(folder / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
           "<value>9999.0</value></prop></item>\n"
           "</oor:items>\n";
    return "-env:UserInstallation=file://" + folder.string();
}

}
