// The Word reader against documents made by other producers (pandoc, python-docx), compared
// with pandoc's own reading; and the written markdown read back by the renderer under node.
// Each check is skipped when its tool is missing.
#include "DocxFixture.h"

#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;

// Runs a program without a shell, standard output to `output`; returns its exit status.
int runProgram(std::vector<std::string> arguments, const fs::path& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        waitpid(child, &status, 0);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

bool available(const char* program)
{
    ostrel::testing::TemporaryFolder folder;
    return runProgram({ "sh", "-c", std::string("command -v ") + program }, folder / "which") == 0;
}

Bytes readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), {});
}

const char* sampleMarkdown = R"(# Introduction

Some *emphasis*, **strong** text, ~~struck~~ and `code`, with [a link](https://example.com/page).

## Lists

- apple
- banana
  - nested
- cherry

1. one
2. two
3. three

## Table

| Name | Value |
|:-----|------:|
| alpha | 1 |
| beta | 2 |

> A quoted line.

A note reference.[^1]

[^1]: The note body.

## Internal

See [the introduction](#introduction).

```
code block line
second line
```
)";

// Headings (level and text) of pandoc's JSON for a .docx.
void collectPandoc(const nlohmann::json& blocks, std::vector<std::string>& headings, int& tables, std::vector<std::string>& links);

std::string pandocText(const nlohmann::json& inlines)
{
    std::string text;
    for (const auto& item : inlines) {
        std::string type = item["t"];
        if (type == "Str")
            text += item["c"].get<std::string>();
        else if (type == "Space" || type == "SoftBreak")
            text += " ";
        else if (type == "Emph" || type == "Strong" || type == "Strikeout")
            text += pandocText(item["c"]);
        else if (type == "Link")
            text += pandocText(item["c"][1]);
        else if (type == "Code")
            text += item["c"][1].get<std::string>();
    }
    return text;
}

void pandocLinks(const nlohmann::json& value, std::vector<std::string>& links)
{
    if (value.is_object() && value.contains("t") && value["t"] == "Link") {
        links.push_back(value["c"][2][0]);
        return;
    }
    if (value.is_object() || value.is_array()) {
        for (const auto& child : value)
            pandocLinks(child, links);
    }
}

void collectPandoc(const nlohmann::json& blocks, std::vector<std::string>& headings, int& tables, std::vector<std::string>& links)
{
    for (const auto& block : blocks) {
        std::string type = block["t"];
        if (type == "Header")
            headings.push_back(std::to_string(block["c"][0].get<int>()) + " " + pandocText(block["c"][2]));
        else if (type == "Table")
            ++tables;
    }
    pandocLinks(blocks, links);
}

void collectLinks(const std::vector<Inline>& inlines, std::vector<std::string>& links)
{
    for (const Inline& item : inlines) {
        if (auto* link = item.as<Inline::Link>())
            links.push_back(link->href);
        std::visit(
            [&](const auto& value) {
                if constexpr (requires { value.content; }) {
                    if (!std::is_same_v<std::decay_t<decltype(value)>, Inline::Link>)
                        collectLinks(value.content, links);
                }
            },
            item.value);
    }
}

void collectOurs(const std::vector<Block>& blocks, std::vector<std::string>& headings, int& tables, std::vector<std::string>& links)
{
    for (const Block& block : blocks) {
        if (auto* heading = block.as<Block::Heading>()) {
            headings.push_back(std::to_string(heading->level) + " " + inlineText(heading->content));
            collectLinks(heading->content, links);
        } else if (auto* paragraph = block.as<Block::Paragraph>()) {
            collectLinks(paragraph->content, links);
        } else if (block.as<MarkdownDocument::Table>() || block.as<Block::Html>()) {
            ++tables;
        } else if (auto* list = block.as<MarkdownDocument::List>()) {
            for (const auto& item : list->items)
                collectOurs(item.blocks, headings, tables, links);
        } else if (auto* quote = block.as<Block::Quote>()) {
            collectOurs(quote->blocks, headings, tables, links);
        }
    }
}

void joinTexts(std::vector<Inline>& inlines)
{
    std::vector<Inline> joined;
    for (Inline& item : inlines) {
        std::visit(
            [](auto& value) {
                if constexpr (requires { value.content; })
                    joinTexts(value.content);
            },
            item.value);
        auto* text = std::get_if<Inline::Text>(&item.value);
        auto* previous = joined.empty() ? nullptr : std::get_if<Inline::Text>(&joined.back().value);
        if (text && previous)
            previous->text += text->text;
        else
            joined.push_back(std::move(item));
    }
    inlines = std::move(joined);
}

// What the two readings may differ in without the text changing: heading anchors (the
// renderer makes its own), the start number of bulleted lists, and where neighbouring texts
// are split (an unresolved internal link leaves its text beside the paragraph's).
void normalise(std::vector<Block>& blocks)
{
    for (Block& block : blocks) {
        if (auto* heading = std::get_if<Block::Heading>(&block.value)) {
            heading->id.clear();
            joinTexts(heading->content);
        } else if (auto* paragraph = std::get_if<Block::Paragraph>(&block.value)) {
            joinTexts(paragraph->content);
        } else if (auto* list = std::get_if<MarkdownDocument::List>(&block.value)) {
            if (!list->ordered)
                list->start = 1;
            for (auto& item : list->items)
                normalise(item.blocks);
        } else if (auto* quote = std::get_if<Block::Quote>(&block.value)) {
            normalise(quote->blocks);
        }
    }
}

}

