/*
 * Keeps a library of macros grouped in categories: it saves category and macro names, reads and
 * writes macro bodies, deletes entries, and records which macros a macro or a report refers to.
 * The two name saves check their input first. When they refuse, they return 0 and put the cause
 * into an optional reason string, writing nothing. Name checks read every candidate row and
 * compare names in code, trimmed and without regard to case. Deletions and reference rewrites that
 * touch several rows run inside an Sql::Transaction that is committed at the end.
 */
#include "RepositorySession.h"

#include "AppError.h"
#include "Sql.h"

#include <QSet>
#include <QSqlError>

namespace {

// Writes only when the caller passed a pointer; a null pointer means the caller does not want the
// explanation.
void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

// Names are compared as a person reads them: surrounding blanks and letter case do not make a new name.
bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Another row of the query (id column, name column) already carries the name.
bool nameTaken(QSqlQuery q, const QString &idColumn, const QString &nameColumn, const QString &name, int exceptId)
{
    // Scans every row in code rather than filtering in SQL, so the trimmed, case-blind comparison
    // of sameName applies. The row whose id equals exceptId is skipped, so an item being renamed
    // does not clash with its own name. For example, an existing " Totals " clashes with a new
    // "totals". The query is taken by value and consumed.
    while (q.next())
        if (Sql::integer(q, idColumn) != exceptId && sameName(Sql::text(q, nameColumn), name))
            return true;
    return false;
}

bool rowExists(const QSqlDatabase &db, const QString &table, const QString &idColumn, int id)
{
    // Only the id is formatted into the statement as a number; the table and column names come
    // from the callers in this file.
    return Sql::scalar(db, QStringLiteral("Select Count(*) From %1 Where %2 = %3").arg(table, idColumn).arg(id)).toInt() > 0;
}

} // namespace

// Returns the id that was saved: a new id when categoryId is 0, otherwise categoryId itself, or 0
// with a reason when the save is refused. The name is stored as given, without trimming, although
// every check uses its trimmed form.
int RepositorySession::SaveMacroCategory(const QString &name, int categoryId, QString *reason)
{
    // Clears any earlier reason, so a successful save leaves the reason empty.
    setReason(reason, QString());
    if (name.trimmed().isEmpty()) {
        setReason(reason, QStringLiteral("The macro category name cannot be empty."));
        return 0;
    }
    QSqlDatabase db = Connection();
    // A non-zero id must name a row that still exists; if another editor removed it meanwhile,
    // nothing is written.
    if (categoryId != 0 && !rowExists(db, QStringLiteral("ZAT_CategMacros"), QStringLiteral("IdCateg"), categoryId)) {
        setReason(reason, QStringLiteral("The macro category no longer exists."));
        return 0;
    }
    // Category names must be unique across the whole table, because the query has no parent
    // filter.
    if (nameTaken(Sql::exec(db, QStringLiteral("Select IdCateg, Denumire From ZAT_CategMacros")),
                  QStringLiteral("IdCateg"), QStringLiteral("Denumire"), name, categoryId)) {
        setReason(reason, QStringLiteral("A macro category named '") + name.trimmed() + QStringLiteral("' already exists."));
        return 0;
    }
    if (categoryId == 0)
        return Sql::insert(db, QStringLiteral("ZAT_CategMacros"), QStringLiteral("IdCateg"), {{QStringLiteral("Denumire"), name}});
    Sql::update(db, QStringLiteral("ZAT_CategMacros"), {{QStringLiteral("Denumire"), name}}, QStringLiteral("IdCateg"), categoryId);
    return categoryId;
}

