// ostrelmd-reader FILE [--screenshot OUT.png]: a window with the reader on one markdown file,
// for looking at the page while working on it. With --screenshot it saves the rendered view
// once the diagrams have settled and quits. The page follows the desktop's colour scheme.
#include <RenderKit/ReaderWebView.h>
#include <RenderKit/SystemSchemeReaderView.h>

#include <PlatformKit/MainLoop.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The limit is 67,108,864 bytes. A file of exactly that size still opens, and one byte more is
// refused.
constexpr std::uintmax_t fileLimit = 64ull * 1024 * 1024;

}

int main(int argc, char** argv)
{
    using namespace ostrel;
    // Two forms pass: one argument, or three with the switch in the middle. The argc == 4 test
    // comes first, so argv[2] is read only when it exists, and a switch without its output name
    // ends in the usage text.
    if (argc != 2 && !(argc == 4 && std::string_view(argv[2]) == "--screenshot")) {
        std::fprintf(stderr, "usage: ostrelmd-reader FILE [--screenshot OUT.png]\n");
        return 2;
    }
    std::error_code error;
    // Resolves symbolic links and fails if the path does not exist, so the folder handed out for
    // images below is the one that really holds the file, not the one holding a link to it.
    auto file = std::filesystem::canonical(argv[1], error);
    if (error || !std::filesystem::is_regular_file(file) || std::filesystem::file_size(file) > fileLimit) {
        std::fprintf(stderr, "ostrelmd-reader: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();

    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), file.filename().c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 1000);

    ReaderWebView reader;
    gtk_window_set_child(GTK_WINDOW(window), reader.widget());
    // The requested path is ignored: each query gets the folder of the markdown file, captured by
    // value.
    reader.controller().assets().localImageAccess = [folder = file.parent_path()](const std::filesystem::path&) {
        return std::optional(folder);
    };
    bool done = false;
    // The swapped form passes &done as the first argument, which lets a captureless lambda serve
    // as the C handler. Returning FALSE lets GTK go on with the close.
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(+[](bool* flag) { *flag = true; return FALSE; }), &done);

    std::optional<std::string> screenshot;
    if (argc == 4)
        screenshot = argv[3];
    int exitCode = 0;
    ReaderView::Inputs inputs;
    inputs.onEvent = [&](const ReaderEvent& event) {
        auto* settled = std::get_if<ReaderEvent::DiagramsSettled>(&event.value);
        // Without --screenshot the events are ignored. A settled event with another sequence
        // number than the controller's current one belongs to a different state of the page and
        // must not trigger the picture.
        if (!screenshot || !settled || settled->sequence != reader.controller().sequence())
            return;
        // The completion handler is a plain C function pointer and cannot capture, so the output
        // path, the done flag and the exit code travel as pointers in a heap tuple, which the
        // handler deletes.
        webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(reader.widget()), WEBKIT_SNAPSHOT_REGION_VISIBLE,
            WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* state = static_cast<std::tuple<std::string*, bool*, int*>*>(data);
                GError* failure = nullptr;
                GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &failure);
                // A missing snapshot and a PNG that cannot be written both give exit code 1. The
                // done flag is set either way, so a failure ends the loop too.
                if (!texture || !gdk_texture_save_to_png(texture, std::get<0>(*state)->c_str())) {
                    std::fprintf(stderr, "ostrelmd-reader: no screenshot\n");
                    *std::get<2>(*state) = 1;
                }
                if (texture)
                    g_object_unref(texture);
                if (failure)
                    g_error_free(failure);
                *std::get<1>(*state) = true;
                delete state;
            },
            new std::tuple<std::string*, bool*, int*>(&*screenshot, &done, &exitCode));
    };

    inputs.document = { text.str(), file.string(), file };
    SystemSchemeReaderView view(reader.controller());
    view.appear(std::move(inputs));
    gtk_window_present(GTK_WINDOW(window));
    // Each pass blocks until the main context has something to dispatch. The flag is set by
    // handlers running inside this loop, so it is seen right after the pass that set it.
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    gtk_window_destroy(GTK_WINDOW(window));
    return exitCode;
}
