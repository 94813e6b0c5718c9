#include <ImportKit/PartBytes.h>

namespace ostrel {

PartBytes::PartBytes(Bytes owned)
    : m_owner(std::make_shared<const Bytes>(std::move(owned)))
    , m_piece(*m_owner)
{
}

PartBytes::PartBytes(SharedBytes archive, std::span<const std::uint8_t> piece)
    : m_owner(std::move(archive))
    , m_piece(piece)
{
}

}
