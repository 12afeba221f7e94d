#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Pairing of package reports with destination reports by synchronisation code.
struct SyncCandidate {
    int idReport = 0;     // package report
    QString name;         // package report's name
    QString code;         // its SyncronizeCode; empty when it has none
    int partnerId = 0;    // destination report with the same code; 0 = none
    QString partnerName;
    bool partnerBinned = false; // the partner lies in the recycle bin
};

// Every package report (deleted ones too), by name, with its destination partner: the live
// report of its code, else one in the recycle bin (an overwrite brings it back; left unpaired,
// its code would keep the package report from ever pairing again).
// Throws AppError when two package reports carry the same code.
QList<SyncCandidate> LoadSyncCandidates(const QSqlDatabase &package, const QSqlDatabase &destination);

// The destination report carrying code: the oldest live one, else the oldest in the recycle bin
// (binned tells which); 0 = none.
int FindSyncPartner(const QSqlDatabase &destination, const QString &code, bool *binned = nullptr);

// "Name", or "Name (in the recycle bin)": how lists show a partner.
QString PartnerText(const SyncCandidate &candidate);
