/*
 * Runs the main window's report workbook commands against the application's report engine, each
 * public entry wrapped in RunCommand with its own origin text. ConsoleEngine re-points the shared
 * engine at the session's connection and company on every call and installs a console prompter if
 * none is set. After an engine call, reportOutput passes the written or opened file to the output
 * reporter. The icon provider and output reporter live in function-local statics set through their
 * setters; when one is empty, icons or reports are skipped.
 */
#include "WorkbookCommands.h"

#include "frmReportParameter.h"
#include "reportengine/ReportEngine.h"
#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/ItemData.h"
#include "shell/Prompter.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QTreeWidget>

namespace WorkbookCommands {

static std::function<QIcon(int)> &imageProvider()
{
    // A function-local static exists from its first use, whatever order files are initialised in.
    static std::function<QIcon(int)> provider;
    return provider;
}

void setImageProvider(std::function<QIcon(int)> provider) { imageProvider() = std::move(provider); }

static std::function<void(const QString &)> &outputReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

void setOutputReporter(std::function<void(const QString &)> reporter) { outputReporter() = std::move(reporter); }

// Says where the entry's file is, so that a run whose file no program opens still tells it.
static void reportOutput()
{
    const ReportEngine &engine = App::reportEngine();
    if (outputReporter() && !engine.lastOutputPath().isEmpty())
        outputReporter()((engine.lastOutputWritten() ? QStringLiteral("Written: ") : QStringLiteral("Opened: "))
                         + QDir::toNativeSeparators(engine.lastOutputPath()));
}

ReportEngine &ConsoleEngine()
{
    // The console prompter is static and lives for the whole program, so the pointer handed to the
    // engine stays valid; a prompter already set elsewhere is kept.
    static ConsoleReportPrompter consolePrompter;
    ReportEngine &engine = App::reportEngine();
    // Every command follows the session: the repository may have been reopened since the last one.
    engine.Init(App::session().Connection(), App::CurrentCompanyId);
    if (!engine.parameterPrompter())
        engine.setParameterPrompter(&consolePrompter);
    return engine;
}

void createNewReport(int reportId)
{
    BusyCursor busy;
    ConsoleEngine().OpenReport(reportId, true);
    reportOutput();
}

void createReportInExistingWorkbook(int reportId)
{
    BusyCursor busy;
    const ReportItem report = App::session().GetReport(reportId);
    ConsoleEngine().Generate(report.IdReport, true, true, true, 0);
    reportOutput();
}

void OpenReportByMode(QWidget *mainWindow, int reportId)
{
    RunCommand(QStringLiteral("modMain.lstRep_DblClick()"), [&] {
        if (reportId <= 0)
            return;
        QAction *existing = mainWindow ? mainWindow->findChild<QAction *>(QStringLiteral("mnuOpExRep")) : nullptr;
        QAction *fresh = mainWindow ? mainWindow->findChild<QAction *>(QStringLiteral("mnuOpNewRep")) : nullptr;
        // A found menu entry's checked state wins; a missing one falls back to
        // App::OpenInExistingWorkbook. Existing mode is tested first, so if both entries are
        // checked the report goes into the existing workbook.
        const bool intoExisting = existing ? existing->isChecked() : App::OpenInExistingWorkbook;
        const bool asNew = fresh ? fresh->isChecked() : !App::OpenInExistingWorkbook;
        if (intoExisting)
            createReportInExistingWorkbook(reportId);
        else if (asNew)
            createNewReport(reportId);
    });
}

void openReportOnEnter(int reportId)
{
    BusyCursor busy;
    const ReportItem report = App::session().GetReport(reportId);
    // Enter follows only App::OpenInExistingWorkbook, not the menu entries: existing mode calls
    // OpenInExisting, otherwise Generate runs with its third flag false.
    if (!App::OpenInExistingWorkbook)
        ConsoleEngine().Generate(report.IdReport, true, false, true, 0);
    else
        ConsoleEngine().OpenInExisting(report.IdReport);
    reportOutput();
}

void OpenReportOnEnter(int reportId)
{
    RunCommand(QStringLiteral("modMain.lstRep_KeyDown()"), [&] { openReportOnEnter(reportId); });
}

void CreateNewReport(int reportId)
{
    RunCommand(QStringLiteral("modMain.mnuOpNewRep_Click()"), [&] { createNewReport(reportId); });
}

void CreateReportInExistingWorkbook(int reportId)
{
    RunCommand(QStringLiteral("modMain.mnuOpExRep_Click()"), [&] { createReportInExistingWorkbook(reportId); });
}

void ProcessReport(int reportId)
{
    RunCommand(QStringLiteral("modMain.mnuProcessRep_Click()"), [&] {
        bool done = false;
        {
            BusyCursor busy;
            const ReportItem report = App::session().GetReport(reportId);
            done = ConsoleEngine().Generate(report.IdReport, false, false, true, 0);
        }
        reportOutput();
        if (done)
            prompter().message(QStringLiteral("The report was succesfully processed!"), QStringLiteral("Information"),
                               Prompter::Icon::Information);
    });
}

int ImportDocument(QTreeWidget *lstRep, int categoryId)
{
    int newId = 0;
    RunCommand(QStringLiteral("mnuImportDocs_Click()"), [&] {
        if (categoryId <= 0) {
            prompter().message(QStringLiteral("Select parent folder!"), AppTitle, Prompter::Icon::Exclamation);
            return;
        }
        const QString path = prompter().openFile(QStringLiteral("Import document"),
                                                 QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
        if (path.isEmpty())
            return;
        ReportEngine &engine = ConsoleEngine();
        const int id = engine.ImportDocument(categoryId, 0, 0, path, App::session().Connection());
        // An id of zero or less means nothing was imported, and the command returns 0.
        if (id <= 0)
            return;
        newId = id;
        const ReportItem report = App::session().GetReport(id);
        // The report is already stored here, so a null lstRep still returns its id and only the
        // row is skipped.
        if (!lstRep)
            return;
        lstRep->clearSelection();
        // The row is added at the top level of lstRep, which takes ownership, with its type column
        // set to "Exchange".
        auto *row = new QTreeWidgetItem(lstRep);
        ItemData::setKey(row, QStringLiteral("r%1").arg(id));
        row->setText(0, report.Name);
        if (imageProvider())
            row->setIcon(0, imageProvider()(report.IdExtension));
        row->setText(2, QStringLiteral("Exchange"));
        row->setText(3, ItemData::dateText(report.Modified));
        lstRep->setFocus();
        lstRep->setCurrentItem(row);
        row->setSelected(true);
    });
    return newId;
}

} // namespace WorkbookCommands
