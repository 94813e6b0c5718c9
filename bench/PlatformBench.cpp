#include <PlatformKit/FileError.h>

#include <benchmark/benchmark.h>

#include <cerrno>

// An example to copy: how costly building a file error with its message is.
static void BM_FileErrorFromErrno(benchmark::State& state)
{
    for (auto _ : state) {
        auto error = ostrel::FileError::fromErrno(ENOENT, ostrel::FileOperation::read, "/tmp/a/notes.md");
        benchmark::DoNotOptimize(error.what());
    }
}
BENCHMARK(BM_FileErrorFromErrno);
