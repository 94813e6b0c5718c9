/*
 * Builds an error value that carries a code, a message and a status.
 */
#include <PlatformKit/SecretStore.h>

namespace ostrel {

SecretStoreError::SecretStoreError(SecretStoreErrorCode code, std::string message, int status)
    : m_code(code)
    , m_message(std::move(message))
    , m_status(status)
{
}

}
