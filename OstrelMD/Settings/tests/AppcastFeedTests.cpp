/*
 * Checks how an XML update feed becomes a list of items and how the newest item above a running
 * version is picked. Two helpers build the input: one writes a single item with its enclosure, the
 * other wraps items in an rss root that binds the u prefix to the update namespace. An item that
 * lacks what it needs is left out of a feed that still parses, while a malformed or oversized
 * document gives no feed at all.
 */
#include <Settings/AppcastFeed.h>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The prologue lands between the XML declaration and the root element, which is where a document
// type has to stand.
std::string feedWith(const std::string& items, const std::string& prologue = "")
{
    return R"(<?xml version="1.0" encoding="utf-8"?>)" + prologue
        + R"(<rss version="2.0" xmlns:u="https://ostrelmd.org/xml-namespaces/update"><channel><title>Ostrel MD</title>)" + items
        + "</channel></rss>";
}

std::string item(const std::string& version, const std::string& display = "", const std::string& signature = "c2ln")
{
    std::string attributes = R"( url="https://example.org/OstrelMD-)" + version + R"(.tar.zst" length="42" u:version=")" + version + "\"";
    // An empty display version or signature leaves its attribute out altogether, so a test can ask
    // for an item that lacks it.
    if (!display.empty())
        attributes += " u:shortVersionString=\"" + display + "\"";
    if (!signature.empty())
        attributes += " u:edSignature=\"" + signature + "\"";
    return "<item><title>Version " + version + "</title><enclosure" + attributes + " type=\"application/octet-stream\"/></item>";
}

TEST(AppcastFeed, ReadsItemsWithTheirUpdateAttributes)
{
    // Three items go in and two come out: 140 has no signature and is dropped, and 130 has no
    // short version, so its display version falls back to "130".
    auto feed = AppcastFeed::parse(feedWith(item("120", "1.2") + item("130") + item("140", "", "")));
    ASSERT_TRUE(feed.has_value());
    ASSERT_EQ(feed->items.size(), 2u);
    EXPECT_EQ(feed->items[0], (AppcastItem { "Version 120", "120", "1.2", "https://example.org/OstrelMD-120.tar.zst", 42, "c2ln" }));
    EXPECT_EQ(feed->items[1].displayVersion, "130");
}

TEST(AppcastFeed, AttributesInAnotherNamespaceDoNotCount)
{
    // The local names match, but x is bound to another URI, so the item has no update version or
    // signature and is dropped.
    auto other = feedWith(R"(<item><enclosure xmlns:x="urn:other" url="https://e.org/a" x:version="9" x:edSignature="c2ln"/></item>)");
    ASSERT_TRUE(AppcastFeed::parse(other).has_value());
    EXPECT_TRUE(AppcastFeed::parse(other)->items.empty());
}

TEST(AppcastFeed, RefusesDocumentTypesEntitiesAndBrokenDocuments)
{
    const std::string cases[] = {
        feedWith(item("1"), "<!DOCTYPE rss [<!ENTITY e \"x\">]>"),
        feedWith(item("1"), "<!DOCTYPE rss SYSTEM \"file:///etc/passwd\">"),
        feedWith("<item><title>&e;</title></item>"),
        "<rss><channel>",
        "not xml",
        "",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AppcastFeed::parse(text), std::nullopt);
    }
}

TEST(AppcastFeed, RefusesFeedsPastItsLimits)
{
    std::string many;
    // The loop runs to maximumItems inclusive, which makes one item more than the limit.
    for (std::size_t index = 0; index <= AppcastFeed::maximumItems; ++index)
        many += "<item/>";
    EXPECT_EQ(AppcastFeed::parse(feedWith(many)), std::nullopt);
    auto longTitle = "<item><title>" + std::string(AppcastFeed::maximumTextBytes + 1, 'x') + "</title></item>";
    EXPECT_EQ(AppcastFeed::parse(feedWith(longTitle)), std::nullopt);
    std::string deep;
    // The nesting is well formed, so it is the depth of 40 that gets the document refused.
    for (int level = 0; level < 40; ++level)
        deep += "<a>";
    for (int level = 0; level < 40; ++level)
        deep += "</a>";
    EXPECT_EQ(AppcastFeed::parse(feedWith(deep)), std::nullopt);
}

TEST(AppcastFeed, NewestAboveTheRunningVersion)
{
    // By text "1.9" would sort above "1.10"; the parts have to compare as numbers for 1.10 to win.
    auto feed = *AppcastFeed::parse(feedWith(item("1.9") + item("1.10") + item("1.2")));
    EXPECT_EQ(feed.newestAbove("1.2")->version, "1.10");
    EXPECT_EQ(feed.newestAbove("1.10"), std::nullopt);
    EXPECT_EQ(feed.newestAbove("2.0"), std::nullopt);
}

}
