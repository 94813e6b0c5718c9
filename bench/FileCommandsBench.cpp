// The disk steps of the file commands and the Word conversion:
//   build/dev/bench/ostrel-bench-filecommands
// Goals: moving a 1 GB file (to the Trash and back, or to another folder) takes under 50 ms and
// leaves the same inode (a rename, never a copy); Keep Both with 998 names taken under 20 ms;
// converting a 50 MB picture-heavy .docx at least 10x faster than `pandoc --extract-media`, with
// a peak resident size of at most 4x the file (each conversion in a child process of its own).
#include <FileCommands/DiskSteps.h>
#include <FileCommands/FileNames.h>
#include <FileCommands/WordConversion.h>
#include <FileAccessKit/Trash.h>

#include "BenchCommand.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <zlib.h>

using namespace ostrel;
using ostrel::bench::runCommand;
namespace fs = std::filesystem;

namespace {

// The folder is made once, on the first call, when the lambda initialises the static; later calls
// return the same path. The process id in its name keeps runs side by side apart. The exit handler
// builds the path again because std::atexit takes a plain function, which can capture nothing, so
// both spellings of the name must stay the same.
fs::path benchFolder()
{
    static fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("ostrel-bench-filecommands-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] { std::error_code ignored; fs::remove_all(fs::temp_directory_path() / ("ostrel-bench-filecommands-" + std::to_string(::getpid())), ignored); });
        return path;
    }();
    return folder;
}

// Joins the two parts of a timeval: 2 s and 500,000 µs give 2.5.
double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// A rename keeps a file's inode number and a copy gets a new one, which is how the move benchmarks
// tell them apart. The struct starts zeroed, so a path that cannot be read gives 0.
ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

// A 1 GB file whose blocks are really allocated.
fs::path gigabyteFile()
{
    auto path = benchFolder() / "big" / "large.bin";
    // The library may call a benchmark function several times, and two benchmarks use this file,
    // so it is made only when absent. Both must therefore leave it at this path.
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_fallocate returns the error number itself, with 0 for success. Where it is
        // refused, ftruncate still sets the same length.
        if (::posix_fallocate(file, 0, 1'000'000'000) != 0)
            ::ftruncate(file, 1'000'000'000);
        ::close(file);
    }
    return path;
}

void BM_MoveGigabyteFile(benchmark::State& state)
{
    auto file = gigabyteFile();
    auto inode = inodeOf(file);
    auto other = benchFolder() / "elsewhere";
    fs::create_directories(other);
    // There and back, so that the next iteration finds the file where it began and the inode check
    // below looks at the original path.
    for (auto _ : state) {
        guardedMove(file, other / "large.bin");
        guardedMove(other / "large.bin", file);
    }
    if (inodeOf(file) != inode)
        state.SkipWithError("the file was copied");
    // Two moves an iteration, multiplied by the iterations and divided by the measured time: 10
    // iterations in 0.1 s show as 200 moves a second.
    state.counters["moves"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveGigabyteFile)->Unit(benchmark::kMillisecond);

void BM_TrashAndPutBackGigabyteFile(benchmark::State& state)
{
    ::setenv("XDG_DATA_HOME", (benchFolder() / "data").c_str(), 1);
    // The data folder set above lies in the same tree as the large file. This matters because a
    // rename cannot cross file systems. The variable stays set for the rest of the process.
    fs::create_directories(benchFolder() / "data");
    auto file = gigabyteFile();
    auto inode = inodeOf(file);
    for (auto _ : state) {
        // The value returned by the trash step is what names the file for putting it back, so the
        // two calls belong together.
        auto trashed = coordinatedTrash(file);
        restoreFromTrash(trashed, file, {});
    }
    if (inodeOf(file) != inode)
        state.SkipWithError("the file was copied");
}
BENCHMARK(BM_TrashAndPutBackGigabyteFile)->Unit(benchmark::kMillisecond);

void BM_KeepBothWith998Taken(benchmark::State& state)
{
    // notes.md and "notes 2.md" to "notes 998.md" make 1 + 997 = 998 names. The loop only asks for
    // a name and does not create that file, so each iteration meets the same folder.
    auto folder = benchFolder() / "taken";
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        std::ofstream(folder / "notes.md");
        for (int number = 2; number <= 998; ++number)
            std::ofstream(folder / ("notes " + std::to_string(number) + ".md"));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(keepBothURL(folder / "notes.md"));
}
BENCHMARK(BM_KeepBothWith998Taken)->Unit(benchmark::kMillisecond);

// A PNG of noise (stored, so it does not shrink in the package).
std::string noisePng(int side, std::mt19937& random)
{
    // Each PNG row is one filter byte (0, no filter) and three bytes a pixel. With side 400 that
    // is 400 × 1,201 = 480,400 bytes, so 100 pictures come to about 48 MB.
    std::string raw;
    for (int row = 0; row < side; ++row) {
        raw += '\0';
        for (int column = 0; column < side * 3; ++column)
            raw += static_cast<char>(random() & 0xff);
    }
    // A PNG chunk is length, type, data and checksum, with both numbers in big-endian order. The
    // length counts the data alone, while the checksum also covers the four letters of the type.
    // The empty IEND chunk thus has length 0 and takes 12 bytes.
    auto chunk = [](const char* type, const std::string& data) {
        std::string out;
        auto put32 = [&](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out += static_cast<char>((value >> shift) & 0xff);
        };
        put32(static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type) + data;
        out += body;
        put32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
        return out;
    };
    std::string header;
    for (std::uint32_t value : { std::uint32_t(side), std::uint32_t(side) })
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((value >> shift) & 0xff);
    // The length is given because the literal holds zero bytes, which would otherwise end it
    // early. Width, height and these five bytes make the 13 bytes of the header.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    // compressBound gives the largest size the result can have. compress2 reads size as the room
    // available and overwrites it with the length used, so the string is cut to it afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
        static_cast<uLong>(raw.size()), 0);
    compressed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

// About 50 MB of pictures in a .docx made by pandoc.
fs::path pictureHeavyDocument()
{
    auto folder = benchFolder() / "word";
    auto document = folder / "Pictures.docx";
    // Both conversion benchmarks share this document, so whichever runs first pays for making it,
    // outside its timed loop.
    if (fs::exists(document))
        return document;
    fs::create_directories(folder);
    // The fixed seed gives the same pictures in each run, which keeps results comparable.
    std::mt19937 random(7);
    std::ofstream markdown(folder / "pictures.md");
    markdown << "# Pictures\n\n";
    for (int index = 0; index < 100; ++index) {
        auto name = "picture" + std::to_string(index) + ".png";
        std::ofstream(folder / name, std::ios::binary) << noisePng(400, random);
        markdown << "Paragraph " << index << " with some words.\n\n![Picture " << index << "](" << name << ")\n\n";
    }
    // Closing flushes the buffered text; pandoc reads the file in another process and could
    // otherwise miss its end.
    markdown.close();
    // The markdown names its pictures without a folder, so pandoc has to start in theirs. The
    // current folder belongs to the whole process and is put back afterwards.
    auto current = fs::current_path();
    fs::current_path(folder);
    runCommand({ "pandoc", "pictures.md", "-o", document.string() });
    fs::current_path(current);
    return document;
}

void BM_ConvertPictureHeavyDocument(benchmark::State& state)
{
    auto document = pictureHeavyDocument();
    if (!fs::exists(document)) {
        state.SkipWithError("pandoc could not make the document");
        return;
    }
    long peak = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round converts into a new, empty folder (converted0, converted1 and so on). Making
        // and removing it stays outside the timing.
        auto into = benchFolder() / ("converted" + std::to_string(round++));
        fs::create_directories(into);
        state.ResumeTiming();
        pid_t child = ::fork();
        // The child must end inside this block. Returning or throwing from it would leave a second
        // process running the benchmark loop. _exit also skips the exit handlers and stream
        // buffers inherited from the parent, and the exit status is all that tells the parent of a
        // failure.
        if (child == 0) {
            try {
                WordConversion::convert(document, into);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        // wait4 reports the usage of this one child, so the peak and the processor times of each
        // round stay separate until they are combined below.
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the conversion failed");
        peak = std::max(peak, usage.ru_maxrss);
        userSeconds += seconds(usage.ru_utime);
        systemSeconds += seconds(usage.ru_stime);
        state.PauseTiming();
        fs::remove_all(into);
        state.ResumeTiming();
    }
    // The conversion runs in the child: its processor time, split so that page faults and
    // writing (system) show apart from parsing and copying (user).
    state.counters["child_user_ms"] = benchmark::Counter(userSeconds * 1000, benchmark::Counter::kAvgIterations);
    // The sum over all rounds is divided by the iterations: 0.6 s over 3 rounds shows as 200 ms.
    state.counters["child_system_ms"] = benchmark::Counter(systemSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(document)) / 1e6;
    // Linux gives ru_maxrss in units of 1,024 bytes, hence the division by 1,024.
    state.counters["peak_RSS_MB"] = static_cast<double>(peak) / 1024.0;
}
// Wall-clock time is used because the parent spends next to no processor time while it waits for
// the child.
BENCHMARK(BM_ConvertPictureHeavyDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PandocExtractMedia(benchmark::State& state)
{
    auto document = pictureHeavyDocument();
    long peak = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto into = benchFolder() / ("pandoc" + std::to_string(round++));
        fs::create_directories(into);
        state.ResumeTiming();
        rusage usage {};
        if (runCommand({ "pandoc", "--extract-media", (into / "media").string(), "-o", (into / "out.md").string(),
                           document.string() },
                &usage)
            != 0)
            state.SkipWithError("pandoc failed");
        peak = std::max(peak, usage.ru_maxrss);
        state.PauseTiming();
        fs::remove_all(into);
        state.ResumeTiming();
    }
    state.counters["peak_RSS_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_PandocExtractMedia)->Unit(benchmark::kMillisecond)->UseRealTime();

}
