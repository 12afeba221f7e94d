#pragma once

#include <QString>

class RepositorySession;

// Opens the repository a command-line tool was given: a PostgreSQL URI
// (postgresql://user:password@host:port/database, a socket folder as ?host=/path, the user's
// own database when none is named) or else the path of a file repository. Throws AppError.
void OpenRepositoryArgument(RepositorySession &session, const QString &text);
