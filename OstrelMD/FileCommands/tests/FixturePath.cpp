/*
 * Finds a test document by name in the folder set at build time.
 */
#include "FileCommandsTestSupport.h"

namespace ostrel::testing {

std::filesystem::path fixture(const char* name)
{
    return std::filesystem::path(OSTREL_FILECOMMANDS_FIXTURES) / name;
}

}
