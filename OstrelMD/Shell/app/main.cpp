#include <Shell/OstrelApplication.h>

int main(int argc, char** argv)
{
    ostrel::OstrelApplication application;
    return application.run(argc, argv);
}
