#include <FileCommands/ExportSheetView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/OfficeProfile.h>
#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "FileCommandsTestSupport.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using PhaseKind = ExportSheetModel::Phase::Kind;

class ExportSheetViewTest : public ::testing::Test {
protected:
    ExportSheetViewTest()
    {
        adw_init();
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        parent = GTK_WINDOW(gtk_window_new());
        gtk_window_present(parent);
        testing::writeText(docs / "notes.md", markdown);
    }
    ~ExportSheetViewTest() override
    {
        view.reset();
        gtk_window_destroy(parent);
    }

    void open(ExportFormat format)
    {
        ExportRequest request;
        request.location.displayName = "notes.md";
        request.location.url = docs / "notes.md";
        request.location.scopeURL = docs.path();
        request.document = { markdown, "notes", docs / "notes.md" };
        request.format = format;
        ExportSheetModel::Environment environment;
        environment.makeRenderer = &ExportSheetView::makeRenderer;
        environment.grantURL = [this](const fs::path&) { return std::optional(docs.path()); };
        view = std::make_unique<ExportSheetView>(parent, std::make_unique<ExportSheetModel>(std::move(request), environment),
            [this] { ++closed; });
    }

    // Exports in the chosen format and saves the file as `name` in the saved folder.
    fs::path exportAndSave(ExportFormat format, const std::string& name)
    {
        gtk_check_button_set_active(view->formatButton(format), TRUE);
        EXPECT_EQ(view->model().format.get(), format);
        g_signal_emit_by_name(view->exportButton(), "clicked");
        EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(view->exportButton())));
        EXPECT_TRUE(MainLoop::runUntil([&] { return view->saveDialog() != nullptr; }, 10000000, std::chrono::seconds(90)));
        EXPECT_EQ(std::string(gtk_label_get_text(view->statusLabel())), "Choose where to save " + name + ".");
        fs::path target = saved / name;
        if (!view->saveDialog()) {
            ADD_FAILURE() << "the export ended without offering to save";
            return target;
        }
        view->saveDialog()->answer(target);
        EXPECT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
        return target;
    }

    const std::string markdown = "---\ntitle: secret front\n---\n# Exported\n\nBody text.\n\n![pic](missing.png)\n\n"
                                 "```mermaid\ngraph TD; A-->B;\n```\n";
    testing::TemporaryFolder runtime;
    testing::TemporaryFolder docs;
    testing::TemporaryFolder saved;
    GtkWindow* parent = nullptr;
    std::unique_ptr<ExportSheetView> view;
    int closed = 0;
};

TEST_F(ExportSheetViewTest, ShowsTheRequestAndClosesOnCancel)
{
    open(ExportFormat::word);
    EXPECT_STREQ(gtk_window_get_title(view->window()), "Export \u201Cnotes.md\u201D");
    EXPECT_TRUE(gtk_check_button_get_active(view->formatButton(ExportFormat::word)));
    EXPECT_STREQ(gtk_label_get_text(view->statusLabel()), "");
    g_signal_emit_by_name(view->cancelButton(), "clicked");
    EXPECT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
}

// The status line tells what became of the file once the save panel is answered: nothing while
// it is cancelled, why when the file cannot be written there, and the sheet stays for another try.
TEST_F(ExportSheetViewTest, ASaveCancelledOrFailedIsSaidAndTheSheetStays)
{
    fs::create_directories(saved / "taken.md");
    struct Case {
        const char* name;
        std::optional<fs::path> answer;
        std::string status;
        bool warned;
    };
    const Case cases[] = {
        { "cancelled", std::nullopt, "Nothing was exported: saving was cancelled.", false },
        { "a folder in the way", saved / "taken.md",
            "Could not export Markdown Source. \"taken.md\" is a folder, not a file.", true },
    };
    open(ExportFormat::markdown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_signal_emit_by_name(view->exportButton(), "clicked");
        ASSERT_TRUE(MainLoop::runUntil([&] { return view->saveDialog() != nullptr; }));
        EXPECT_STREQ(gtk_label_get_text(view->statusLabel()), "Choose where to save notes.md.");
        view->saveDialog()->answer(c.answer);
        EXPECT_TRUE(MainLoop::runUntil([&] { return view->saveDialog() == nullptr; }));
        EXPECT_EQ(std::string(gtk_label_get_text(view->statusLabel())), c.status);
        EXPECT_EQ(gtk_widget_get_visible(view->warningIcon()), c.warned);
        EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(view->exportButton())));
        EXPECT_EQ(closed, 0);
    }
    EXPECT_TRUE(fs::is_empty(saved / "taken.md"));
    // Exported once more, the file is saved and the sheet closes.
    g_signal_emit_by_name(view->exportButton(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return view->saveDialog() != nullptr; }));
    view->saveDialog()->answer(saved / "notes.md");
    EXPECT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    EXPECT_EQ(testing::readText(saved / "notes.md"), markdown);
}

// Assistive technologies announce the picker as one choice of four, not as four check boxes.
TEST_F(ExportSheetViewTest, FormatsAreRadioChoices)
{
    open(ExportFormat::pdf);
    for (ExportFormat format : ExportFormatInfo::allCases) {
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(view->formatButton(format))),
            GTK_ACCESSIBLE_ROLE_RADIO)
            << rawValue(format);
    }
}

// The real renderer behind the sheet; each file opens in its peer.
TEST_F(ExportSheetViewTest, EachFormatIsSavedAndOpensInItsPeer)
{
    open(ExportFormat::pdf);
    auto pdf = exportAndSave(ExportFormat::pdf, "notes.pdf");
    auto info = testing::runProgram(saved.path(), { "pdfinfo", pdf.string() });
    EXPECT_EQ(info.status, 0) << info.errors;
    auto text = testing::runProgram(saved.path(), { "pdftotext", pdf.string(), "-" }).output;
    EXPECT_NE(text.find("Body text."), std::string::npos) << text;

    closed = 0;
    open(ExportFormat::html);
    auto html = testing::readText(exportAndSave(ExportFormat::html, "notes.html"));
    EXPECT_NE(html.find("<h1"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);

    closed = 0;
    open(ExportFormat::pdf);
    auto docx = exportAndSave(ExportFormat::word, "notes.docx");
    auto pandoc = testing::runProgram(saved.path(), { "pandoc", "-f", "docx", "-t", "plain", docx.string() });
    EXPECT_EQ(pandoc.status, 0) << pandoc.errors;
    EXPECT_NE(pandoc.output.find("Body text."), std::string::npos) << pandoc.output;
    EXPECT_EQ(pandoc.output.find("secret front"), std::string::npos);
    auto office = testing::runProgram(saved.path(), { "soffice", "--headless",
        testing::officeProfileArgument(saved / "profile"), "--convert-to", "txt:Text", "--outdir",
        (saved / "office").string(), docx.string() });
    EXPECT_EQ(office.status, 0) << office.errors;
    EXPECT_NE(testing::readText(saved / "office" / "notes.txt").find("Body text."), std::string::npos);
    auto media = testing::runProgram(saved.path(), { "unzip", "-Z1", docx.string() }).output;
    EXPECT_NE(media.find("word/media/"), std::string::npos) << media;

    std::vector<fs::path> left;
    for (auto& entry : fs::directory_iterator(runtime.path()))
        if (entry.path().filename().string().starts_with("Export-"))
            left.push_back(entry.path());
    EXPECT_TRUE(left.empty());
}

}
}
