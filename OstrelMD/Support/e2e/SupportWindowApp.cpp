// A small program that shows only the Contact Support window, for the journey that drives it as a
// person would until the shell's Help menu opens it:
//     ostrelmd-support-window SUPPORT.JSON
// The window reaches the services named in SUPPORT.JSON, keeps the pass in the user's keyring
// and the drafts in the user's settings, like the application. Ends when the window closes.
#include <Support/ContactSupportWindow.h>
#include <Support/SupportInfo.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/LibsecretStore.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/WorkerPool.h>

#include <adwaita.h>

#include <cstdio>
#include <memory>

using namespace ostrel;

namespace {

struct Program {
    std::filesystem::path configFile;
    std::unique_ptr<Settings> settings;
    LibsecretStore secrets;
    HttpClient session;
};

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SUPPORT.JSON\n", argv[0]);
        return 2;
    }
    Program program;
    program.configFile = argv[1];
    program.settings = std::make_unique<Settings>(Clock::system(), Settings::defaultFile());

    auto* application = adw_application_new("org.ostrelmd.OstrelMD.SupportWindow", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer data) {
        auto& program = *static_cast<Program*>(data);
        auto setup = ContactSupportSetup::standard(*program.settings, program.secrets, WorkerPool::shared(),
            program.session, [] {
                return supportInfoText({ [] { return std::string("Version 0.1.0"); }, [] { return std::string("Linux"); },
                    [] { return std::string("Up to date"); } });
            });
        setup.config = SupportConfig::fromFile(program.configFile);
        openContactSupportWindow(app, nullptr, std::move(setup));
    }),
        &program);
    int status = g_application_run(G_APPLICATION(application), 1, argv);
    program.settings->flush();
    g_object_unref(application);
    return status;
}
