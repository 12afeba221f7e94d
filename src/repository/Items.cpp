/*
 * Moves items between the database and item objects. GetCategory and GetReport read one row and
 * its lowest SortNr through fromRow, then attach the current user and the session. Save updates
 * the editable columns in a transaction. When a session is attached, Save also logs the change
 * inside that same transaction, so the log row exists only if the update commits. Items built by
 * fromRow alone carry no session and log nothing.
 */
#include "Items.h"

#include "AppError.h"
#include "CheckOuts.h"
#include "RepositorySession.h"
#include "Sql.h"

bool CategoryItem::Save()
{
    // An item without a stored id has nothing to update, so the result is false rather than an
    // error.
    if (IdCategory <= 0)
        return false;
    // The stored name is read first. The log then says "renamed" with the old and new names, or
    // "changed" with no detail when the name stayed the same.
    const QString before = Sql::scalar(m_db, QStringLiteral("Select Name From ZAT_Category Where IdCateg = %1").arg(IdCategory)).toString();
    Sql::Transaction tx(m_db);
    // A null Description is written as an empty string, while Name goes through nullableText.
    Sql::update(m_db, "ZAT_Category", {{"Name", Sql::nullableText(Name)}, {"Description", Description.isNull() ? QString("") : Description}},
                "IdCateg", IdCategory);
    // The category's log row is filed under its parent, whose listing shows it.
    if (m_session)
        m_session->logChange('c', IdCategory, IdParent, 0, before != Name ? QStringLiteral("renamed") : QStringLiteral("changed"),
                             before, before != Name ? Name : QString());
    tx.commit();
    return true;
}

bool ReportItem::Save()
{
    if (IdReport <= 0)
        return false;
    // Another user's check-out throws before anything is written. held leaves out `me`'s own
    // check-outs by default, so the holder may still save.
    CheckOuts::refuse(CheckOuts::held(m_db, m_me, {IdReport}, {}));
    const QString before = Sql::scalar(m_db, QStringLiteral("Select Name From ZAT_Report Where IdReport = %1").arg(IdReport)).toString();
    const QDateTime loaded = Modified;
    Modified = QDateTime::currentDateTime();
    // Drops the milliseconds. For example, a report loaded at 14:02:05 and saved within that same
    // second truncates to 14:02:05, which is not later, so Modified becomes 14:02:06. An invalid
    // loaded stamp skips that step.
    Modified.setTime(QTime(Modified.time().hour(), Modified.time().minute(), Modified.time().second()));
    // Every save moves the stamp on, so a window that loaded the report before can tell.
    if (loaded.isValid() && Modified <= loaded)
        Modified = loaded.addSecs(1);
    Sql::Transaction tx(m_db);
    Sql::update(m_db, "ZAT_Report",
                {{"Name", Sql::nullableText(Name)}, {"FilePath", FilePath}, {"Version", Version},
                 {"Description", Description}, {"Modified", Sql::dateValue(Modified)}},
                "IdReport", IdReport);
    // The report's log row is filed under its own category.
    if (m_session)
        m_session->logChange('r', IdReport, IdCateg, 0, before != Name ? QStringLiteral("renamed") : QStringLiteral("changed"),
                             before, before != Name ? Name : QString());
    tx.commit();
    return true;
}

CategoryItem CategoryItem::fromRow(const QSqlQuery &q, const QSqlDatabase &db)
{
    CategoryItem c;
    c.m_db = db;
    c.IdCategory = Sql::integer(q, "IdCateg");
    // Name stays a null QString for a Null column, unlike fields read through Sql::text, so Save
    // can write Null back.
    c.Name = q.value("Name").isNull() ? QString() : q.value("Name").toString();
    c.Description = Sql::text(q, "Description");
    c.IdParent = Sql::integer(q, "IdParent");
    c.SortNr = Sql::integer(q, "SortNr");
    // Any nonzero IsDeleted counts as deleted.
    c.IsDeleted = Sql::integer(q, "IsDeleted") != 0;
    return c;
}

ReportItem ReportItem::fromRow(const QSqlQuery &q, const QSqlDatabase &db)
{
    ReportItem r;
    r.m_db = db;
    r.IdReport = Sql::integer(q, "IdReport");
    r.Name = q.value("Name").isNull() ? QString() : q.value("Name").toString();
    r.FilePath = Sql::text(q, "FilePath");
    r.Version = Sql::text(q, "Version");
    r.Modified = Sql::dateTime(q, "Modified");
    r.Description = Sql::text(q, "Description");
    r.IdCateg = Sql::integer(q, "IdCateg");
    r.SortNr = Sql::integer(q, "SortNr");
    r.IdExtension = Sql::integer(q, "IdExtension");
    r.IsDeleted = Sql::integer(q, "IsDeleted") != 0;
    r.IdUserAppCheckOut = Sql::integer(q, "IdUserAppCheckOut");
    return r;
}

// Unlike fromRow, sets the user and the session, so Save can check holders and log. The item keeps
// `this` and must not outlive the session. An unknown id throws InvalidArgument.
CategoryItem RepositorySession::GetCategory(int id)
{
    QSqlDatabase db = Connection();
    QSqlQuery q = Sql::exec(db, QStringLiteral(
        "Select c.*, (Select Min(s.SortNr) From ZAT_Sort s Where s.ItemType = 'c' And s.IdItem = c.IdCateg) As SortNr "
        "From ZAT_Category c Where c.IdCateg = %1").arg(id));
    if (!q.next())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The category %1 does not exist.").arg(id));
    CategoryItem c = CategoryItem::fromRow(q, db);
    c.m_me = CurrentUserId();
    c.m_session = this;
    return c;
}

ReportItem RepositorySession::GetReport(int id)
{
    QSqlDatabase db = Connection();
    QSqlQuery q = Sql::exec(db, QStringLiteral(
        "Select r.*, (Select Min(s.SortNr) From ZAT_Sort s Where s.ItemType = 'e' And s.IdItem = r.IdReport) As SortNr "
        "From ZAT_Report r Where r.IdReport = %1").arg(id));
    if (!q.next())
        throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The report %1 does not exist.").arg(id));
    ReportItem r = ReportItem::fromRow(q, db);
    r.m_me = CurrentUserId();
    r.m_session = this;
    return r;
}
