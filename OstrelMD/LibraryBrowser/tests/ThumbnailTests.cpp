#include <LibraryBrowser/ThumbnailCache.h>
#include <LibraryBrowser/ThumbnailDrawer.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ostrel {
namespace {

LibraryDocument::Target target(int number)
{
    std::array<std::uint8_t, 16> bytes {};
    // The last byte alone varies, so numbers from 0 to 255 give distinct targets.
    bytes[15] = static_cast<std::uint8_t>(number);
    return LibraryDocument::Target::pointer(Uuid(bytes));
}

ThumbnailCache::Entry entryOf(std::size_t bytes)
{
    auto image = std::make_shared<ThumbnailImage>();
    // The size of this buffer is what the cache counts against its budget; the image's width and
    // height stay at their defaults.
    image->pixels = PixelBuffer(bytes);
    return { std::nullopt, image };
}

TEST(ThumbnailCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed)
{
    ThumbnailCache cache(1000);
    cache.store(target(1), entryOf(400));
    cache.store(target(2), entryOf(400));
    // Finding an entry counts as using it, so target 2 becomes the least recently used. Storing
    // the third would make 1200 bytes, over the 1000 allowed, and dropping target 2 brings that
    // down to 800.
    ASSERT_TRUE(cache.find(target(1)));
    cache.store(target(3), entryOf(400));
    EXPECT_EQ(cache.bytes(), 800u);
    EXPECT_TRUE(cache.find(target(1)));
    EXPECT_FALSE(cache.find(target(2)));
    EXPECT_TRUE(cache.find(target(3)));

    // Replacing an entry counts only the new picture.
    cache.store(target(3), entryOf(100));
    EXPECT_EQ(cache.bytes(), 500u);
    EXPECT_EQ(cache.count(), 2u);

    // A picture larger than the budget is not kept, and pushes nothing out.
    cache.store(target(4), entryOf(1001));
    EXPECT_FALSE(cache.find(target(4)));
    EXPECT_EQ(cache.count(), 2u);
}

TEST(ThumbnailCache, TenThousandCardPicturesStayWithinTheDefaultBudget)
{
    ThumbnailCache cache;
    const std::size_t picture = 360 * 461 * 4;
    for (int index = 0; index < 10'000; ++index) {
        std::array<std::uint8_t, 16> bytes {};
        // Two bytes of the id hold the index, enough to keep all 10,000 targets apart.
        bytes[14] = static_cast<std::uint8_t>(index >> 8);
        bytes[15] = static_cast<std::uint8_t>(index);
        // The image is shared, so the test itself holds one bitmap however many are stored.
        static const auto shared = entryOf(picture);
        cache.store(LibraryDocument::Target::pointer(Uuid(bytes)), shared);
        ASSERT_LE(cache.bytes(), ThumbnailCache::defaultBudget);
    }
    // The division rounds down: a full cache holds as many whole pictures as fit.
    EXPECT_EQ(cache.count(), ThumbnailCache::defaultBudget / picture);
}

// Whether the page holding `address` is mapped in this process.
bool mapped(const void* address)
{
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // mincore() needs an address at the start of a page, so the low bits are cleared: with
    // 4096-byte pages 0x12345 becomes 0x12000.
    auto* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1));
    unsigned char resident = 0;
    // ENOMEM is how mincore() reports an unmapped page; any other failure counts as mapped.
    // Whether the page is resident does not matter here.
    return ::mincore(page, pageSize, &resident) == 0 || errno != ENOMEM;
}

TEST(PixelBuffer, ZeroedBytesThatGoBackToTheSystemWhenDropped)
{
    const std::size_t size = 360 * 461 * 4;
    auto buffer = std::make_unique<PixelBuffer>(size);
    ASSERT_EQ(buffer->size(), size);
    EXPECT_TRUE(std::all_of(buffer->data(), buffer->data() + size, [](std::uint8_t byte) { return byte == 0; }));
    // Marks the last byte so that it can be recognised after the move.
    buffer->data()[size - 1] = 7;

    // A move hands the same bytes over and leaves nothing behind.
    PixelBuffer moved(std::move(*buffer));
    EXPECT_EQ(buffer->data(), nullptr);
    EXPECT_EQ(buffer->size(), 0u);
    EXPECT_EQ(moved.data()[size - 1], 7);
    // Destroying the emptied buffer must not release the bytes, which `moved` now owns.
    buffer.reset();

    // The address is kept to ask about its page and is not read through after the buffer is
    // replaced. Checking that the page is mapped first shows that the assignment is what releases
    // it.
    const std::uint8_t* bytes = moved.data();
    ASSERT_TRUE(mapped(bytes));
    moved = PixelBuffer();
    EXPECT_FALSE(mapped(bytes));
    EXPECT_EQ(PixelBuffer(0).data(), nullptr);
}

