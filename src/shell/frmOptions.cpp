/*
 * Builds the Options dialog in code and fills it from what is in force:
 * App::OpenInExistingWorkbook, the current company's file server and the stored live-updates
 * setting. On OK it writes each choice back. The open mode goes to the App state, to the main
 * window's two menu check marks and to the settings store; the file server goes to the repository
 * session, and the live-updates flag to the settings. Free functions beside the class share the
 * open-mode and live-updates rules with code outside the dialog.
 */
#include "frmOptions.h"

#include "AppState.h"
#include "ErrorBox.h"
#include "Settings.h"
#include "repository/RepositorySession.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

frmOptions::frmOptions(QWidget *mainWindow) : QDialog(mainWindow), m_main(mainWindow)
{
    // Each widget gets its member's name as object name, so findChild can reach it by that name.
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    Label1 = new QLabel(QStringLiteral("On DblClick() report open :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    optExistingReport = new QRadioButton(QStringLiteral("Existing report"), this);
    optExistingReport->setObjectName(QStringLiteral("optExistingReport"));
    optNewREport = new QRadioButton(QStringLiteral("New report"), this);
    optNewREport->setObjectName(QStringLiteral("optNewREport"));
    Label2 = new QLabel(QStringLiteral("File server"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtFileDir = new QLineEdit(this);
    txtFileDir->setObjectName(QStringLiteral("txtFileDir"));
    chkLiveUpdates = new QCheckBox(QStringLiteral("Show other consoles' changes as they happen"), this);
    chkLiveUpdates->setObjectName(QStringLiteral("chkLiveUpdates"));
    // The setting is read again each time the dialog opens; an absent setting counts as on.
    chkLiveUpdates->setChecked(LiveUpdatesOn());
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, it is the one that Enter presses.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(optExistingReport, 1, 0);
    grid->addWidget(optNewREport, 1, 1);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(txtFileDir, 3, 0, 1, 2);
    grid->addWidget(chkLiveUpdates, 4, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
    setMinimumWidth(380);

    // It opens on what is in force, so OK without a change changes nothing.
    optExistingReport->setChecked(App::OpenInExistingWorkbook);
    optNewREport->setChecked(!App::OpenInExistingWorkbook);
    // With no company (id 0 or less) the field stays empty and no file server is read.
    if (App::CurrentCompanyId > 0)
        txtFileDir->setText(App::session().GetFileServer(App::CurrentCompanyId));

    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

void SetOpenMode(QWidget *mainWindow, bool intoExisting)
{
    App::OpenInExistingWorkbook = intoExisting;
    // A null main window still changes the mode; only the check marks are skipped.
    if (!mainWindow)
        return;
    // Either action may be missing under mainWindow; each one found is made checkable first, so
    // the check mark takes effect.
    if (auto *existing = mainWindow->findChild<QAction *>(QStringLiteral("mnuOpExRep"))) {
        existing->setCheckable(true);
        existing->setChecked(intoExisting);
    }
    if (auto *fresh = mainWindow->findChild<QAction *>(QStringLiteral("mnuOpNewRep"))) {
        fresh->setCheckable(true);
        fresh->setChecked(!intoExisting);
    }
}

void frmOptions::cmdOK_Click()
{
    RunCommand(QStringLiteral("cmdOK_Click()"), [this] {
        const bool intoExisting = optExistingReport->isChecked();
        // When neither radio button is checked, the open mode and its setting stay as they were.
        if (intoExisting || optNewREport->isChecked()) {
            SetOpenMode(m_main, intoExisting);
            SaveSetting(QStringLiteral("DB"), QStringLiteral("ExistingReport"),
                        intoExisting ? QStringLiteral("1") : QStringLiteral("0"));
        }
        // Written on every OK with the current company id, whether or not the text changed.
        App::session().SetFileServer(App::CurrentCompanyId, 3, QString(), QString(), txtFileDir->text());
        SaveSetting(QStringLiteral("Settings"), QStringLiteral("LiveUpdates"),
                    chkLiveUpdates->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        // Reached only if no step above threw.
        accept();
    });
}

void frmOptions::cmdCancel_Click() { reject(); }

void ShowOptions(QWidget *mainWindow)
{
    // The try also covers the constructor, which reads the file server from the repository.
    try {
        frmOptions dialog(mainWindow);
        dialog.exec();
    } catch (...) {
        // Nothing to report: the options are simply not changed.
    }
}

void ApplyStoredOpenMode(QWidget *mainWindow)
{
    // The default "0" means a new workbook when nothing is stored; any value but 1, text that is
    // not a number included, means the same.
    const int stored = GetSetting(QStringLiteral("DB"), QStringLiteral("ExistingReport"), QStringLiteral("0")).toInt();
    SetOpenMode(mainWindow, stored == 1);
}

// Only an exact "0" turns live updates off; an absent setting or any other text leaves them on.
bool LiveUpdatesOn() { return GetSetting(QStringLiteral("Settings"), QStringLiteral("LiveUpdates"), QStringLiteral("1")) != QLatin1String("0"); }
