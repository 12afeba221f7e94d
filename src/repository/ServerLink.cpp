#include "ServerLink.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace ServerLink {

bool isIdle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    // The driver names the client library's connection type by its struct name.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return false;
    auto *conn = *static_cast<PGconn *const *>(handle.data());
    return conn && PQtransactionStatus(conn) == PQTRANS_IDLE;
}

} // namespace ServerLink