TEST(ThumbnailDrawer, DrawsThenReportsUnchangedUntilTheFileChanges)
{
    testing::TemporaryFolder folder;
    auto file = folder.write("note.md", "# Title\n\nSome text.\n");

    // Without an earlier modification time there is nothing to compare with, so the file is drawn.
    auto first = ThumbnailDrawer::draw(file, std::nullopt);
    auto* drawn = std::get_if<ThumbnailDrawer::Drawn>(&first);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(drawn->image);
    EXPECT_EQ(drawn->image->width, 360);
    EXPECT_EQ(drawn->image->height, 461);
    EXPECT_EQ(drawn->image->byteSize(), static_cast<std::size_t>(drawn->image->stride) * 461);
    // The page is drawn into the picture's own bytes.
    const std::uint8_t* pixels = drawn->image->pixels.data();
    EXPECT_TRUE(std::any_of(pixels, pixels + drawn->image->byteSize(), [](std::uint8_t byte) { return byte != 0; }));
    ASSERT_TRUE(drawn->modified);

    EXPECT_TRUE(std::holds_alternative<ThumbnailDrawer::Unchanged>(ThumbnailDrawer::draw(file, drawn->modified)));

    // Leaves the access time alone and sets the modification time back to January 1970. An older
    // time must count as a change too, not just a newer one.
    timespec times[2] = { { 0, UTIME_OMIT }, { 1'000'000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(std::holds_alternative<ThumbnailDrawer::Drawn>(ThumbnailDrawer::draw(file, drawn->modified)));
}

TEST(ThumbnailDrawer, FitsAPictureToTheSizeACardShows)
{
    testing::TemporaryFolder folder;
    auto drawnOutcome = ThumbnailDrawer::draw(folder.write("note.md", "# Title\n\nSome text.\n"), std::nullopt);
    auto* drawn = std::get_if<ThumbnailDrawer::Drawn>(&drawnOutcome);
    ASSERT_TRUE(drawn);
    const auto& page = drawn->image;

    struct Case {
        int width, height;
        int fittedWidth, fittedHeight;
    };
    // Width or height limits, whichever is tighter, and the page keeps its shape.
    for (auto [width, height, fittedWidth, fittedHeight] : { Case { 180, 1000, 180, 231 }, Case { 1000, 180, 141, 180 }, Case { 140, 180, 140, 179 } }) {
        // At 180 wide the scale is one half, and a height of 230.5 becomes 231. For 140 by 180 the
        // width is the tighter limit, as 140/360 is less than 180/461, and the height comes to
        // 179.
        auto fitted = ThumbnailDrawer::fitted(page, width, height);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->width, fittedWidth) << width << "x" << height;
        EXPECT_EQ(fitted->height, fittedHeight) << width << "x" << height;
        EXPECT_EQ(fitted->byteSize(), static_cast<std::size_t>(fitted->stride) * fittedHeight);
        // The filtered page keeps its opaque white paper and some darker text.
        const std::uint8_t* pixels = fitted->pixels.data();
        EXPECT_TRUE(std::all_of(pixels, pixels + 4, [](std::uint8_t byte) { return byte == 255; }));
        EXPECT_TRUE(std::any_of(pixels, pixels + fitted->byteSize(), [](std::uint8_t byte) { return byte < 128; }));
    }
    // A card at least as large as the page shows the page itself; no size gives nothing to fit.
    EXPECT_EQ(ThumbnailDrawer::fitted(page, 360, 461), page);
    // Shared pointers compare by address, so the very same image must come back, not a copy.
    EXPECT_EQ(ThumbnailDrawer::fitted(page, 2000, 2000), page);
    EXPECT_EQ(ThumbnailDrawer::fitted(page, 0, 100), page);
    EXPECT_EQ(ThumbnailDrawer::fitted(nullptr, 100, 100), nullptr);
}

TEST(ThumbnailDrawer, UnreadableFilesFail)
{
    testing::TemporaryFolder folder;
    EXPECT_TRUE(std::holds_alternative<ThumbnailDrawer::Failed>(ThumbnailDrawer::draw(folder / "absent.md", std::nullopt)));
    // A folder is not a regular file.
    EXPECT_TRUE(std::holds_alternative<ThumbnailDrawer::Failed>(ThumbnailDrawer::draw(folder.path(), std::nullopt)));
}

}
}

