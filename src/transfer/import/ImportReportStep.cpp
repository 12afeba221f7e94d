#include "ImportRunInternal.h"
#include "SyncPairing.h"
#include "transfer/export/SyncCode.h"

#include <QSqlQuery>
#include <algorithm>

// ---- one report

int ImportRun::ImportReport(int sourceId)
{
    const Package &p = *m_pkg;
    const Rec &r = p.rows[sourceId];
    setStatus(QString::number(percent(m_value, m_maximum)) + QStringLiteral("% Processing report '")
              + txt(r, "Name").toString() + QLatin1Char('\''));

    // Only a pair asks the repository: other reports go on queueing rows without a statement.
    bool binned = false;
    int destId = m_opt.syncPairs.value(sourceId).trimmed().isEmpty() ? 0
                                                                      : guarded([&] { return partnerOf(sourceId, &binned); });
    const bool sync = destId != 0;

    QList<QPair<QString, QVariant>> row = {
        {u"Name"_s, txt(r, "Name")}, {u"FilePath"_s, txt(r, "FilePath")}, {u"Version"_s, txt(r, "Version")},
        {u"Modified"_s, date(r, "Modified")}, {u"Description"_s, txt(r, "Description")}, {u"Macro"_s, txt(r, "Macro")},
        {u"IsDeleted"_s, flag(r, "IsDeleted")},
        {u"IdExtension"_s, r.value("IdExtension").isNull() ? nullInt() : QVariant(num(r, "IdExtension"))}};
    --m_reportsLeft;
    if (sync) {
        if (binned && m_opt.leaveBinned) {
            heldReports << HeldReport{sourceId, destId, guarded([&] { return checkOutHolder(destId); }).report, {}};
            return 0;
        }
        if (heldByOther(sourceId, destId))
            return 0;
        m_synced.insert(sourceId);
        m_table = u"ZAT_Report"_s;
        guarded([&] { Sql::update(m_db, "ZAT_Report", row, "IdReport", destId); return 0; });
        if (binned)
            bringBack(sourceId, destId);
    } else {
        // The package's code keeps the report pairable with its origin. A repository that holds
        // the code already (a second plain import of the same package) gets a copy with a code of
        // its own: never a second report of one code, nor one without a code that pairs with nothing.
        const QString packageCode = txt(r, "SyncronizeCode").toString().trimmed();
        const bool validCode = packageCode.size() == 50
            && std::all_of(packageCode.cbegin(), packageCode.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        const QString code = !validCode ? QString() : m_takenCodes.contains(packageCode) ? freshCode() : packageCode;
        row << qMakePair(QStringLiteral("IdCateg"),
                         QVariant(m_opt.folders ? folderFor(idOf(r, "IdCateg")) : m_opt.idCategDest))
            << qMakePair(QStringLiteral("ShowDeleted"), QVariant(flag(r, "ShowDeleted")))
            << qMakePair(QStringLiteral("DelExSheet"), QVariant(flag(r, "DelExSheet")))
            << qMakePair(QStringLiteral("DestinationFileAtRuntime"), QVariant(flag(r, "DestinationFileAtRuntime")))
            << qMakePair(QStringLiteral("SyncronizeCode"), code.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(code));
        destId = queue("ZAT_Report", "IdReport", row);
        if (!code.isEmpty())
            m_takenCodes.insert(code);
    }

    if (p.settings.contains(sourceId)) {
        const Rec &s = p.settings[sourceId];
        QList<QPair<QString, QVariant>> values = {
            {u"IdReport"_s, destId}, {u"SheetName"_s, txt(s, "SheetName")}, {u"ShowGridLines"_s, txt(s, "ShowGridLines")},
            {u"ShowToolTips"_s, txt(s, "ShowToolTips")}, {u"ShowAutoFilters"_s, txt(s, "ShowAutoFilters")},
            {u"FontName"_s, txt(s, "FontName")}, {u"FontSize"_s, realNumber(s, "FontSize", 8)},
            {u"ReportTitle"_s, txt(s, "ReportTitle")}, {u"FreezPanel"_s, txt(s, "FreezPanel")},
            {u"GroupCols"_s, txt(s, "GroupCols")}};
        const int existing = sync ? guarded([&] {
            return Sql::scalar(m_db, QStringLiteral("Select IdSetting From ZAT_ExcelSheetSettings Where IdReport = %1 "
                                                    "Order By IdSetting").arg(destId)).toInt();
        }) : 0;
        m_table = u"ZAT_ExcelSheetSettings"_s;
        if (existing != 0)
            guarded([&] { Sql::update(m_db, "ZAT_ExcelSheetSettings", values, "IdSetting", existing); return 0; });
        else
            queue("ZAT_ExcelSheetSettings", "IdSetting", values);
    }

    // Columns: a synchronised report ends up with exactly the package's columns, matched by
    // position so that the rows it keeps keep their ids.
    QList<int> existingCols;
    m_table = u"ZAT_ReportCols"_s;
    if (sync)
        existingCols = guarded([&] {
            QList<int> ids;
            QSqlQuery q = Sql::exec(m_db, QStringLiteral("Select IdReportCol From ZAT_ReportCols Where IdReport = %1 "
                                                         "Order By IdReportCol").arg(destId));
            while (q.next())
                ids << q.value(0).toInt();
            return ids;
        });
    const Recs cols = p.columns.value(sourceId);
    for (qsizetype i = 0; i < cols.size(); ++i) {
        const Rec &c = cols[i];
        const QList<QPair<QString, QVariant>> values = {
            {u"IdReport"_s, destId}, {u"Name"_s, txt(c, "Name")}, {u"Type"_s, num(c, "Type")}, {u"Width"_s, num(c, "Width")},
            {u"Hide"_s, flag(c, "Hide")}, {u"AutoSum"_s, flag(c, "AutoSum")}};
        m_table = u"ZAT_ReportCols"_s;
        if (i < existingCols.size())
            guarded([&] { Sql::update(m_db, "ZAT_ReportCols", values, "IdReportCol", existingCols[i]); return 0; });
        else
            queue("ZAT_ReportCols", "IdReportCol", values);
    }
    if (existingCols.size() > cols.size())
        guarded([&] {
            Sql::exec(m_db, QStringLiteral("Delete From ZAT_ReportCols Where IdReportCol ")
                                + Sql::idList(existingCols.mid(cols.size())));
            return 0;
        });

    const Recs links = p.links.value(sourceId);
    const Rec *view = nullptr;
    for (const Rec &l : links) {
        auto it = p.views.constFind(idOf(l, "IdSQLView"));
        if (!l.value("IdSQLView").isNull() && it != p.views.constEnd()) {
            view = &*it;
            break;
        }
    }
    const auto dataSourceOf = [&](const Rec &link) {
        const int ds = idOf(link, "IdDataSource");
        return dataSourceMap.contains(ds) ? QVariant(dataSourceMap.value(ds)) : nullInt();
    };
    const auto warn = [&](const QString &text) { reportWarnings << ReportWarning{sourceId, txt(r, "Name").toString(), text}; };
    // The partner's first link, and the first view its links reach.
    struct Found { int link = 0; int view = 0; int dataSource = 0; };
    const Found found = !sync ? Found() : guarded([&] {
        Found f;
        QSqlQuery q = Sql::exec(m_db, QStringLiteral("Select d.IdReportDS, v.IdSQLView, d.IdDataSource From ZAT_ReportDS d "
                                                     "Left Join ZAT_SQLViews v On v.IdSQLView = d.IdSQLView "
                                                     "Where d.IdReport = %1 Order By d.IdReportDS").arg(destId));
        while (q.next()) {
            if (f.link == 0) {
                f.link = q.value(0).toInt();
                f.dataSource = q.value(2).toInt();
            }
            if (!q.value(1).isNull()) {
                f.view = q.value(1).toInt();
                break;
            }
        }
        return f;
    });
    int viewId = 0;
    bool linked = false; // the partner got a link row from the package
    if (view) {
        const QList<QPair<QString, QVariant>> values = {{u"strSQLView"_s, txt(*view, "strSQLView")},
                                                        {u"Description"_s, txt(*view, "Description")}};
        if (sync) {
            // A view another report also reads is copied first: the other report keeps its SQL.
            const bool shared = found.view != 0 && guarded([&] {
                return Sql::scalar(m_db, QStringLiteral("Select count(*) From ZAT_ReportDS Where IdSQLView = %1 "
                                                        "And IdReport <> %2").arg(found.view).arg(destId)).toInt() > 0;
            });
            if (shared) {
                viewId = queue("ZAT_SQLViews", "IdSQLView", values);
                guarded([&] {
                    Sql::exec(m_db, QStringLiteral("Update ZAT_ReportDS Set IdSQLView = %1 Where IdReport = %2 And IdSQLView = %3")
                                        .arg(viewId).arg(destId).arg(found.view));
                    return 0;
                });
            } else if (found.view != 0) {
                m_table = u"ZAT_SQLViews"_s;
                guarded([&] { Sql::update(m_db, "ZAT_SQLViews", values, "IdSQLView", found.view); return 0; });
            } else {
                // The partner had no view: the new one is linked, or it would be unreachable.
                viewId = queue("ZAT_SQLViews", "IdSQLView", values);
                if (found.link != 0) {
                    guarded([&] { Sql::update(m_db, "ZAT_ReportDS", {{u"IdSQLView"_s, viewId}}, "IdReportDS", found.link); return 0; });
                } else {
                    queue("ZAT_ReportDS", "IdReportDS",
                        {{u"IdReport"_s, destId}, {u"IdSQLView"_s, viewId},
                         {u"IdDataSource"_s, links.isEmpty() ? nullInt() : dataSourceOf(links.first())}});
                    linked = true;
                }
            }
        } else {
            viewId = queue("ZAT_SQLViews", "IdSQLView", values);
        }
    }
    const int packageSource = links.isEmpty() ? 0 : idOf(links.first(), "IdDataSource");
    if (sync && packageSource != 0) {
        // A report re-pointed in the package follows it to the repository's data source of that
        // name; one the run did not import leaves the partner's link as it is.
        if (!dataSourceMap.contains(packageSource)) {
            warn(ReportWarnings::linkLeft(dataSourceText(packageSource)));
        } else if (linked) {
        } else if (found.link == 0) {
            queue("ZAT_ReportDS", "IdReportDS",
                  {{u"IdReport"_s, destId}, {u"IdSQLView"_s, nullInt()}, {u"IdDataSource"_s, dataSourceMap.value(packageSource)}});
        } else if (found.dataSource != dataSourceMap.value(packageSource)) {
            m_table = u"ZAT_ReportDS"_s;
            guarded([&] {
                Sql::update(m_db, "ZAT_ReportDS", {{u"IdDataSource"_s, dataSourceMap.value(packageSource)}}, "IdReportDS", found.link);
                return 0;
            });
        }
    }
    if (!sync) {
        if (!links.isEmpty())
            queue("ZAT_ReportDS", "IdReportDS",
                {{u"IdReport"_s, destId}, {u"IdSQLView"_s, viewId}, {u"IdDataSource"_s, dataSourceOf(links.first())}});
        if (!dataSourceMap.contains(packageSource))
            warn(ReportWarnings::noDataSource());
        if (p.sortRows.contains(sourceId))
            queue("ZAT_Sort", "IdSort",
                {{u"ItemType"_s, "e"}, {u"IdItem"_s, destId}, {u"SortNr"_s, num(p.sortRows[sourceId], "SortNr")}});
    }
    return destId;
}

int ImportRun::partnerOf(int sourceId, bool *binned)
{
    if (binned)
        *binned = false;
    const QString code = m_opt.syncPairs.value(sourceId).trimmed();
    // A pair made for another package (the dialog keeps its pairs when a new package is
    // chosen) must not overwrite a report with a stranger's content: the codes must agree.
    // A pair whose partner is gone (or never existed) brings the report in as a new one.
    if (code.isEmpty() || code != m_pkg->reports.value(sourceId).code.trimmed())
        return 0;
    return FindSyncPartner(m_db, code, binned);
}

// Back among the live reports: in its own category while that is live, else where a new report
// of the package would go; with a sort row there, or the tree would not show it.
void ImportRun::bringBack(int sourceId, int destId)
{
    struct Place { int category = 0; bool live = false; bool sorted = false; };
    const Place was = guarded([&] {
        Place p;
        QSqlQuery q = Sql::exec(m_db, QStringLiteral("Select r.IdCateg, Coalesce(c.IsDeleted, 1) As Gone, "
                                                     "(Select count(*) From ZAT_Sort s Where s.ItemType = 'e' And s.IdItem = r.IdReport) As Sorted "
                                                     "From ZAT_Report r Left Join ZAT_Category c On c.IdCateg = r.IdCateg "
                                                     "Where r.IdReport = %1").arg(destId));
        if (q.next()) {
            p.category = Sql::integer(q, "IdCateg");
            p.live = Sql::integer(q, "Gone") == 0 && p.category != 2;
            p.sorted = Sql::integer(q, "Sorted") > 0;
        }
        return p;
    });
    if (was.live && was.sorted)
        return;
    const int category = was.live ? was.category
                                  : m_opt.folders ? folderFor(idOf(m_pkg->rows[sourceId], "IdCateg")) : m_opt.idCategDest;
    if (!was.live) {
        const bool usable = guarded([&] {
            return Sql::scalar(m_db, QStringLiteral("Select count(*) From ZAT_Category Where IdCateg = %1 And "
                                                    "Coalesce(IsDeleted, 0) = 0").arg(category)).toInt() > 0;
        });
        if (!usable || category == 2)
            throw AppError(ErrorNumber::InvalidArgument,
                           QStringLiteral("The category %1 cannot hold new reports.").arg(category));
        m_table = u"ZAT_Report"_s;
        guarded([&] { Sql::update(m_db, "ZAT_Report", {{u"IdCateg"_s, category}}, "IdReport", destId); return 0; });
    }
    const int sortNr = m_pkg->sortRows.contains(sourceId) ? num(m_pkg->sortRows[sourceId], "SortNr") : 0;
    m_table = u"ZAT_Sort"_s;
    guarded([&] {
        Sql::exec(m_db, QStringLiteral("Delete From ZAT_Sort Where ItemType = 'e' And IdItem = %1").arg(destId));
        return 0;
    });
    queue("ZAT_Sort", "IdSort", {{u"ItemType"_s, "e"}, {u"IdItem"_s, destId}, {u"SortNr"_s, sortNr}});
}

// Codes are drawn a few at a time: one look-up for many new copies.
QString ImportRun::freshCode()
{
    if (m_freshCodes.isEmpty())
        m_freshCodes = guarded([&] { return GenerateSyncronizeCodes(m_db, qBound(1, m_reportsLeft + 1, 500), &m_takenCodes); });
    return m_freshCodes.takeFirst();
}

QString ImportRun::dataSourceText(int packageDataSource) const
{
    const auto it = m_pkg->dataSources.constFind(packageDataSource);
    return it == m_pkg->dataSources.cend()
        ? QString::number(packageDataSource)
        : QStringLiteral("'%1' (%2)").arg(txt(*it, "Name").toString()).arg(packageDataSource);
}

QString ImportRun::warningText(const ReportWarning &w)
{
    return QStringLiteral("Report %1 '%2': %3.").arg(w.packageId).arg(w.name, w.text);
}

QStringList ImportRun::warnings(int limit) const
{
    QStringList all;
    for (const HeldReport &h : heldReports)
        all << heldText(h);
    for (const ReportWarning &w : reportWarnings)
        all << warningText(w);
    if (skippedRows > 0)
        all << QStringLiteral("%1 row(s) were left out.").arg(skippedRows);
    if (limit > 0 && all.size() > limit) {
        const qsizetype rest = all.size() - limit + 1;
        all.resize(limit - 1);
        all << QStringLiteral("... and %1 more warning(s).").arg(rest);
    }
    return all;
}

ImportRun::Holder ImportRun::checkOutHolder(int destId)
{
    Holder found;
    QSqlQuery q = Sql::exec(m_db, QStringLiteral("Select r.Name, r.IdUserAppCheckOut, u.%1 As Login, u.UserFName, u.UserLName "
                                                 "From ZAT_Report r Left Join ZAT_UserApp u On u.IdUserApp = r.IdUserAppCheckOut "
                                                 "Where r.IdReport = %2").arg(Sql::userColumn()).arg(destId));
    if (q.next()) {
        found.id = Sql::integer(q, "IdUserAppCheckOut");
        found.report = Sql::text(q, "Name");
        const QString full = (Sql::text(q, "UserFName") + QLatin1Char(' ') + Sql::text(q, "UserLName")).trimmed();
        found.who = Sql::text(q, "Login");
        if (!full.isEmpty() && full != found.who)
            found.who += QStringLiteral(" (") + full + QLatin1Char(')');
        if (found.who.isEmpty())
            found.who = QStringLiteral("user %1").arg(found.id);
    }
    return found;
}

// A partner that another user holds checked out is left as it is and named in the outcome.
bool ImportRun::heldByOther(int sourceId, int destId)
{
    const Holder h = guarded([&] { return checkOutHolder(destId); });
    if (!heldByOtherUser(h))
        return false;
    heldReports << HeldReport{sourceId, destId, h.report, h.who};
    return true;
}

QString ImportRun::heldText(const HeldReport &held)
{
    if (held.holder.isEmpty())
        return QStringLiteral("The report '%1' (%2) is in the recycle bin and is left unchanged.")
            .arg(held.name)
            .arg(held.destinationId);
    return QStringLiteral("The report '%1' (%2) is checked out by %3 and is left unchanged.")
        .arg(held.name)
        .arg(held.destinationId)
        .arg(held.holder);
}

// The package's folder chain of a new report, recreated under the destination category; a
// folder of the same name under the same parent is reused.
int ImportRun::folderFor(int packageCategory)
{
    const Package &p = *m_pkg;
    QList<int> chain;
    QSet<int> seen;
    for (int c = packageCategory; c > 2 && p.categories.contains(c) && !seen.contains(c);
         c = idOf(p.categories[c], "IdParent")) {
        seen.insert(c);
        if (categoryMap.contains(c))
            break;
        chain.prepend(c);
    }
    if (chain.isEmpty()) // in the package's root, or a folder placed before
        return categoryMap.value(packageCategory, m_opt.idCategDest);
    int parent = categoryMap.value(idOf(p.categories[chain.first()], "IdParent"), m_opt.idCategDest);
    for (int c : chain) {
        const Rec &row = p.categories[c];
        const QVariant name = txt(row, "Name");
        // Folders are written at once, so this lookup needs no queued row flushed before it.
        int id = Sql::scalar(m_db, QStringLiteral("Select IdCateg From ZAT_Category Where IdParent = %1 And Name = ? "
                                                  "And Coalesce(IsDeleted, 0) = 0 Order By IdCateg").arg(parent),
                             {name}).toInt();
        if (id == 0) {
            id = add("ZAT_Category", "IdCateg",
                     {{u"Name"_s, name}, {u"Description"_s, txt(row, "Description")}, {u"IdParent"_s, parent},
                      {u"IsDeleted"_s, 0}, {u"ShowDeleted"_s, 0}});
            queue("ZAT_Sort", "IdSort", {{u"ItemType"_s, "c"}, {u"IdItem"_s, id}, {u"SortNr"_s, p.categorySortNr.value(c)}});
        }
        categoryMap.insert(c, id);
        parent = id;
    }
    return parent;
}
