#pragma once

#include <QSqlDatabase>

// What the SQL driver does not tell about a server connection, asked of the client library.
namespace ServerLink {
// True when the connection is a server connection between transactions: a statement that fails
// there because the server dropped the connection can be run again on a new one.
bool isIdle(const QSqlDatabase &db);
} // namespace ServerLink
