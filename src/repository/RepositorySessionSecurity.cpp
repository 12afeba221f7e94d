/*
 * Maintains applications, roles, users and the links between them in ZAT_App, ZAT_Role,
 * ZAT_UserApp, ZAT_UserApp_Role and ZAT_Role_Report on the session's connection. Application and
 * role names, and user names within one application, are kept unique in code: nameTaken reads
 * every candidate row and compares trimmed, case-folded keys. Each delete or link replacement runs
 * in one Sql::Transaction, so dependent rows such as checkouts and role links go in the same step
 * as their owner. Deleting the logged-in user, or that user's application, clears m_currentUserId.
 * SaveUser runs UserProblem itself, so callers may use UserProblem alone to check input before
 * saving.
 */
#include "RepositorySession.h"

#include "AppError.h"
#include "Schema.h"
#include "Scramble.h"
#include "Sql.h"

#include <QSet>
#include <QSqlError>

namespace {

// Comparison key for names: surrounding blanks are dropped and case is folded, so " Sales " and
// "sales" give the same key.
QString nameKey(const QString &name) { return name.trimmed().toCaseFolded(); }

// Whether a row of `sql` (columns: id, name) other than exceptId carries the name.
bool nameTaken(const QSqlDatabase &db, const QString &sql, const QString &name, int exceptId = 0)
{
    const QString wanted = nameKey(name);
    QSqlQuery q = Sql::exec(db, sql);
    // The first matching row whose id is not exceptId ends the scan. With the default 0, every row
    // with a nonzero id takes part, which is how a new name is checked.
    while (q.next())
        if (q.value(0).toInt() != exceptId && nameKey(q.value(1).toString()) == wanted)
            return true;
    return false;
}

bool exists(const QSqlDatabase &db, const QString &table, const QString &idColumn, int id)
{
    // A zero or negative id counts as missing without a query. Table and column are written into
    // the statement text; every caller here passes literal names.
    return id > 0 && Sql::scalar(db, QStringLiteral("Select Count(*) From %1 Where %2 = %3").arg(table, idColumn).arg(id))
                             .toInt() > 0;
}

// Renames the row `id` of a table whose names are unique; false for a blank or taken name or a
// row that is gone.
bool renameUnique(const QSqlDatabase &db, const char *table, const char *idColumn, const char *nameColumn, int id,
                  const QString &name)
{
    // The row's own id is passed as exceptId, so renaming a row to its current name, or to a case
    // variant of it, succeeds.
    if (name.trimmed().isEmpty() || !exists(db, table, idColumn, id)
        || nameTaken(db, QStringLiteral("Select %1, %2 From %3").arg(QLatin1String(idColumn), QLatin1String(nameColumn),
                                                                     QLatin1String(table)),
                     name, id))
        return false;
    // The name is stored exactly as given, untrimmed; nameKey is used only for the comparison.
    Sql::update(db, table, {{nameColumn, name}}, idColumn, id);
    return true;
}

} // namespace

QSqlQuery RepositorySession::GetApplicationRows()
{
    // Rows hold the name first and the id second, ordered by name and then by id so that equal
    // names keep a fixed order.
    return Sql::exec(Connection(), QStringLiteral("Select AppName, IdApp From ZAT_App Order By AppName, IdApp"));
}

int RepositorySession::AddApplication(const QString &name)
{
    QSqlDatabase db = Connection();
    // Returns 0 for a blank or already taken name, otherwise the id the database assigned to the
    // new row.
    if (name.trimmed().isEmpty() || nameTaken(db, QStringLiteral("Select IdApp, AppName From ZAT_App"), name))
        return 0;
    return Sql::insert(db, "ZAT_App", "IdApp", {{"AppName", name}});
}

bool RepositorySession::RenameApplication(int idApp, const QString &name)
{
    return renameUnique(Connection(), "ZAT_App", "IdApp", "AppName", idApp, name);
}

// Returns 0 when no application has this name, because the invalid QVariant of an empty result
// reads as 0; among duplicates the lowest id wins.
int RepositorySession::ConsoleApplicationId()
{
    // The application CurrentUserId keeps the administrators in.
    return Sql::scalar(Connection(), QStringLiteral("Select IdApp From ZAT_App Where AppName = ? Order By IdApp"),
                       {QString::fromLatin1(Schema::ConsoleAppName)}).toInt();
}