// Creates a macro when macroId is 0, otherwise renames it and may move it. For an existing macro,
// categoryId 0 means it stays in its current category. Returns the macro id, or 0 with a reason.
int RepositorySession::SaveMacro(const QString &name, int categoryId, int macroId, QString *reason)
{
    setReason(reason, QString());
    if (name.trimmed().isEmpty()) {
        setReason(reason, QStringLiteral("The macro name cannot be empty."));
        return 0;
    }
    QSqlDatabase db = Connection();
    int targetCategory = categoryId;
    if (macroId != 0) {
        // This one read both confirms that the macro still exists and supplies targetCategory when
        // the caller passed 0.
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdCateg From ZAT_Macros Where IdMacro = %1").arg(macroId));
        if (!q.next()) {
            setReason(reason, QStringLiteral("The macro no longer exists."));
            return 0;
        }
        if (targetCategory == 0)
            targetCategory = Sql::integer(q, QStringLiteral("IdCateg"));
    }
    // A rename keeps a macro whose category went missing where it is; anything else needs a real category.
    const bool keepsCategory = macroId != 0 && categoryId == 0;
    // For example, renaming macro 7 with categoryId 0 skips this check even if its category row is
    // gone. Creating a macro with categoryId 0 fails here, because targetCategory stays 0.
    if (!keepsCategory && (targetCategory <= 0
                           || !rowExists(db, QStringLiteral("ZAT_CategMacros"), QStringLiteral("IdCateg"), targetCategory))) {
        setReason(reason, QStringLiteral("The macro category no longer exists."));
        return 0;
    }
    // Macro names only need to be unique within targetCategory. For a kept category, this is the
    // category the macro already has.
    if (nameTaken(Sql::exec(db, QStringLiteral("Select IdMacro, MacroName From ZAT_Macros Where IdCateg = %1").arg(targetCategory)),
                  QStringLiteral("IdMacro"), QStringLiteral("MacroName"), name, macroId)) {
        setReason(reason, QStringLiteral("A macro named '") + name.trimmed() + QStringLiteral("' already exists in this category."));
        return 0;
    }
    // A new macro starts with empty body text, not Null, which matches how GetMacroBody and
    // SaveMacroBody treat bodies.
    if (macroId == 0)
        return Sql::insert(db, QStringLiteral("ZAT_Macros"), QStringLiteral("IdMacro"),
                           {{QStringLiteral("IdCateg"), targetCategory}, {QStringLiteral("MacroName"), name},
                            {QStringLiteral("Body"), QString(QLatin1String(""))}});
    // IdCateg is always written; when the category was kept, it is written back unchanged.
    Sql::update(db, QStringLiteral("ZAT_Macros"),
                {{QStringLiteral("MacroName"), name}, {QStringLiteral("IdCateg"), targetCategory}},
                QStringLiteral("IdMacro"), macroId);
    return macroId;
}

QString RepositorySession::GetMacroBody(int macroId)
{
    const QVariant body = Sql::scalar(Connection(), QStringLiteral("Select Body From ZAT_Macros Where IdMacro = %1").arg(macroId));
    // A Null body reads as empty text, so the caller never receives a null QString for a stored
    // Null.
    return body.isNull() ? QString(QLatin1String("")) : body.toString();
}

bool RepositorySession::SaveMacroBody(int macroId, const QString &body)
{
    QSqlDatabase db = Connection();
    // Returns false without writing when the macro was removed meanwhile.
    if (!rowExists(db, QStringLiteral("ZAT_Macros"), QStringLiteral("IdMacro"), macroId))
        return false;
    // A null QString would be stored as Null; an emptied body is stored as empty text.
    Sql::update(db, QStringLiteral("ZAT_Macros"), {{QStringLiteral("Body"), body.isNull() ? QString(QLatin1String("")) : body}},
                QStringLiteral("IdMacro"), macroId);
    return true;
}

bool RepositorySession::DeleteMacroCategory(int categoryId)
{
    // Ids of 0 and below never name a category, so the method refuses them without a query.
    if (categoryId <= 0)
        return false;
    QSqlDatabase db = Connection();
    // Another editor may have added a macro since the window looked; never leave macros without a category.
    if (rowExists(db, QStringLiteral("ZAT_Macros"), QStringLiteral("IdCateg"), categoryId))
        return false;
    Sql::exec(db, QStringLiteral("Delete From ZAT_CategMacros Where IdCateg = %1").arg(categoryId));
    return true;
}

