#pragma once

#include <exception>
#include <string>

namespace ostrel {

enum class SqliteErrorCode {
    // SQLite itself failed; sqliteCode() says how (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
    sqlite,
    // The file is a database of another program (a different application_id, or tables
    // without our application_id).
    foreignFile,
    // The file was written by a newer version of this program (user_version above ours).
    newerVersion,
    // The file is older than this program and no migration was supplied.
    migrationMissing,
    // The caller used the layer wrongly: an unknown parameter name, a bad schema name.
    misuse,
};

class SqliteError : public std::exception {
public:
    SqliteError(SqliteErrorCode code, std::string message, int sqliteCode = 0);

    SqliteErrorCode code() const { return m_code; }
    // The extended SQLite result code, or 0 when the failure is not SQLite's own.
    int sqliteCode() const { return m_sqliteCode; }
    // The primary SQLite result code (SQLITE_CONSTRAINT for SQLITE_CONSTRAINT_UNIQUE, ...).
    int primarySqliteCode() const { return m_sqliteCode & 0xff; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    SqliteErrorCode m_code;
    std::string m_message;
    int m_sqliteCode;
};

}
