// What an import holds grows with the document, not with the number of runs its paragraphs
// are cut into. The heap in use is counted by replacing the global allocation functions of
// this test program; the XML reader's large blocks come from mmap and are not counted.
#include "DocxFixture.h"

#include <ImportKit/DocxReader.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

std::atomic<std::int64_t> heapInUse { 0 };
std::atomic<std::int64_t> heapPeak { 0 };

void* counted(void* block)
{
    if (!block)
        throw std::bad_alloc();
    std::int64_t now = heapInUse += std::int64_t(malloc_usable_size(block));
    std::int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) { }
    return block;
}

void release(void* block) noexcept
{
    if (!block)
        return;
    heapInUse -= std::int64_t(malloc_usable_size(block));
    std::free(block);
}

std::size_t roundedUp(std::size_t size, std::size_t alignment)
{
    return (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
}

}

void* operator new(std::size_t size)
{
    return counted(std::malloc(std::max<std::size_t>(size, 1)));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    auto align = static_cast<std::size_t>(alignment);
    return counted(std::aligned_alloc(align, roundedUp(size, align)));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    void* block = std::malloc(std::max<std::size_t>(size, 1));
    return block ? counted(block) : nullptr;
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    auto align = static_cast<std::size_t>(alignment);
    void* block = std::aligned_alloc(align, roundedUp(size, align));
    return block ? counted(block) : nullptr;
}

void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }

namespace {

// The most heap in use at once while the document is imported and written, above what was in
// use before.
std::int64_t peakHeapOfImport(const Bytes& docx)
{
    std::int64_t before = heapInUse.load();
    heapPeak = before;
    std::string markdown = MarkdownWriter::markdown(DocxReader::read(docx, "").document);
    EXPECT_FALSE(markdown.empty());
    return heapPeak.load() - before;
}

Bytes manyRuns(int count, bool alternateBold)
{
    std::string body = "<w:p>";
    for (int index = 0; index < count; ++index) {
        body += "<w:r>";
        if (alternateBold && index % 2 == 0)
            body += "<w:rPr><w:b/></w:rPr>";
        body += "<w:t xml:space=\"preserve\">r" + std::to_string(index % 97) + " </w:t></w:r>";
    }
    DocxParts parts;
    parts.body = body + "</w:p>";
    return makeDocx(parts);
}

}

TEST(DocxMemory, RunsCostLittleBeyondTheirText)
{
    struct Case {
        const char* name;
        bool alternateBold;
        std::int64_t mostBytesPerRun;
    };
    // A run of this shape takes about 30 bytes of XML and 5 of text; formatting that differs
    // from run to run needs its wrapper in the document itself.
    const Case cases[] = {
        { "runs formatted alike", false, 120 },
        { "every other run bold", true, 500 },
    };
    constexpr int fewer = 20'000;
    constexpr int more = 80'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t small = peakHeapOfImport(manyRuns(fewer, c.alternateBold));
        std::int64_t large = peakHeapOfImport(manyRuns(more, c.alternateBold));
        EXPECT_LT((large - small) / (more - fewer), c.mostBytesPerRun);
    }
}
