/*
 * Turns a .docx file, given as bytes or as an open descriptor, into a DocxImport. Both read
 * overloads compare the first eight bytes with the compound file signature, then hand convert a
 * callback that opens the package. An OfficePackage::Failure thrown while opening or converting is
 * rethrown as DocxReader::Failure.
 */
#include <ImportKit/DocxReader.h>

#include "ConverterPrivate.h"

#include <PlatformKit/FileDescriptor.h>

#include <unistd.h>

#include <algorithm>
#include <array>

namespace ostrel {

namespace {

constexpr std::array<std::uint8_t, 8> compoundFileSignature = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };

}

// The base is initialised before the members, so what() is read before the package is moved from.
DocxReader::Failure::Failure(OfficePackage::Failure package)
    : ImportKitError(package.what())
    , m_code(Code::package)
    , m_package(std::move(package))
{
}

DocxReader::Failure::Failure()
    : ImportKitError("This is an older Word document or an encrypted file, which cannot be imported.")
    , m_code(Code::compoundFile)
{
}

DocxReader::Failure DocxReader::Failure::compoundFile()
{
    return Failure();
}

DocxImport DocxReader::read(Bytes bytes, std::string_view assetsFolder)
{
    // The size is tested first because std::equal reads eight bytes from the input whatever its
    // length.
    if (bytes.size() >= compoundFileSignature.size()
        && std::equal(compoundFileSignature.begin(), compoundFileSignature.end(), bytes.begin()))
        throw Failure::compoundFile();
    return convert([&] { return OfficePackage::open(std::move(bytes), ZipReader::Limits::standard, OfficePackage::defaultXMLLimits()); },
        assetsFolder);
}

DocxImport DocxReader::read(FileDescriptor file, std::int64_t size, std::string_view assetsFolder, PartCheck check)
{
    std::array<std::uint8_t, compoundFileSignature.size()> start {};
    // pread leaves the descriptor's offset where it was. A short or failed read does not throw
    // here; opening the package goes ahead.
    if (size >= std::int64_t(start.size()) && ::pread(file.get(), start.data(), start.size(), 0) == ssize_t(start.size())
        && start == compoundFileSignature)
        throw Failure::compoundFile();
    return convert(
        [&] { return OfficePackage::open(std::move(file), size, ZipReader::Limits::standard, OfficePackage::defaultXMLLimits(), check); },
        assetsFolder);
}

DocxImport DocxReader::convert(const std::function<OfficePackage()>& openPackage, std::string_view assetsFolder)
{
    // The callback runs inside the try, so failures to open are translated as well as failures to
    // convert.
    try {
        docx::Converter converter(openPackage(), std::string(assetsFolder));
        return converter.convert();
    } catch (const OfficePackage::Failure& failure) {
        throw Failure(failure);
    }
}

}