bool RepositorySession::DeleteApplication(int idApp)
{
    QSqlDatabase db = Connection();
    if (!exists(db, "ZAT_App", "IdApp", idApp))
        return false;
    // Subquery text for the application's user ids. The first two statements use it, so they must
    // run before the ZAT_UserApp rows are deleted.
    const QString users = QStringLiteral("(Select u.IdUserApp From ZAT_UserApp u Where u.IdApp = %1)").arg(idApp);
    // Decided before the deletes, because afterwards the user row is gone and can no longer be
    // matched.
    const bool loggedInGoes = m_currentUserId > 0 &&
        Sql::scalar(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdApp = %1 And IdUserApp = %2")
                            .arg(idApp).arg(m_currentUserId)).toInt() > 0;
    // Order matters: checkouts are cleared and role links removed before the users, and users
    // before the application, so no row is left pointing at a deleted one. If any step throws, tx
    // rolls everything back on destruction.
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null Where IdUserAppCheckOut In ") + users);
    Sql::exec(db, QStringLiteral("Delete From ZAT_UserApp_Role Where IdUserApp In ") + users);
    Sql::exec(db, QStringLiteral("Delete From ZAT_UserApp Where IdApp = %1").arg(idApp));
    Sql::exec(db, QStringLiteral("Delete From ZAT_App Where IdApp = %1").arg(idApp));
    tx.commit();
    if (loggedInGoes)
        m_currentUserId = 0; // made again on next use
    return true;
}

QSqlQuery RepositorySession::GetApplicationUserRows(int idApp)
{
    const QString user = Sql::userColumn();
    return Sql::exec(Connection(), QStringLiteral("Select %1, UserFName, UserLName, IdUserApp From ZAT_UserApp "
                                                  "Where IdApp = %2 Order By %1, IdUserApp")
                                       .arg(user).arg(idApp));
}

QSqlQuery RepositorySession::GetRoleRows(int idUserApp)
{
    // idUserApp 0 lists every role; any other value lists only the roles linked to that user.
    if (idUserApp == 0)
        return Sql::exec(Connection(), QStringLiteral("Select Role, IdRole From ZAT_Role Order By Role, IdRole"));
    return Sql::exec(Connection(), QStringLiteral("Select r.Role, r.IdRole From ZAT_UserApp_Role ur "
                                                  "Join ZAT_Role r On r.IdRole = ur.IdRole "
                                                  "Where ur.IdUserApp = %1 Order By r.Role, r.IdRole")
                                       .arg(idUserApp));
}

int RepositorySession::AddRole(const QString &name)
{
    QSqlDatabase db = Connection();
    // Same rules as AddApplication: 0 for a blank or case-insensitively taken name, otherwise the
    // new id.
    if (name.trimmed().isEmpty() || nameTaken(db, QStringLiteral("Select IdRole, Role From ZAT_Role"), name))
        return 0;
    return Sql::insert(db, "ZAT_Role", "IdRole", {{"Role", name}});
}

bool RepositorySession::RenameRole(int idRole, const QString &name)
{
    return renameUnique(Connection(), "ZAT_Role", "IdRole", "Role", idRole, name);
}

bool RepositorySession::DeleteRole(int idRole)
{
    QSqlDatabase db = Connection();
    if (!exists(db, "ZAT_Role", "IdRole", idRole))
        return false;
    // Report grants and user links are removed before the role itself, all in one transaction.
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Delete From ZAT_Role_Report Where IdRole = %1").arg(idRole));
    Sql::exec(db, QStringLiteral("Delete From ZAT_UserApp_Role Where IdRole = %1").arg(idRole));
    Sql::exec(db, QStringLiteral("Delete From ZAT_Role Where IdRole = %1").arg(idRole));
    tx.commit();
    return true;
}

// Replaces the user's roles with roleIds by deleting every link and inserting new ones. Ids
// without a ZAT_Role row are dropped by the Select, and a repeated id still yields one link. An
// empty list leaves the user with no roles; the check is needed because idList throws on an empty
// list.
bool RepositorySession::SaveUserRoles(int idUserApp, const QList<int> &roleIds)
{
    QSqlDatabase db = Connection();
    if (!exists(db, "ZAT_UserApp", "IdUserApp", idUserApp))
        return false;
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Delete From ZAT_UserApp_Role Where IdUserApp = %1").arg(idUserApp));
    if (!roleIds.isEmpty())
        Sql::exec(db, QStringLiteral("Insert Into ZAT_UserApp_Role (IdUserApp, IdRole) "
                                     "Select %1, IdRole From ZAT_Role Where IdRole %2 Order By IdRole")
                          .arg(idUserApp).arg(Sql::idList(roleIds)));
    tx.commit();
    return true;
}

QSqlQuery RepositorySession::GetUserRow(int idUserApp)
{
    // Columns in order: external id, first name, last name, user name, stored password. The query
    // returns no row for an unknown id.
    return Sql::exec(Connection(), QStringLiteral("Select IdUser, UserFName, UserLName, %1, Password From ZAT_UserApp "
                                                  "Where IdUserApp = %2")
                                       .arg(Sql::userColumn()).arg(idUserApp));
}