TEST(DocxInterop, PandocDocumentsAgreeWithPandocsOwnReading)
{
    if (!available("pandoc"))
        GTEST_SKIP() << "needs pandoc";
    ostrel::testing::TemporaryFolder folder;
    std::ofstream(folder / "sample.md") << sampleMarkdown;
    ASSERT_EQ(runProgram({ "pandoc", "-f", "gfm", "-t", "docx", "-o", (folder / "sample.docx").string(), (folder / "sample.md").string() },
                  folder / "out"),
        0);
    ASSERT_EQ(runProgram({ "pandoc", "-f", "docx", "-t", "json", (folder / "sample.docx").string() }, folder / "sample.json"), 0);
    auto pandoc = nlohmann::json::parse(std::ifstream(folder / "sample.json"));
    DocxImport import = DocxReader::read(readFile(folder / "sample.docx"), "pictures");

    std::vector<std::string> theirHeadings, ourHeadings, theirLinks, ourLinks;
    int theirTables = 0, ourTables = 0;
    collectPandoc(pandoc["blocks"], theirHeadings, theirTables, theirLinks);
    collectOurs(import.document.blocks, ourHeadings, ourTables, ourLinks);
    EXPECT_EQ(ourHeadings, theirHeadings);
    EXPECT_EQ(ourTables, theirTables);
    EXPECT_EQ(import.report.notes, 1);
    ASSERT_FALSE(theirLinks.empty());
    EXPECT_EQ(ourLinks.front(), theirLinks.front());
    // pandoc puts a heading's bookmark between paragraphs, where bookmarks carry nothing over:
    // the internal link keeps its text.
    EXPECT_EQ(std::find(ourLinks.begin(), ourLinks.end(), "#introduction"), ourLinks.end());
    ASSERT_FALSE(import.document.blocks.empty());
    EXPECT_TRUE(import.document.blocks.back().as<Block::Notes>());

    std::string markdown = MarkdownWriter::markdown(import.document);
    for (const char* expected : { "# Introduction", "- apple", "  - nested", "1. one", "| Name | Value |", "See the introduction.", "code block line" })
        EXPECT_NE(markdown.find(expected), std::string::npos) << expected << "\n" << markdown;
}

TEST(DocxInterop, PythonDocxDefaultDocumentImports)
{
    ostrel::testing::TemporaryFolder folder;
    fs::path script = folder / "make.py";
    std::ofstream(script) << "import sys, docx\n"
                             "d = docx.Document()\n"
                             "d.add_heading('Title text', 0)\n"
                             "d.add_heading('Part one', 1)\n"
                             "d.add_paragraph('First item', style='List Bullet')\n"
                             "d.add_paragraph('Second item', style='List Bullet')\n"
                             "p = d.add_paragraph('plain ')\n"
                             "p.add_run('bold').bold = True\n"
                             "t = d.add_table(rows=2, cols=2)\n"
                             "t.cell(0, 0).text = 'a'\n"
                             "t.cell(1, 1).text = 'd'\n"
                             "d.save(sys.argv[1])\n";
    if (runProgram({ "/usr/bin/python3", script.string(), (folder / "made.docx").string() }, folder / "out") != 0)
        GTEST_SKIP() << "needs python3-docx";
    DocxImport import = DocxReader::read(readFile(folder / "made.docx"), "");
    std::string markdown = MarkdownWriter::markdown(import.document);
    EXPECT_EQ(markdown, "# Title text\n\n## Part one\n\n- First item\n- Second item\n\nplain **bold**\n\n| a |  |\n| --- | --- |\n|  | d |\n");
}

TEST(DocxInterop, WrittenMarkdownReadsBackToTheSameDocument)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    fs::path root(source);
    for (const char* needed : { "RenderKit/Web/ostrel-render.js", "node_modules/markdown-it/dist/browser/markdown-it.umd.min.js" }) {
        if (!fs::exists(root / needed))
            GTEST_SKIP() << "needs " << needed;
    }
    if (!available("pandoc"))
        GTEST_SKIP() << "needs pandoc";
    ostrel::testing::TemporaryFolder folder;
    // The writer gives notes as a rule and a numbered list, which reads back as those; the
    // round trip is checked on everything else.
    std::string markdownWithoutNotes;
    std::istringstream lines(sampleMarkdown);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[^1]") == std::string::npos)
            markdownWithoutNotes += line + "\n";
    }
    std::ofstream(folder / "sample.md") << markdownWithoutNotes;
    ASSERT_EQ(runProgram({ "pandoc", "-f", "gfm", "-t", "docx", "-o", (folder / "sample.docx").string(), (folder / "sample.md").string() },
                  folder / "out"),
        0);
    DocxImport import = DocxReader::read(readFile(folder / "sample.docx"), "pictures");
    nlohmann::json inputs = nlohmann::json::array({ MarkdownWriter::markdown(import.document) });
    std::ofstream(folder / "inputs.json") << inputs.dump();
    ASSERT_EQ(runProgram({ "node", (root / "ImportKit/tests/oracle/tokens.js").string(), root.string(), "tokens", (folder / "inputs.json").string(),
                  (folder / "tokens.json").string() },
                  folder / "node.out"),
        0);
    auto tokens = nlohmann::json::parse(std::ifstream(folder / "tokens.json"));
    MarkdownDocument back = MarkdownDocument::fromTokenJSON(tokens[0].get<std::string>());
    normalise(back.blocks);
    normalise(import.document.blocks);
    ASSERT_EQ(back.blocks.size(), import.document.blocks.size()) << inputs[0].get<std::string>();
    for (std::size_t i = 0; i < back.blocks.size(); ++i) {
        EXPECT_TRUE(back.blocks[i] == import.document.blocks[i])
            << "block " << i << "\n--- imported\n" << MarkdownWriter::block(import.document.blocks[i], false) << "\n--- read back\n"
            << MarkdownWriter::block(back.blocks[i], false);

    }
}
