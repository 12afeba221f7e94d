/*
 * Shows one transfer run in detail: a selectable text summary of the run above a list of the
 * reports it carried. Load must be called before exec; it reads the run by id and fills both
 * parts. It returns false when reading fails, so the caller skips showing the dialog.
 */
#include "frmTransferLogReports.h"

#include "repository/AppError.h"
#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/Controls.h"
#include "shell/ErrorBox.h"
#include "shell/ItemData.h"
#include "transfer/TransferLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

frmTransferLogReports::frmTransferLogReports(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTransferLogReports"));
    setWindowTitle(QStringLiteral("Transfer history: reports"));
    lblRun = new QLabel(this);
    lblRun->setObjectName(QStringLiteral("lblRun"));
    lblRun->setWordWrap(true);
    lblRun->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lstRep = new QTreeWidget(this);
    lstRep->setObjectName(QStringLiteral("lstRep"));
    lstRep->setRootIsDecorated(false);
    lstRep->setUniformRowHeights(true);
    lstRep->setHeaderLabels({QStringLiteral("Package id"), QStringLiteral("Name"), QStringLiteral("Code"),
                             QStringLiteral("Destination id"), QStringLiteral("Action")});
    cmdClose = NamedButton(this, "cmdClose", QStringLiteral("&Close"), false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRun);
    layout->addWidget(lstRep);
    layout->addLayout(buttons);
    resize(760, 420);
    connect(cmdClose, &QPushButton::clicked, this, &frmTransferLogReports::cmdClose_Click);
}

// A run id of 0 after reading is treated as a missing run and thrown as an AppError inside the
// command, so RunCommand handles it like any other read failure and Load returns false.
bool frmTransferLogReports::Load(int idTransfer)
{
    BusyCursor busy;
    TransferLog::Run run;
    if (!RunCommand(QStringLiteral("lstLog_DblClick()"), [&] {
            run = TransferLog::read(App::session().Connection(), idTransfer);
            if (run.id == 0)
                throw AppError(ErrorNumber::InvalidArgument,
                               QStringLiteral("The transfer %1 is no longer in the history.").arg(idTransfer));
        }))
        return false;
    // The first line reads as direction by user, start time: outcome; the message and package path
    // always follow, each on its own line.
    QStringList summary{QStringLiteral("%1 by %2, %3: %4.")
                            .arg(run.direction, run.user, QLocale().toString(run.started, QLocale::ShortFormat),
                                 run.outcome),
                        run.message, QStringLiteral("Package: ") + run.packagePath};
    // Identity and options are added only when non-empty, so the label never shows a caption with
    // nothing after it.
    if (!run.packageIdentity.isEmpty())
        summary << QStringLiteral("Package identity: ") + run.packageIdentity;
    if (!run.options.isEmpty())
        summary << QStringLiteral("Options: ") + run.options;
    lblRun->setText(summary.join(QLatin1Char('\n')));
    QList<QTreeWidgetItem *> items;
    items.reserve(run.lines.size());
    for (const TransferLog::Line &l : std::as_const(run.lines)) {
        // A destination id of 0 is shown as an empty cell, not as 0.
        auto *item = new QTreeWidgetItem({QString::number(l.packageId), l.name, l.code,
                                          l.destinationId ? QString::number(l.destinationId) : QString(), l.action});
        // Both id columns are right-aligned as numbers.
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    lstRep->addTopLevelItems(items);
    ItemData::boundColumns(lstRep);
    return true;
}

void frmTransferLogReports::cmdClose_Click() { close(); }
