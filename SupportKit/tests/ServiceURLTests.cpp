#include <SupportKit/ServiceURL.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(ServiceURL, AcceptsHttpsAndLoopbackHttpOnly)
{
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        { "https://support.example.com", true },
        { "https://support.example.com:8443/v1/", true },
        { "HTTPS://Support.Example.com/x?y=1", true },
        { "https://[2001:db8::1]/", true },
        { "http://127.0.0.1:8080/gateway", true },
        { "http://127.4.5.6/", true },
        { "http://localhost:99", true },
        { "http://[::1]:80/", true },
        { "http://support.example.com/", false },
        { "http://10.0.0.1/", false },
        { "ftp://support.example.com/", false },
        { "support.example.com", false },
        { "https://", false },
        { "https:///path", false },
        { "https://user:secret@support.example.com/", false },
        { "https://support.example.com:99999/", false },
        { "https://support.example.com:/", false },
        { "https://support example.com/", false },
        { "https://support.example.com/\n", false },
        { "https://[not-an-address]/", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ServiceURL::parse(c.text).has_value(), c.accepted);
    }
}

TEST(ServiceURL, AppendsPathComponents)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        { "https://s.example.com", "api/t/support/tickets", "https://s.example.com/api/t/support/tickets" },
        { "https://s.example.com/", "api/t/x", "https://s.example.com/api/t/x" },
        { "https://s.example.com/gw/", "/api//t/", "https://s.example.com/gw/api/t" },
        { "https://s.example.com/gw", "api/my tenant/x", "https://s.example.com/gw/api/my%20tenant/x" },
        { "https://s.example.com/gw?key=1", "api/x", "https://s.example.com/gw/api/x?key=1" },
        { "https://s.example.com/gw#top", "a?b", "https://s.example.com/gw/a%3Fb#top" },
        { "https://s.example.com/gw", "caf\xC3\xA9", "https://s.example.com/gw/caf%C3%A9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        EXPECT_EQ(ServiceURL::parse(c.base)->appending(c.path), c.expected);
    }
}
