// Parses arbitrary bytes as an XML part under small limits and reads the whole tree.
#include <ImportKit/XML.h>

#include <cstddef>
#include <cstdint>

namespace {

// The sum serves to make every attribute value and local name be looked at. Recursion goes as deep
// as the parsed tree.
std::size_t visit(const ostrel::XML::Element& element)
{
    std::size_t count = element.attributes().size();
    for (const ostrel::XML::Attribute& attribute : element.attributes())
        count += attribute.value.size() + attribute.name.local().size();
    for (const ostrel::XML::Element* child : element.elements())
        count += visit(*child);
    return count;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    (void)XML::checkProlog({ data, size });
    // checkProlog runs outside this block, so an exception from it would end the run; inside,
    // XML::Failure is an accepted outcome.
    try {
        auto root = XML::parse({ data, size }, XML::Limits(10'000, 64));
        (void)root->text();
        (void)visit(*root);
        if (!(*root == *root))
            __builtin_trap();
    } catch (const XML::Failure&) {
    }
    return 0;
}
