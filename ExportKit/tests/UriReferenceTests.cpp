#include <ExportKit/UriReference.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(UriReference, AcceptsReferencesAsWritten)
{
    const char* accepted[] = {
        "https://example.com",
        "HTTPS://EXAMPLE.COM/Path",
        "http://example.com/a/b?x=1&y=2#frag",
        "http://user:pass@example.com:8080/p",
        "http://example.com:/p",
        "http://[::1]/",
        "http://[2001:db8::7]:80/",
        "http://[::ffff:192.0.2.1]/",
        "http://[v7.fe80::a+en1]/",
        "http://example.com/%7Euser/%C3%A9",
        "mailto:someone@example.com",
        "mailto:a@b.c?subject=Hi%20there",
        "http://example.com/?q=a/b?c#x/y?z",
        "https://example.com/a(1)!$'*+,;=:@",
        "http://",
        "relative/path",
        "/absolute",
        "?only-query",
        "#fragment",
        "",
        "a:b:c",
        "./x:y",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(isUriReference(text));
    }
}

TEST(UriReference, RefusesWhatNeedsEncoding)
{
    const char* refused[] = {
        "https://example.com/a b",
        "https://example.com/\xC3\xA9",
        "https://exa mple.com",
        "https://example.com/%",
        "https://example.com/%2",
        "https://example.com/%zz",
        "https://example.com/<script>",
        "https://example.com/\"q\"",
        "https://example.com/a\\b",
        "https://example.com/{x}",
        "https://example.com/a|b",
        "https://example.com/a^b",
        "https://example.com/`",
        "https://example.com/#a#b",
        "http://[::1/",
        "http://[nothex]/",
        "http://[::1%25eth0]/",
        "http://[::1]x/",
        "http://example.com:80a/",
        "http://a@b@c/",
        "http://exa[mple.com/",
        "1http:x",
        ":http://x",
        "::https://x",
        "https://example.com/\n",
        "https://example.com/\t",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(isUriReference(text));
    }
}
