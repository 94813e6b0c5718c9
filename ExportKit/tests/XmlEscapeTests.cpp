#include <ExportKit/XmlEscape.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(XmlEscape, ElementTextKeepsLineControlsAndDropsOthers)
{
    struct Case {
        std::string input;
        std::string text;
        std::string attribute;
    };
    const Case cases[] = {
        { "", "", "" },
        { "plain", "plain", "plain" },
        { "a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c" },
        { "say \"hi\" it's", "say \"hi\" it's", "say &quot;hi&quot; it&apos;s" },
        { "tab\there", "tab\there", "tab&#9;here" },
        { "line\nfeed\rcr", "line\nfeed\rcr", "line&#10;feed&#13;cr" },
        { std::string("v\x0Btab\x01\x1F"), "vtab", "vtab" },
        { "\xEF\xBF\xBE\xEF\xBF\xBF|\xEF\xBF\xBD", "|\xEF\xBF\xBD", "|\xEF\xBF\xBD" }, // U+FFFE, U+FFFF dropped, U+FFFD kept
        { "\xF0\x9F\x98\x80 \xC3\xA9", "\xF0\x9F\x98\x80 \xC3\xA9", "\xF0\x9F\x98\x80 \xC3\xA9" },
        { "bad\xFF\xC3(", "bad(", "bad(" },
        { "\xED\xA0\x80x", "x", "x" }, // an encoded surrogate is not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(xmlText(c.input), c.text);
        EXPECT_EQ(xmlAttribute(c.input), c.attribute);
    }
}
