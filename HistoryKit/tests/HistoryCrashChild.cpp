// Records, deletes and prunes versions in a loop until it is killed. Prints a line after each
// operation so the parent can pick a moment to kill it.
#include <HistoryKit/HistoryStore.h>

#include <unicode/calendar.h>

#include <cstdio>
#include <random>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    using namespace ostrel;
    HistoryStore store(argv[1]);
    std::mt19937_64 random(std::stoull(argv[2]));
    std::vector<Uuid> pointers;
    for (int index = 0; index < 4; ++index)
        pointers.push_back(Uuid::random());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    std::printf("ready\n");
    std::fflush(stdout);
    Date date(std::chrono::seconds(1760000000));
    for (std::uint64_t step = 0;; ++step) {
        auto& pointer = pointers[random() % pointers.size()];
        auto choice = random() % 20;
        if (choice == 0) {
            store.deleteVersions(pointer);
        } else if (choice == 1) {
            store.prune(HistoryKeep::forever, 200000, date, *calendar);
        } else {
            // Mostly new content, sometimes content seen before, of very different sizes.
            std::string content = "version " + std::to_string(random() % 64) + "\n";
            content.append(static_cast<size_t>(random() % 300000), static_cast<char>('a' + random() % 26));
            store.record(content, pointer, VersionSource::saved, "Doc.md", "/Doc.md", date);
        }
        date += std::chrono::minutes(97);
        std::printf("%llu\n", static_cast<unsigned long long>(step));
        std::fflush(stdout);
    }
}
