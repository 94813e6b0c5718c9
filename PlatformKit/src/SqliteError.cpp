/*
 * Carries a failure's code, message and SQLite result number, moving the message into place.
 */
#include <PlatformKit/SqliteError.h>

#include <utility>

namespace ostrel {

SqliteError::SqliteError(SqliteErrorCode code, std::string message, int sqliteCode)
    : m_code(code)
    , m_message(std::move(message))
    , m_sqliteCode(sqliteCode)
{
}

}