bool RepositorySession::DeleteMacro(int macroId)
{
    if (macroId <= 0)
        return false;
    QSqlDatabase db = Connection();
    // The references to this macro and the references made by this macro (Tip 'm') are deleted
    // before the macro row, all in one transaction. Returns true even when no such macro existed.
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Delete From ZAT_References Where IdMacro = %1").arg(macroId));
    Sql::exec(db, QStringLiteral("Delete From ZAT_References Where Tip = 'm' And IdSource = %1").arg(macroId));
    Sql::exec(db, QStringLiteral("Delete From ZAT_Macros Where IdMacro = %1").arg(macroId));
    tx.commit();
    return true;
}

QStringList RepositorySession::GetReferencedMacros(int sourceId, const QString &tip)
{
    // Tip is bound as a parameter and sourceId is formatted in. Distinct collapses repeated
    // reference rows, and the inner join drops references to macros that no longer exist. Sorting
    // by name and then by id keeps equal names in a stable order.
    QSqlQuery q = Sql::exec(Connection(),
                            QStringLiteral("Select Distinct m.IdMacro, m.MacroName From ZAT_References r "
                                           "Inner Join ZAT_Macros m On r.IdMacro = m.IdMacro "
                                           "Where r.IdSource = %1 And r.Tip = ? Order By m.MacroName, m.IdMacro")
                                .arg(sourceId),
                            {tip});
    QStringList out;
    while (q.next())
        out << QString::number(Sql::integer(q, QStringLiteral("IdMacro"))) + IdNameSeparator
                   + Sql::text(q, QStringLiteral("MacroName"));
    return out;
}

bool RepositorySession::SaveReferences(int sourceId, const QList<int> &macroIds, const QString &tip)
{
    // Tip 'm' means sourceId is a macro and 'r' means it is a report, as the existence check below
    // shows. Any other tip is refused.
    const bool fromMacro = tip == QLatin1String("m");
    if (!fromMacro && tip != QLatin1String("r"))
        return false;
    QSqlDatabase db = Connection();
    if (fromMacro ? !rowExists(db, QStringLiteral("ZAT_Macros"), QStringLiteral("IdMacro"), sourceId)
                  : !rowExists(db, QStringLiteral("ZAT_Report"), QStringLiteral("IdReport"), sourceId))
        return false;

    QList<int> wanted;
    QSet<int> seen;
    // Keeps the first occurrence of each id and drops ids of 0 or below. For example, macro 5
    // saving [3, 3, 0, 5] keeps [3].
    for (int id : macroIds) {
        // A macro using itself means nothing and would make every walk over references loop on it.
        if (id <= 0 || (fromMacro && id == sourceId) || seen.contains(id))
            continue;
        seen.insert(id);
        wanted << id;
    }
    QList<int> existing;
    if (!wanted.isEmpty()) {
        // Only ids still present in ZAT_Macros get written, so a macro deleted meanwhile is
        // dropped without a message. The stored order follows IdMacro, not the caller's order.
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdMacro From ZAT_Macros Where IdMacro ") + Sql::idList(wanted)
                                        + QStringLiteral(" Order By IdMacro"));
        while (q.next())
            existing << Sql::integer(q, QStringLiteral("IdMacro"));
    }

    // Delete-then-insert inside one transaction, so the source never keeps half of its old set. An
    // empty list clears every reference of the source and still returns true.
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("Delete From ZAT_References Where Tip = ? And IdSource = %1").arg(sourceId), {tip});
    for (int id : std::as_const(existing))
        Sql::insertRow(db, QStringLiteral("ZAT_References"),
                       {{QStringLiteral("IdSource"), sourceId}, {QStringLiteral("IdMacro"), id}, {QStringLiteral("Tip"), tip}});
    tx.commit();
    return true;
}
