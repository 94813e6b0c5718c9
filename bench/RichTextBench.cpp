// The rich-text editor page loading a 1 MB document: in our web view, and the same page in
// headless Chromium as the peer. Needs a display: xvfb-run -a build/dev/bench/ostrel-bench-richtext
// "inPageMs" is the page's own time from the load call to laid-out content, on both engines.
#include <RenderKit/RenderResources.h>
#include <RenderKit/RichTextWebView.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include "BenchMainLoop.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace {

using namespace ostrel;
using nlohmann::json;

// A presented GTK window holding one editor view. The constructor returns only once the page's
// controller reports ready, so a benchmark that gets hold of an Editor can call into the page at
// once.
struct Editor {
    Editor()
    {
        // GTK has to be initialised before the first widget is created, so this comes ahead of the
        // window and the view.
        gtk_init();
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 1000);
        view = std::make_unique<RichTextWebView>();
        gtk_window_set_child(GTK_WINDOW(window), view->widget());
        gtk_window_present(GTK_WINDOW(window));
        bench::waitFor([&] { return view->controller().isReady(); }, [] { return "the editor page to be ready"; });
    }
    // Turns an asynchronous page call into a blocking one: the task is started detached, and the
    // wait lasts until its callback has filled `outcome`. The callback writes to this stack frame
    // by reference, so the frame must outlive the task. For Task<void> there is no value to hand
    // back.
    template<class T>
    T wait(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        bench::waitFor([&] { return outcome.has_value(); }, [] { return "the editor page to answer"; });
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome).value();
    }

    GtkWidget* window = nullptr;
    std::unique_ptr<RichTextWebView> view;
};

// Built on the first call and then shared, so start-up of the window and page falls outside the
// timed loops, and the Chromium benchmark, which never calls this, creates no window.
Editor& editor()
{
    static Editor shared;
    return shared;
}

// About 1 MB of what READMEs hold; `name` makes every block differ between documents.
std::string megabyteDocument(const std::string& name = "A")
{
    std::string text;
    // The size is tested before a section is added, so the text ends on a whole section and passes
    // 1,048,576 bytes by less than one section.
    for (int section = 0; text.size() < 1024 * 1024; ++section) {
        std::string number = std::to_string(section);
        text += "## Section " + number + " of " + name + "\n\n";
        text += "Some *emphasis*, **strong**, `code` and a [link](https://example.com/" + name + "/" + number + ").\n";
        text += "A second line with ~~struck~~ text.\n\n";
        text += "- [ ] task " + number + "\n- [x] done\n  1. nested\n  2. list\n\n";
        text += "> A quote about " + name + ".\n\n";
        text += "```cpp\nint value = " + number + "; // " + name + "\n```\n\n| a | b |\n|:--|--:|\n| " + name + " | " + number
            + " |\n\n";
    }
    return text;
}

// The body of a function whose parameter is `input`, run by both engines. Reading offsetHeight
// forces the layout to be done before the second clock reading; without it the load could return
// with layout still pending.
const char* inPageLoad = "const t0 = performance.now(); OstrelEditor.load(input); document.body.offsetHeight; "
                         "return performance.now() - t0";

void BM_RichTextLoadToLaidOut(benchmark::State& state)
{
    auto& page = editor();
    const std::string documents[] = { megabyteDocument("A"), megabyteDocument("B") };
    int identity = 0;
    double inPage = 0;
    for (auto _ : state) {
        // Takes A, B, A, B and so on, so two loads in a row within the loop never carry the same
        // text.
        auto& markdown = documents[identity++ % 2];
        json arguments = { { "input", RichTextController::loadInput(markdown) } };
        inPage += page.wait(page.view->runInPage(inPageLoad, std::move(arguments))).get<double>();
    }
    state.counters["inPageMs"] = inPage / static_cast<double>(state.iterations());
    // Both texts have the same size, since their names are one letter each, so the first stands
    // for either.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documents[0].size()));
}
BENCHMARK(BM_RichTextLoadToLaidOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RichTextControllerLoadAndReadBack(benchmark::State& state)
{
    auto& page = editor();
    const std::string documents[] = { megabyteDocument("A"), megabyteDocument("B") };
    int identity = 0;
    for (auto _ : state) {
        // The load is awaited before the text is asked for, so the iteration time is the sum of
        // both round trips.
        page.wait(page.view->controller().load(documents[identity++ % 2]));
        page.wait(page.view->controller().markdown());
    }
}
BENCHMARK(BM_RichTextControllerLoadAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns an empty string if the file cannot be opened.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The editor page as a file Chromium can open: the same scripts and styles, with the policy
// widened to files and a script that loads the document and reports the page's own time.
std::filesystem::path writeChromiumPage(const testing::TemporaryFolder& folder, const std::string& markdown)
{
    auto web = RenderResources::webRoot().value();
    for (const char* name : { "editor.js", "reader.css", "editor.css" })
        std::filesystem::copy_file(web / name, folder.path() / name);
    std::string html = readFile(web / "editor.html");
    html = std::regex_replace(html, std::regex("ostrelmd-asset:"), "file:");
    // Order matters: editor.js comes first, document.js then sets the input, and bench.js uses
    // both as soon as it runs. The tag must match this text exactly, otherwise nothing is inserted
    // and no time reaches the title.
    html = std::regex_replace(html, std::regex("<script src=\"editor.js\"></script>"),
        "<script src=\"editor.js\"></script>\n<script src=\"document.js\"></script>\n<script src=\"bench.js\"></script>");
    folder.write("editor.html", html);
    folder.write("document.js", "window.benchInput = " + RichTextController::loadInput(markdown).dump() + ";\n");
    // The time leaves the page through its title, such as "inpage:412.5", which the dumped DOM
    // then contains.
    folder.write("bench.js", std::string("document.title = 'inpage:' + (function (input) {") + inPageLoad + "})(window.benchInput);\n");
    return folder.path() / "editor.html";
}

void BM_ChromiumEditorPageLoad(benchmark::State& state)
{
    gchar* found = g_find_program_in_path("chromium");
    if (!found) {
        state.SkipWithError("chromium is not installed");
        return;
    }
    std::string program = found;
    g_free(found);
    testing::TemporaryFolder folder;
    auto page = writeChromiumPage(folder, megabyteDocument());
    // The profile lives in the temporary folder, apart from the user's own, and is kept from one
    // iteration to the next.
    std::string profile = "--user-data-dir=" + (folder.path() / "profile").string();
    std::string url = "file://" + page.string();
    double inPage = 0;
    for (auto _ : state) {
        const char* argv[] = { program.c_str(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-extensions", "--allow-file-access-from-files", profile.c_str(), "--dump-dom", url.c_str(), nullptr };
        gchar* out = nullptr;
        gint status = 0;
        // Success here means that the process ran, not that the page worked; that shows in the
        // title searched for below.
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                nullptr, &status, nullptr)) {
            state.SkipWithError("chromium did not run");
            return;
        }
        std::string dom = out ? out : "";
        g_free(out);
        std::smatch match;
        if (!std::regex_search(dom, match, std::regex("<title>inpage:([0-9.]+)</title>"))) {
            state.SkipWithError("the page did not report its time");
            return;
        }
        inPage += std::stod(match[1].str());
    }
    state.counters["inPageMs"] = inPage / static_cast<double>(state.iterations());
}
// Real time is used because the work happens in another process. It includes browser start-up,
// which "inPageMs" leaves out.
BENCHMARK(BM_ChromiumEditorPageLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}