// Returns an empty string when the input may be saved; otherwise the message for the first problem
// found: a blank name, a case-insensitive duplicate within idApp, or a password PasswordIsStorable
// refuses. idUserApp 0 means a new user.
QString RepositorySession::UserProblem(int idUserApp, const QString &user, const QString &password, int idApp)
{
    QSqlDatabase db = Connection();
    if (user.trimmed().isEmpty())
        return QStringLiteral("The user name cannot be empty.");
    // A user that keeps its name may be saved even where older data already holds a twin.
    const QString before = idUserApp == 0 ? QString()
        : Sql::scalar(db, QStringLiteral("Select %1 From ZAT_UserApp Where IdUserApp = %2").arg(Sql::userColumn()).arg(idUserApp)).toString();
    // Example: a user stored as "Ann" and saved as "ANN " keeps its key, so the duplicate check is
    // skipped.
    const bool renamed = idUserApp == 0 || nameKey(before) != nameKey(user);
    // idUserApp is excluded so that a renamed user is not compared with its own row.
    if (renamed && nameTaken(db, QStringLiteral("Select IdUserApp, %1 From ZAT_UserApp Where IdApp = %2").arg(Sql::userColumn()).arg(idApp),
                             user, idUserApp))
        return QStringLiteral("The client application already has a user named '%1'.").arg(user.trimmed());
    if (!PasswordIsStorable(password))
        return QStringLiteral("The password holds a character that cannot be stored.");
    return {};
}

// Inserts a user when idUserApp is 0, otherwise overwrites the existing row, and returns the
// user's id. Each refusal throws AppError with InvalidArgument; the application and the user are
// checked for existence before UserProblem runs.
int RepositorySession::SaveUser(int idUserApp, int externalId, const QString &user, const QString &firstName,
                                const QString &lastName, const QString &password, int idApp)
{
    QSqlDatabase db = Connection();
    if (user.trimmed().isEmpty())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The user name cannot be empty."));
    if (!exists(db, "ZAT_App", "IdApp", idApp))
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The client application no longer exists."));
    if (idUserApp != 0 && !exists(db, "ZAT_UserApp", "IdUserApp", idUserApp))
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The user no longer exists."));
    const QString problem = UserProblem(idUserApp, user, password, idApp);
    if (!problem.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument, problem);
    // An update writes every column, so callers must pass every field. A null QString becomes SQL
    // NULL while an empty one stays empty text, and the stored password is what StoredPassword
    // returns, not the given text.
    const Sql::Values values{{"IdApp", idApp},
                             {"IdUser", externalId},
                             {"User", user},
                             {"UserFName", Sql::nullableText(firstName)},
                             {"UserLName", Sql::nullableText(lastName)},
                             {"Password", Sql::nullableText(StoredPassword(password))}};
    if (idUserApp == 0)
        return Sql::insert(db, "ZAT_UserApp", "IdUserApp", values);
    Sql::update(db, "ZAT_UserApp", values, "IdUserApp", idUserApp);
    return idUserApp;
}

bool RepositorySession::DeleteUser(int idUserApp)
{
    QSqlDatabase db = Connection();
    if (!exists(db, "ZAT_UserApp", "IdUserApp", idUserApp))
        return false;
    // The user's checkouts are released and role links removed before the user row, in one
    // transaction.
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = Null Where IdUserAppCheckOut = %1").arg(idUserApp));
    Sql::exec(db, QStringLiteral("Delete From ZAT_UserApp_Role Where IdUserApp = %1").arg(idUserApp));
    Sql::exec(db, QStringLiteral("Delete From ZAT_UserApp Where IdUserApp = %1").arg(idUserApp));
    tx.commit();
    // The session's current user is cleared if it was the one deleted.
    if (idUserApp == m_currentUserId)
        m_currentUserId = 0;
    return true;
}

// Replaces the role's report grants with reportIds but keeps grants on reports in the Recycle Bin,
// which the caller's list need not contain. Only existing live reports from the list are inserted.
// Example: grants {1,2,3} with 3 deleted, saved with {1,4}: 1 and 2 are removed, 3 stays, and 1
// and 4 are inserted, giving {1,3,4}.
bool RepositorySession::SaveRoleReports(int idRole, const QList<int> &reportIds)
{
    QSqlDatabase db = Connection();
    if (!exists(db, "ZAT_Role", "IdRole", idRole))
        return false;
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Delete From ZAT_Role_Report Where IdRole = %1 And IdReport Not In "
                                 "(Select r.IdReport From ZAT_Report r Where Coalesce(r.IsDeleted, 0) <> 0)")
                      .arg(idRole));
    if (!reportIds.isEmpty())
        Sql::exec(db, QStringLiteral("Insert Into ZAT_Role_Report (IdRole, IdReport) Select %1, IdReport From ZAT_Report "
                                     "Where IdReport %2 And Coalesce(IsDeleted, 0) = 0 Order By IdReport")
                          .arg(idRole).arg(Sql::idList(reportIds)));
    tx.commit();
    return true;
}
