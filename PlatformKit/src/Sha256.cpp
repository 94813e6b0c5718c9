/*
 * Computes SHA-256 digests of memory and of files read in chunks, and draws random bytes, all
 * through OpenSSL's libcrypto. The one-shot helpers and the file reader drive the same incremental
 * hasher: start, update as often as needed, finish. A failing digest call aborts the process,
 * while file errors and a failing random source are thrown to the caller.
 */
#include <PlatformKit/Sha256.h>

#include <PlatformKit/FileDescriptor.h>

#include <PlatformKit/FileError.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr std::size_t kFileChunkSize = 64 * 1024;

struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

[[noreturn]] void cryptoFailure(const char* what)
{
    // The digest and random source failing means libcrypto is unusable; continuing would
    // produce wrong hashes or predictable bytes.
    std::fprintf(stderr, "PlatformKit: %s failed\n", what);
    std::abort();
}

// Fetched once for the process and never freed: an implicit fetch on every start ran inside
// libcrypto's shared method store, and hashes begun together on several workers raced there.
const EVP_MD* sha256Method()
{
    // Initialisation of a local static runs once even if several threads arrive together; the
    // latecomers wait for it.
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!method)
        cryptoFailure("EVP_MD_fetch");
    return method;
}

}

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context { EVP_MD_CTX_new() };

    void start()
    {
        if (!context)
            throw std::bad_alloc();
        if (EVP_DigestInit_ex(context.get(), sha256Method(), nullptr) != 1)
            cryptoFailure("EVP_DigestInit_ex");
    }
};

Sha256::Sha256()
    : m_context(std::make_unique<Context>())
{
    m_context->start();
}

Sha256::~Sha256() = default;
// A moved-from hasher has no context left. It must be assigned a new one before further use,
// because finish() dereferences the pointer unchecked.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes)
{
    // An empty view may hold a null pointer, and adding no bytes leaves the digest as it is, so
    // the library is not called.
    if (bytes.empty())
        return;
    if (EVP_DigestUpdate(m_context->context.get(), bytes.data(), bytes.size()) != 1)
        cryptoFailure("EVP_DigestUpdate");
}

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    update(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context->context.get(), digest.data(), &length) != 1 || length != digest.size())
        cryptoFailure("EVP_DigestFinal_ex");
    // Starts over at once, so the same hasher can take a new message after finish().
    m_context->start();
    return digest;
}

std::string Sha256::finishHex()
{
    auto digest = finish();
    return hexString(digest);
}

std::string hexString(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        // The high half comes first: 0x2f gives 2, then 15, which is written "2f".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

Sha256Digest sha256Digest(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Sha256Digest sha256Digest(std::span<const std::uint8_t> bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string sha256Hex(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finishHex();
}

std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finishHex();
}

std::string sha256HexOfFile(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; such files are refused right after.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throw FileError::fromErrno(errno, FileOperation::read, path);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw FileError::fromErrno(errno, FileOperation::read, path);
    // A folder can be opened for reading, so it is caught here, ahead of the general test, to get
    // its own error code.
    if (S_ISDIR(status.st_mode))
        throw FileError(FileErrorCode::isFolder, path, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileErrorCode::notRegularFile, path);
    // The flag has served its purpose once the open returns, so it is cleared before reading. A
    // failure of either fcntl call is ignored.
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    Sha256 hasher;
    std::vector<char> buffer(kFileChunkSize);
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            // A signal arrived before any data was read, so nothing is lost by trying again.
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, FileOperation::read, path);
        }
        if (count == 0)
            break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    return hasher.finishHex();
}

std::vector<std::uint8_t> randomBytes(std::size_t count)
{
    return randomBytes(count, RAND_bytes);
}

std::vector<std::uint8_t> randomBytes(std::size_t count, RandomSource source)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t offset = 0;
    // The source takes an int length; large requests go in slices.
    while (offset < count) {
        // A slice is at most 1,048,576 bytes, which fits an int. A request for 2,500,000 goes as
        // two full slices and one of 402,848; a request for zero never calls the source.
        std::size_t slice = std::min<std::size_t>(count - offset, 1 << 20);
        if (source(bytes.data() + offset, static_cast<int>(slice)) != 1) {
            // The library may know no text for the code, hence the null check below. The error
            // queue is then emptied so that old entries do not turn up in a later report.
            const char* reason = ERR_reason_error_string(ERR_get_error());
            ERR_clear_error();
            throw RandomSourceError(std::string("Couldn’t get random bytes from the cryptography library: ")
                + (reason ? reason : "no reason given") + ".");
        }
        offset += slice;
    }
    return bytes;
}

}
