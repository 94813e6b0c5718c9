// The support stand-in as a program, for journeys that drive the real window: serves plain http
// on loopback, prints the support.json that names it on one line, and runs until its standard
// input closes.
#include <SupportKitTesting/SupportStandIn.h>

#include <iostream>
#include <string>

int main()
{
    ostrel::testing::SupportStandIn::Options options;
    options.scheme = ostrel::testing::TestHttpsServer::Scheme::http;
    ostrel::testing::SupportStandIn standIn(options);
    std::cout << standIn.configJSON() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
