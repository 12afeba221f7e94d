/*
 * Pairs each report of a package with the destination report that carries the same synchronisation
 * code. LoadSyncCandidates reads the package reports by name and indexes the coded ones by their
 * trimmed code. It then walks the destination reports in PartnerOrder and keeps only the first
 * match for each code. FindSyncPartner answers the same question for a single code, and
 * PartnerText formats a partner for lists.
 */
#include "SyncPairing.h"

#include "repository/AppError.h"
#include "repository/Sql.h"

#include <QHash>

namespace {
// Live reports first, then those in the recycle bin; the oldest of each first.
const QString PartnerOrder = QStringLiteral(" Order By Case When Coalesce(IsDeleted, 0) = 0 Then 0 Else 1 End, IdReport");
}

int FindSyncPartner(const QSqlDatabase &destination, const QString &code, bool *binned)
{
    // binned is cleared first, so a caller sees false on every early return: a blank code as well
    // as no match.
    if (binned)
        *binned = false;
    // A blank or whitespace-only code never pairs, and no query is run for it.
    if (code.trimmed().isEmpty())
        return 0;
    QSqlQuery q = Sql::exec(destination,
                            QStringLiteral("Select IdReport, Coalesce(IsDeleted, 0) From ZAT_Report Where SyncronizeCode = ?")
                                + PartnerOrder,
                            {code});
    // PartnerOrder puts live rows first, so the first row is the partner: rows (7, binned) and (9,
    // live) give 9 with binned false.
    if (!q.next())
        return 0;
    if (binned)
        *binned = q.value(1).toInt() != 0;
    return q.value(0).toInt();
}

QString PartnerText(const SyncCandidate &c)
{
    return c.partnerBinned ? c.partnerName + QStringLiteral(" (in the recycle bin)") : c.partnerName;
}

QList<SyncCandidate> LoadSyncCandidates(const QSqlDatabase &package, const QSqlDatabase &destination)
{
    QList<SyncCandidate> list;
    // Maps a trimmed code to the candidate's index in list; indexes stay valid because list only
    // grows by appending.
    QHash<QString, int> byCode;
    QSqlQuery q = Sql::exec(package, QStringLiteral(" Select IdReport, Name, SyncronizeCode From ZAT_Report Order By Name"));
    while (q.next()) {
        SyncCandidate c;
        c.idReport = Sql::integer(q, "IdReport");
        c.name = Sql::text(q, "Name");
        c.code = Sql::text(q, "SyncronizeCode").trimmed();
        if (!c.code.isEmpty()) {
            // Two package reports with one code stop the whole load, since a code must index
            // exactly one candidate.
            if (byCode.contains(c.code))
                throw AppError(ErrorNumber::BadFile,
                               QStringLiteral("The package holds two reports with the synchronisation code %1.").arg(c.code));
            byCode.insert(c.code, int(list.size()));
        }
        list << c;
    }
    // With no coded package report the destination is not queried at all.
    if (byCode.isEmpty())
        return list;
    QSqlQuery d = Sql::exec(destination,
                            QStringLiteral("Select IdReport, Name, SyncronizeCode, Coalesce(IsDeleted, 0) As Binned "
                                           "From ZAT_Report Where SyncronizeCode Is Not Null")
                                + PartnerOrder);
    while (d.next()) {
        // Destination codes are trimmed as package codes were, so " A1" meets "A1".
        auto it = byCode.constFind(Sql::text(d, "SyncronizeCode").trimmed());
        if (it == byCode.constEnd())
            continue;
        SyncCandidate &c = list[*it];
        // Rows come in PartnerOrder, so the first row seen for a code is kept and later rows for
        // that code are skipped.
        if (c.partnerId != 0)
            continue;
        c.partnerId = Sql::integer(d, "IdReport");
        c.partnerName = Sql::text(d, "Name");
        c.partnerBinned = Sql::integer(d, "Binned") != 0;
    }
    return list;
}