#include <LibraryBrowser/ThumbnailLoader.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {
namespace {

// Turns the loader's asynchronous answer into a plain return value by running the main loop until
// the callback has filled `outcome`. A failure, a success without a picture and a wait that runs
// out all come back as null.
std::shared_ptr<const ThumbnailImage> load(ThumbnailLoader& loader, const LibraryDocument::Target& target, std::optional<std::filesystem::path> file)
{
    std::optional<Outcome<std::shared_ptr<const ThumbnailImage>>> outcome;
    startDetached(loader.image(target, std::move(file)), [&](Outcome<std::shared_ptr<const ThumbnailImage>> result) { outcome.emplace(std::move(result)); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 1000000, std::chrono::seconds(20)));
    return outcome && outcome->hasValue() ? outcome->value() : nullptr;
}

TEST(ThumbnailLoader, ReusesTheCachedPictureAndRedrawsWhatWasDropped)
{
    WorkerPool pool { 1 };
    // Room for one picture only.
    ThumbnailLoader loader(pool, 700'000);
    testing::TemporaryFolder folder;
    auto first = folder.write("one.md", "# One\n");
    auto second = folder.write("two.md", "# Two\n");

    // A page of 360 by 461 at four bytes a pixel takes 663,840 bytes, so a second one would go
    // over the 700,000 allowed.
    auto image = load(loader, target(1), first);
    ASSERT_TRUE(image);
    // The same pointer means that the cached picture was handed out again, not drawn afresh.
    EXPECT_EQ(load(loader, target(1), first), image);

    // A second document pushes the first out; showing the first again draws it anew.
    ASSERT_TRUE(load(loader, target(2), second));
    EXPECT_LE(loader.cache().bytes(), 700'000u);
    auto redrawn = load(loader, target(1), first);
    ASSERT_TRUE(redrawn);
    // `image` is still held here, so a newly drawn picture cannot reuse its address and the two
    // pointers must differ.
    EXPECT_NE(redrawn, image);

    // No file: no picture, and an unreadable file leaves no entry.
    EXPECT_FALSE(load(loader, target(3), std::nullopt));
    EXPECT_FALSE(load(loader, target(3), folder / "absent.md"));
    EXPECT_FALSE(loader.cache().find(target(3)));
}

TEST(ThumbnailLoader, FitsThePictureForTheCardAndCachesTheWholePage)
{
    WorkerPool pool { 1 };
    ThumbnailLoader loader(pool);
    testing::TemporaryFolder folder;
    auto file = folder.write("one.md", "# One\n");

    std::optional<Outcome<std::shared_ptr<const ThumbnailImage>>> outcome;
    startDetached(loader.fittedImage(target(1), file, 140, 180), [&](Outcome<std::shared_ptr<const ThumbnailImage>> result) { outcome.emplace(std::move(result)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 1000000, std::chrono::seconds(20)));
    ASSERT_TRUE(outcome->hasValue() && outcome->value());
    EXPECT_EQ(outcome->value()->width, 140);
    EXPECT_EQ(outcome->value()->height, 179);

    // The entry holds the page at its full size whatever the card asked for, so its size does not
    // depend on which card came first.
    auto cached = loader.cache().find(target(1));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->image->width, ThumbnailDrawer::width);
    EXPECT_EQ(cached->image->height, ThumbnailDrawer::height);
}

}
}
