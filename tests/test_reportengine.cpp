/*
 * Exercises the report engine end to end. Each case seeds a fresh repository and a sales data
 * source on SQLite or PostgreSQL, runs reports to a workbook or to tab-separated text, and reads
 * the output back to check cells, formats, bound parameters and failures. RecordingParameters
 * stands in for the user: it supplies scripted answers and records every question. The FRESH
 * macro, init's per-case folder and cleanup's engine reset give every case a clean repository,
 * directory and engine. Later cases drive the console windows through ScriptedPrompter and
 * single-shot timers, and the command-line tool through QProcess, checking exit codes and
 * messages.
 */
#include "ReportFixtures.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"

#include "navigator/UserReportsDialog.h"
#include "navigator/WorkbookCommands.h"
#include "navigator/frmMain.h"
#include "navigator/frmReportParameter.h"
#include "reportengine/DataSourceConnection.h"
#include "reportengine/ReportDefinition.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/WallDateTime.h"
#include "repository/AppError.h"
#include "repository/Sql.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"
#include "shell/Settings.h"
#include "shell/frmOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace ReportFixtures;

// Answers variables from a script and records what the engine asked.
class RecordingParameters : public ReportParameterPrompter {
public:
    // One recorded question: which variable was asked, what the box held on entry, why an earlier
    // answer was refused and which lookup choices were offered.
    struct Ask {
        QString name;
        QString offered; // the value on entry (default or refused answer)
        // Empty on a first question; when the engine refuses an answer and asks again, it holds
        // the refusal message, as typedVariables checks.
        QString problem;
        QList<LookupChoice> choices;
    };
    // Questions in the order the engine put them, so tests can check ordering, such as Country
    // before City when City depends on it.
    QList<Ask> asks;
    QStringList answers;  // used in order; when empty the offered value is kept
    // When set, every question is refused; Run then returns an empty path and writes nothing, as
    // the end of typedVariables shows.
    bool cancelAt = false;
    // Returned for every destination question; left empty, the engine treats the choice as
    // cancelled and Generate returns false.
    QString fileAnswer;
    QStringList fileAsks;
    // Paths the engine asked to open. Nothing is launched, so tests can count openings and see
    // which file was meant.
    QStringList opened;

    // Records the question before deciding, so cancelled and refused questions are counted too.
    // Answers are consumed one per question; once they run out, the offered value stands. For a
    // number variable with answers {"many", "5"}, the first question gets "many", the engine
    // refuses it and asks again offering "many" with a problem set, and "5" is accepted.
    bool askVariable(const ReportVariable &v, const QList<LookupChoice> &choices, QString &value,
                     const QString &problem) override
    {
        asks << Ask{v.name, value, problem, choices};
        if (cancelAt)
            return false;
        if (!answers.isEmpty())
            value = answers.takeFirst();
        return true;
    }
    // Each suggested path is kept, so a test can check the name the engine proposed even when the
    // answer cancels.
    QString askDestinationFile(const QString &suggested) override
    {
        fileAsks << suggested;
        return fileAnswer;
    }
    // Stores the path instead of handing it to a desktop program.
    void openDocument(const QString &path) override { opened << path; }
};

// A fresh repository, or the test fails with the reason (an unreachable server among them).
#define FRESH(backend)                                                                                   \
    do {                                                                                                 \
        try {                                                                                            \
            TestDb::freshRepository(session, backend);                                                   \
        } catch (const AppError &e) {                                                                    \
            QFAIL(qPrintable(e.description));                                                            \
        }                                                                                                \
    } while (false)

// Hidden files are included and the list is sorted by name, so a test can compare a folder's whole
// content with an exact list and would notice any leftover partial or temporary file.
static QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as an empty string, so a missing output compares unequal to
// any expected text without a separate existence check.
static QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// All cases share one engine and one repository session. FRESH rebuilds the repository, init gives
// a new folder and cleanup resets the engine, so no state carries from one case or data row to the
// next.
class TestReportEngine : public QObject {
    Q_OBJECT

    RepositorySession session;
    // Each case calls Init on it with the repository connection and a company id before running
    // reports.
    ReportEngine engine;
    QString work; // a fresh folder per test

    // The repository connection. It also serves as the data source database when the backend is
    // PostgreSQL.
    QSqlDatabase repo() { return session.Connection(); }

    // The sales rows, in a SQLite file or in the PostgreSQL repository database; returns the
    // data source's connection string.
    QString makeSalesData(const QString &backend)
    {
        // %1 is the SoldOn column type: date on PostgreSQL, text on SQLite. The rows are the same
        // on both, so text and typed dates are checked against one expected output.
        const QString ddl = QStringLiteral(
            "Create Table Sales (Region varchar(40), Qty integer, Amount double precision, SoldOn %1, Secret text)");
        // Five rows, including a leap day (2024-02-29) and a region with an apostrophe for the
        // quoting checks. Amounts are 10.5, 20.25, 30, 1 and 4, so a minimum of 5 keeps exactly
        // three rows.
        auto fill = [](const QSqlDatabase &db) {
            const QList<QVariantList> rows = {
                {"North", 3, 10.5, "2024-01-31", "s1"}, {"South", 5, 20.25, "2024-02-29", "s2"},
                {"West", 7, 30, "2024-03-01", "s3"}, {"East", 1, 1.0, "2024-03-02", "s4"},
                {"O'Brien", 2, 4.0, "2024-03-03", "s5"}};
            for (const QVariantList &r : rows)
                Sql::exec(db, QStringLiteral("Insert Into Sales Values (?, ?, ?, ?, ?)"), r);
        };
        // On PostgreSQL the table lives in the repository database itself, and the data source
        // points back at it through postgresUri.
        if (backend == QLatin1String("postgres")) {
            Sql::exec(repo(), ddl.arg(QStringLiteral("date")));
            fill(repo());
            return postgresUri(repo());
        }
        // On SQLite the data gets its own file in the case folder, which the folder-content checks
        // in failuresLeaveNoFile expect to find.
        const QString path = QDir(work).filePath(QStringLiteral("sales.db"));
        {
            // The scoped block lets the QSqlDatabase handle die before removeDatabase; Qt warns if
            // a connection is removed while a handle to it is still alive.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(path);
            db.open();
            Sql::exec(db, ddl.arg(QStringLiteral("text")));
            // Countries and Cities exist only in the SQLite data; the lookup tests that use them
            // run only on SQLite.
            Sql::exec(db, QStringLiteral("Create Table Countries (Code text, Name text)"));
            Sql::exec(db, QStringLiteral("Insert Into Countries Values ('RO', 'Romania'), ('FR', 'France')"));
            Sql::exec(db, QStringLiteral("Create Table Cities (Country text, Name text)"));
            Sql::exec(db, QStringLiteral("Insert Into Cities Values ('RO', 'Cluj'), ('RO', 'Iasi'), ('FR', 'Lyon')"));
            fill(db);
            db.close();
        }
        // Removing the named connection lets the next call add "fixture" again without a
        // duplicate-connection warning.
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        // The "sqlite:" prefix marks the string as a SQLite file; refusedConnections shows that a
        // bare path is refused unless the data source is flagged as a file database.
        return QStringLiteral("sqlite:") + path;
    }

    // A report that uses every sheet option. The workbook case expects the sheet name "Sales:
    // 2024/Q1" to come out as "Sales_ 2024_Q1".
    Report salesReport(int dataSource)
    {
        Report r;
        r.name = QStringLiteral("Sales");
        r.sheetName = QStringLiteral("Sales: 2024/Q1");
        r.title = QStringLiteral("Monthly sales");
        r.gridLines = QStringLiteral("0");
        r.autoFilters = QStringLiteral("1");
        r.freeze = QStringLiteral("1");
        r.fontName = QStringLiteral("Arial");
        r.fontSize = 10;
        // Per column, the third field is the width (20 and 12 are read back), the fourth hides the
        // column (Secret is column E) and the fifth adds a SUM total (Qty and Amount).
        r.columns = {{"Region", 0, 20, false, false}, {"Qty", 0, 0, false, true}, {"Amount", 2, 12, false, true},
                     {"SoldOn", 3, 0, false, false}, {"Secret", 0, 0, true, false}};
        r.dataSource = dataSource;
        // Aliases are double-quoted so PostgreSQL keeps their case; unquoted identifiers would
        // fold to lower case and the header checks would fail. :MinAmount is bound from the
        // variable added in the test.
        r.sql = QStringLiteral("Select Region As \"Region\", Qty As \"Qty\", Amount As \"Amount\", SoldOn As \"SoldOn\", "
                               "Secret As \"Secret\" From Sales Where Amount >= :MinAmount Order By Region");
        return r;
    }

private Q_SLOTS:
    // The static counter names the folders case1, case2 and so on, so every test function and
    // every data row writes into a folder no earlier case has used.
    void init()
    {
        static int n = 0;
        work = QDir(TestDb::tempDir()).filePath(QStringLiteral("case%1").arg(++n));
        QDir().mkpath(work);
    }

    void cleanup()
    {
        engine = ReportEngine(); // lets go of the repository connection
    }

    // Adds the backend column, so the case runs once for each repository backend TestDb provides.
    void workbook_data() { TestDb::addBackends(); }
    // With MinAmount defaulting to 5, North (10.5), South (20.25) and West (30) remain, ordered by
    // region. The layout is a title row, a blank row, the header in row 3, data in rows 4 to 6 and
    // the total in row 7, which gives SUM(B4:B6), a filter over A3:E6 and a freeze at A4.
    void workbook()
    {
        QFETCH(QString, backend);
        FRESH(backend);
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("Sales data"), makeSalesData(backend));
        addVariable(repo(), ds, QStringLiteral("MinAmount"), 2, QStringLiteral("Minimum amount"), QStringLiteral("5"));
        const int id = addReport(repo(), salesReport(ds));
        const QString out = QDir(work).filePath(QStringLiteral("sales.xlsx"));
        // No values are given, so every variable takes its stored default.
        FixedParameterValues defaults;
        // Run returns the path it wrote, which here is the requested one.
        QCOMPARE(engine.Run(id, out, defaults), out);

        QString error;
        // readWorkbook returns an empty map and fills error when the file cannot be read, so the
        // message is shown on failure.
        const QVariantMap wb = readWorkbook(out, &error);
        QVERIFY2(!wb.isEmpty(), qPrintable(error));
        QCOMPARE(wb["sheets"].toStringList(), QStringList{QStringLiteral("Sales_ 2024_Q1")});
        const QVariantList rows = wb["rows"].toList();
        QCOMPARE(rows.size(), 7); // title, blank, header, 3 rows, total
        QCOMPARE(rows[0].toList()[0].toString(), QStringLiteral("Monthly sales"));
        QCOMPARE(rows[2].toList().mid(0, 5), (QVariantList{"Region", "Qty", "Amount", "SoldOn", "Secret"}));
        const QVariantList north = rows[3].toList();
        QCOMPARE(north[0].toString(), QStringLiteral("North"));
        // The quantity must arrive as a numeric cell, not as text that merely looks like a number.
        QCOMPARE(north[1].typeId(), QMetaType::LongLong); // a number, not the text "3"
        QCOMPARE(north[1].toInt(), 3);
        QCOMPARE(north[2].toDouble(), 10.5);
        // Date cells come back as a map with an ISO "date" entry; midnight is written in full.
        QCOMPARE(north[3].toMap()["date"].toString(), QStringLiteral("2024-01-31T00:00:00"));
        QCOMPARE(north[4].toString(), QStringLiteral("s1"));
        QCOMPARE(rows[5].toList()[0].toString(), QStringLiteral("West"));
        const QVariantList total = rows[6].toList();
        QCOMPARE(total[0].toString(), QStringLiteral("Total"));
        QCOMPARE(total[1].toString(), QStringLiteral("=SUM(B4:B6)"));
        QCOMPARE(total[2].toString(), QStringLiteral("=SUM(C4:C6)"));
        // SoldOn has no total flag, so its cell in the total row stays empty.
        QVERIFY(total[3].isNull());

        const QVariantMap widths = wb["widths"].toMap();
        // Widths are compared within one unit because the stored width is not read back exactly.
        QVERIFY(qAbs(widths["A"].toDouble() - 20) < 1);
        QVERIFY(qAbs(widths["C"].toDouble() - 12) < 1);
        QVERIFY(wb["hidden"].toMap()["E"].toBool());
        QVERIFY(!wb["hidden"].toMap()["A"].toBool());
        QCOMPARE(wb["filter"].toString(), QStringLiteral("A3:E6"));
        QCOMPARE(wb["freeze"].toString(), QStringLiteral("A4"));
        QCOMPARE(wb["grid"].toBool(), false);
        QCOMPARE(wb["font"].toList().value(0).toString(), QStringLiteral("Arial"));
        QCOMPARE(wb["font"].toList().value(1).toDouble(), 10.0);
    }

    // No sheet settings, no column rows, an empty result: still a sound workbook.
    // A frozen cell outside a worksheet (row 0, past the last row or column) freezes nothing:
    // written as given it made a workbook the spreadsheet program reports as damaged.
    void freezeCells_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("frozen");
        QTest::newRow("cell") << QStringLiteral("C4") << QStringLiteral("C4");
        QTest::newRow("lower case, blanks") << QStringLiteral(" b2 ") << QStringLiteral("B2");
        // The last cell of a worksheet, column XFD and row 1048576, is still a valid freeze point.
        QTest::newRow("last cell") << QStringLiteral("XFD1048576") << QStringLiteral("XFD1048576");
        QTest::newRow("row 0") << QStringLiteral("B0") << QString();
        QTest::newRow("past the last row") << QStringLiteral("B1048577") << QString();
        QTest::newRow("past the last column") << QStringLiteral("XFE2") << QString();
        // A1 has no rows above it and no columns to its left, so freezing there freezes nothing
        // and no pane is written.
        QTest::newRow("top left cell") << QStringLiteral("A1") << QString();
    }
    // Only the freeze setting differs between rows. Run's result is not checked here; the workbook
    // must still read back, and its freeze entry must be the expected cell or empty.
    void freezeCells()
    {
        QFETCH(QString, stored);
        QFETCH(QString, frozen);
        FRESH(QStringLiteral("sqlite"));
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        Report r;
        r.name = QStringLiteral("Frozen");
        r.freeze = stored;
        r.dataSource = ds;
        r.sql = QStringLiteral("Select Region, Qty From Sales");
        const int id = addReport(repo(), r);
        const QString out = QDir(work).filePath(QStringLiteral("frozen.xlsx"));
        FixedParameterValues defaults;
        engine.Run(id, out, defaults);
        QString error;
        const QVariantMap wb = readWorkbook(out, &error);
        QVERIFY2(!wb.isEmpty(), qPrintable(error));
        QCOMPARE(wb["freeze"].toString(), frozen);
    }

    // withSheet is false, so no title or blank row is written and the stored freeze cell B3 is not
    // applied. "Where 1 = 0" leaves only the header row, and the brackets in the name become
    // underscores in the sheet name.
    void workbookDefaults()
    {
        FRESH(QStringLiteral("sqlite"));
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        Report r;
        r.name = QStringLiteral("Empty [draft]");
        r.withSheet = false;
        r.dataSource = ds;
        r.freeze = QStringLiteral("B3");
        r.sql = QStringLiteral("Select Region, Qty From Sales Where 1 = 0");
        const int id = addReport(repo(), r);
        const QString out = QDir(work).filePath(QStringLiteral("empty.xlsx"));
        FixedParameterValues defaults;
        engine.Run(id, out, defaults);
        const QVariantMap wb = readWorkbook(out);
        QCOMPARE(wb["sheets"].toStringList(), QStringList{QStringLiteral("Empty _draft_")});
        QCOMPARE(wb["rows"].toList().size(), 1);
        QCOMPARE(wb["rows"].toList()[0].toList(), (QVariantList{"Region", "Qty"}));
        QVERIFY(wb["grid"].isNull() || wb["grid"].toBool()); // shown: the default
        QVERIFY(wb["filter"].isNull());
        QVERIFY(wb["freeze"].isNull());
    }

    // Version "Text" makes a tab-separated file: one header line, then one line per row, with no
    // title, no totals and no hidden column (Secret is missing).
    void textReport_data() { TestDb::addBackends(); }
    // Rows with Qty up to 3, ordered by Qty: East, O'Brien, North. Amounts come out as 1, 4 and
    // 10.5 with no trailing zeros. The tab inside Note becomes a space so a field cannot split the
    // line. Big is 2^53 + 1, which a double cannot hold, so it must be written exactly as an
    // integer.
    void textReport()
    {
        QFETCH(QString, backend);
        FRESH(backend);
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(backend));
        Report r = salesReport(ds);
        r.version = QStringLiteral("Text");
        r.sql = QStringLiteral("Select Region As \"Region\", Qty As \"Qty\", Amount As \"Amount\", SoldOn As \"SoldOn\", "
                               "Secret As \"Secret\", 'a' || chr(9) || 'b€' As \"Note\", 9007199254740993 As \"Big\" "
                               "From Sales Where Qty <= 3 Order By Qty");
        // SQLite spells the function char rather than chr.
        if (backend == QLatin1String("sqlite"))
            r.sql.replace(QStringLiteral("chr(9)"), QStringLiteral("char(9)"));
        const int id = addReport(repo(), r);
        const QString out = QDir(work).filePath(QStringLiteral("sales.txt"));
        FixedParameterValues defaults;
        engine.Run(id, out, defaults);
        QCOMPARE(readText(out), QStringLiteral("Region\tQty\tAmount\tSoldOn\tNote\tBig\n"
                                               "East\t1\t1\t2024-03-02\ta b€\t9007199254740993\n"
                                               "O'Brien\t2\t4\t2024-03-03\ta b€\t9007199254740993\n"
                                               "North\t3\t10.5\t2024-01-31\ta b€\t9007199254740993\n"));
    }

    // Dates come out as the data states them in every time zone, the days and hours a zone skips
    // at a clock change among them (Berlin has no 2024-03-31 02:30, Sao Paulo had no midnight on
    // 1995-10-15); numbers come out with 15 digits as Qt writes them. Run through the command-line
    // tool so that each zone is the process's own from its start.
    void datesInAnyZone_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("zone");
        // Six rows: each backend in each of three zones.
        for (const char *backend : {"sqlite", "postgres"})
            for (const char *zone : {"UTC", "Europe/Berlin", "America/Sao_Paulo"})
                QTest::addRow("%s %s", backend, zone) << QString::fromLatin1(backend) << QString::fromLatin1(zone);
    }
    // The tool is started as a child process with TZ set, so its whole run, from startup on,
    // happens in that zone.
    void datesInAnyZone()
    {
        QFETCH(QString, backend);
        QFETCH(QString, zone);
        // The tool's location comes from the build's test environment; the case fails rather than
        // being skipped when the tool is missing.
        const QString tool = qEnvironmentVariable("VELMORA_TEST_BINARY_DIR") + QStringLiteral("/apps/velmora-report");
        if (!QFileInfo::exists(tool))
            QFAIL("velmora-report is not built");
        FRESH(backend);
        const bool pg = backend == QLatin1String("postgres");
        // One stored value with what both outputs must show for it. number is a double written
        // into the N column, and numberText is its expected text, checked below against Qt's
        // 15-digit form.
        struct Case {
            const char *stored;   // as stored; a null pointer is NULL
            bool typed;           // also a value of a date column
            const char *text;     // the text report's field
            QVariant cell;        // the workbook cell: a date as ISO text, or the text kept
            double number;
            const char *numberText;
        };
        // Builds the map readWorkbook gives for a date cell, so the expected cells can be compared
        // directly.
        auto date = [](const char *iso) { return QVariant(QVariantMap{{"date", QString::fromLatin1(iso)}}); };
        // Rows with typed false are not valid dates and go only into SQLite's text column. "24:00"
        // rolls to the next midnight, an offset is dropped and the wall time kept, surrounding
        // blanks and slashes are accepted, and unpadded parts or plain words stay text. 0.1 + 0.2
        // prints as 0.3 and 96074754706947.25 as 96074754706947.3 at 15 digits. The 1899-12-31
        // cell carries no expectation, and null gives an empty field.
        const QList<Case> cases = {
            {"2024-02-29", true, "2024-02-29", date("2024-02-29T00:00:00"), 0.1 + 0.2, "0.3"},
            {"2023-02-29", false, "2023-02-29", "2023-02-29", 96074754706947.25, "96074754706947.3"},
            {"1900-02-29", false, "1900-02-29", "1900-02-29", -0.0, "0"},
            {"1899-12-31", true, "1899-12-31", QVariant(), 1e15, "1e+15"},
            {"1900-01-01", true, "1900-01-01", date("1900-01-01T00:00:00"), 1.0 / 3, "0.333333333333333"},
            {"1900-03-01", true, "1900-03-01", date("1900-03-01T00:00:00"), 1e-5, "1e-05"},
            {"1904-01-01", true, "1904-01-01", date("1904-01-01T00:00:00"), 2.5, "2.5"},
            {"1995-10-15", true, "1995-10-15", date("1995-10-15T00:00:00"), -123456.125, "-123456.125"},
            {"2024-01-31T10:15:30.250", false, "2024-01-31 10:15:30", date("2024-01-31T10:15:30.250000"), 999999999999999,
             "999999999999999"},
            {"2024-01-31 24:00", false, "2024-02-01", date("2024-02-01T00:00:00"), 12345678.9, "12345678.9"},
            {" 2024-01-31 ", false, "2024-01-31", date("2024-01-31T00:00:00"), 0, "0"},
            {"2024-01-31T10:15:00+02:00", false, "2024-01-31 10:15:00", date("2024-01-31T10:15:00"), 0, "0"},
            {"2024-03-31 02:30:00", false, "2024-03-31 02:30:00", date("2024-03-31T02:30:00"), 0, "0"},
            {"2024-1-5 9:05:00", false, "2024-1-5 9:05:00", "2024-1-5 9:05:00", 0, "0"},
            {"2024/01/31", false, "2024-01-31", date("2024-01-31T00:00:00"), 0, "0"},
            {"soon", false, "soon", "soon", 0, "0"},
            {nullptr, true, "", QVariant::fromValue(nullptr), 0, "0"},
        };
        // On PostgreSQL D is a real date column, and only typed values can be stored in it.
        const QString ddl = QStringLiteral("Create Table Dates (Ord integer, D %1, N double precision)");
        // Ord keeps the table's order so "Order By Ord" matches the case list. A null stored
        // pointer becomes an invalid QVariant, which binds as NULL.
        auto fill = [&](const QSqlDatabase &db) {
            Sql::exec(db, ddl.arg(pg ? QStringLiteral("date") : QStringLiteral("text")));
            for (int i = 0; i < cases.size(); ++i)
                if (!pg || cases[i].typed)
                    Sql::exec(db, QStringLiteral("Insert Into Dates Values (?, ?, ?)"),
                              {i, cases[i].stored ? QVariant(QString::fromLatin1(cases[i].stored)) : QVariant(),
                               cases[i].number});
        };
        QString source;
        // As in makeSalesData, PostgreSQL data lives in the repository database itself.
        if (pg) {
            fill(repo());
            source = postgresUri(repo());
        } else {
            const QString path = QDir(work).filePath(QStringLiteral("dates.db"));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
                db.setDatabaseName(path);
                db.open();
                fill(db);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
            source = QStringLiteral("sqlite:") + path;
        }
        const int ds = addDataSource(repo(), QStringLiteral("D"), source);
        Report r;
        r.dataSource = ds;
        r.columns = {{"D", 3}, {"N", 2}};
        r.sql = QStringLiteral("Select D As \"D\", N As \"N\" From Dates Order By Ord");
        // Both reports use the same query and columns and differ only in version and stored path.
        // No --output is passed, so the tool writes to each report's stored path.
        r.filePath = QDir(work).filePath(QStringLiteral("dates.xlsx"));
        const int workbookId = addReport(repo(), r);
        r.version = QStringLiteral("Text");
        r.filePath = QDir(work).filePath(QStringLiteral("dates.txt"));
        const int textId = addReport(repo(), r);

        // The tool takes a SQLite repository by its file path and a PostgreSQL one by URI.
        const QString repoArg = pg ? postgresUri(repo()) : session.DatabasePath();
        // One process per report, with the zone set only in the child's environment. A non-zero
        // exit fails the case with the tool's error output.
        for (int id : {workbookId, textId}) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TZ"), zone);
            p.setProcessEnvironment(env);
            p.start(tool, {"--repository", repoArg, "--report", QString::number(id)});
            QVERIFY(p.waitForFinished(60000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }

        // The expected text is built from the same case list, skipping rows that PostgreSQL could
        // not store, so both backends share one table.
        QString expected = QStringLiteral("D\tN\n");
        QVariantList cells;
        for (const Case &c : cases) {
            if (pg && !c.typed)
                continue;
            expected += QString::fromUtf8(c.text) + QLatin1Char('\t') + QString::fromLatin1(c.numberText) + QLatin1Char('\n');
            // Guards the case table itself: each expected number text must equal Qt's
            // 15-significant-digit form of the number.
            QCOMPARE(QString::number(c.number, 'g', 15), QString::fromLatin1(c.numberText));
            cells << c.cell;
        }
        // Comparing line lists rather than one string makes a failure point at the first differing
        // line.
        QCOMPARE(readText(r.filePath).split(QLatin1Char('\n')), expected.split(QLatin1Char('\n')));
        QString error;
        const QVariantList rows = readWorkbook(QDir(work).filePath(QStringLiteral("dates.xlsx")), &error)["rows"].toList();
        QVERIFY2(!rows.isEmpty(), qPrintable(error));
        // The extra row is the header; a report without sheet settings has no title and no totals.
        QCOMPARE(rows.size(), cells.size() + 1);
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i].isValid()) // Excel has no day before 1900-01-01: 1899-12-31 is its day 0
                QCOMPARE(rows[i + 1].toList()[0], cells[i]);
    }

    // Every day of four centuries, with and without a time, reads as Qt's own ISO reader reads it
    // in UTC; days that do not exist are no dates.
    void dateTextSweep()
    {
        // Five forms per day: date only, T-separated midnight, space-separated with milliseconds,
        // hours and minutes only, and half a second.
        const QStringList times = {QString(), QStringLiteral("T00:00:00"), QStringLiteral(" 23:59:59.999"),
                                   QStringLiteral(" 07:08"), QStringLiteral("T12:00:00.5")};
        // Years 1800 to 2199 inclusive cover four full centuries, including the century leap-year
        // rule, with five parses per day.
        for (QDate d(1800, 1, 1); d.year() < 2200; d = d.addDays(1)) {
            for (const QString &time : times) {
                const QString text = d.toString(Qt::ISODate) + time;
                // The reference for a date alone is midnight; otherwise Qt parses the text with a
                // trailing Z, so it reads it as UTC and no local zone shifts the wall time.
                const QDateTime qt = time.isEmpty() ? QDateTime(d, QTime(0, 0), Qt::UTC)
                                                    : QDateTime::fromString(text + u'Z', Qt::ISODate);
                WallDateTime w;
                // All seven fields must match, so " 07:08" must give 07:08:00.000 and ".5" must
                // give 500 ms.
                if (!ParseWallDateTime(text, w) || QDate(w.year, w.month, w.day) != qt.date()
                    || QTime(w.hour, w.minute, w.second, w.msec) != qt.time())
                    QFAIL(qPrintable(text));
            }
        }
        // Rejected: February 29 in 2023, 1900 and 2100 (not leap years), April 31, month 13, month
        // 0, year 0, day 0, the compact form, a year and month alone, and empty text.
        for (const char *text : {"2023-02-29", "1900-02-29", "2100-02-29", "2024-04-31", "2024-13-01", "2024-00-10",
                                 "0000-01-01", "2024-01-00", "20240131", "2024-01", ""}) {
            WallDateTime w;
            QVERIFY2(!ParseWallDateTime(QString::fromLatin1(text), w), text);
        }
    }

    // Answers are bound, never pasted: quotes and injection attempts are just values.
    void boundParameters_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("expected");
        for (const char *b : {"sqlite", "postgres"}) {
            // The apostrophe matches O'Brien exactly. The injection text matches no region and
            // yields only the header, and West is the plain control.
            QTest::addRow("%s quote", b) << b << "O'Brien" << "Region\nO'Brien\n";
            QTest::addRow("%s injection", b) << b << "x' Or '1'='1" << "Region\n";
            QTest::addRow("%s plain", b) << b << "West" << "Region\nWest\n";
        }
    }
    // The variable is named Region, the SQL says :region and the value is keyed REGION, so names
    // must match regardless of case. The comment text, the quoted ':x' and the casts must be left
    // alone, or binding would fail or change the rows.
    void boundParameters()
    {
        QFETCH(QString, backend);
        QFETCH(QString, region);
        QFETCH(QString, expected);
        FRESH(backend);
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(backend));
        addVariable(repo(), ds, QStringLiteral("Region"), 1, QStringLiteral("Region"));
        Report r;
        r.version = QStringLiteral("Text");
        r.dataSource = ds;
        // A cast, a quoted text with a colon and a comment must not be taken for placeholders.
        r.sql = QStringLiteral("Select Region As \"Region\" From Sales -- :NotAVariable\n"
                               "Where Region = :region And Secret <> ':x' And Cast(Qty As integer) >= 0");
        // Only PostgreSQL accepts the :: cast syntax, so this extra condition is added there
        // alone.
        if (backend == QLatin1String("postgres"))
            r.sql += QStringLiteral(" And Qty::integer >= 0");
        const int id = addReport(repo(), r);
        const QString out = QDir(work).filePath(QStringLiteral("r.txt"));
        FixedParameterValues values({{QStringLiteral("REGION"), region}});
        engine.Run(id, out, values);
        QCOMPARE(readText(out), expected);
        QCOMPARE(Sql::scalar(repo(), "Select Count(*) From ZAT_Report").toInt(), 1); // nothing else touched
    }

    void toPositional_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Each named placeholder becomes ? and its name is recorded in order, with its case kept.
        QTest::newRow("two") << "a = :A and b = :b_2" << "a = ? and b = ?" << QStringList{"A", "b_2"};
        // A name used twice takes two positions, so its value is bound twice.
        QTest::newRow("repeated") << ":x + :x" << "? + ?" << QStringList{"x", "x"};
        // Colons inside single-quoted text, double-quoted identifiers and text with a doubled
        // quote are not placeholders.
        QTest::newRow("quoted") << "':a' || \":b\" || 'it''s :c'" << "':a' || \":b\" || 'it''s :c'" << QStringList{};
        QTest::newRow("cast") << "x::int = :v" << "x::int = ?" << QStringList{"v"};
        // Each comment becomes a single space, and the newline that ends a line comment stays. The
        // ? inside the comment is dropped, so only :c is counted.
        QTest::newRow("comments") << "/* :a */ x -- :b ?\n= :c" << "  x  \n= ?" << QStringList{"c"};
        QTest::newRow("time") << "'10:30' = t" << "'10:30' = t" << QStringList{};
        // Names may contain non-ASCII letters.
        QTest::newRow("unicode") << "x = :Țară" << "x = ?" << QStringList{"Țară"};
    }
    // ToPositional returns the rewritten text and the placeholder names in order of appearance.
    void toPositional()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const PositionalSql p = ToPositional(sql);
        QCOMPARE(p.text, text);
        QCOMPARE(p.names, names);
    }

    // Typed answers: a bad number or date is refused and asked again with the reason.
    void typedVariables()
    {
        FRESH(QStringLiteral("sqlite"));
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        // The last argument sets the order in which variables are asked: MinQty first, then From.
        addVariable(repo(), ds, QStringLiteral("MinQty"), 2, QStringLiteral("Minimum quantity"), QStringLiteral("1"), {}, 1);
        addVariable(repo(), ds, QStringLiteral("From"), 3, QStringLiteral("Sold from"), QStringLiteral("2024-01-01"), {}, 2);
        Report r;
        r.version = QStringLiteral("Text");
        r.dataSource = ds;
        r.sql = QStringLiteral("Select Region From Sales Where Qty >= :MinQty And SoldOn >= :From Order By Region");
        const int id = addReport(repo(), r);
        RecordingParameters p;
        // "many" is refused and asked again with the reason; "5" is accepted. "31/31/2024" is
        // refused for the date and "2024-03-01" accepted. With Qty >= 5 and SoldOn >= 2024-03-01,
        // only West remains (South has 5 but was sold in February).
        p.answers = {"many", "5", "31/31/2024", "2024-03-01"};
        const QString out = QDir(work).filePath(QStringLiteral("t.txt"));
        engine.Run(id, out, p);
        QCOMPARE(p.asks.size(), 4);
        QCOMPARE(p.asks[0].offered, QStringLiteral("1"));
        QVERIFY(p.asks[0].problem.isEmpty());
        QCOMPARE(p.asks[1].offered, QStringLiteral("many"));
        QCOMPARE(p.asks[1].problem, QStringLiteral("The value of 'Minimum quantity' must be a number."));
        // A new variable starts from its own default, not from the previous variable's answer.
        QCOMPARE(p.asks[2].offered, QStringLiteral("2024-01-01"));
        QCOMPARE(p.asks[3].problem, QStringLiteral("The value of 'Sold from' must be a date (YYYY-MM-DD)."));
        QCOMPARE(readText(out), QStringLiteral("Region\nWest\n"));

        // Fixed values: a bad value and a missing one are errors naming the variable.
        FixedParameterValues bad({{QStringLiteral("MinQty"), QStringLiteral("x")}});
        try {
            engine.Run(id, out, bad);
            QFAIL("a bad number was accepted");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains(QStringLiteral("'MinQty'")), qPrintable(e.description));
        }
        // With the default of From cleared and no fixed value, the engine has nothing to bind and
        // must fail.
        Sql::exec(repo(), QStringLiteral("Update ZAT_Var Set DefaultValue = '' Where Name = 'From'"));
        FixedParameterValues none;
        try {
            engine.Run(id, out, none);
            QFAIL("a variable without value was accepted");
        } catch (const AppError &e) {
            QCOMPARE(e.description, QStringLiteral("The variable 'From' has no value and no default value."));
        }
        // Cancelling the question writes nothing.
        QFile::remove(out);
        RecordingParameters cancel;
        cancel.cancelAt = true;
        QCOMPARE(engine.Run(id, out, cancel), QString());
        QVERIFY(!QFileInfo::exists(out));
    }

    // A lookup list, and a cascading one: City depends on Country and is asked after it even
    // though it comes first, with the chosen country bound into its lookup.
    void cascadingLookups()
    {
        FRESH(QStringLiteral("sqlite"));
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        // City comes first by order and its lookup uses :Country, so it can only be asked once
        // Country has a value.
        const int city = addVariable(repo(), ds, QStringLiteral("City"), 1, QStringLiteral("City"), {},
                                     QStringLiteral("Select Name From Cities Where Country = :Country Order By Name"), 1);
        // A two-column lookup gives a value and a shown text, ordered by name: France (FR) before
        // Romania (RO).
        const int country = addVariable(repo(), ds, QStringLiteral("Country"), 1, QStringLiteral("Country"),
                                        QStringLiteral("FR"), QStringLiteral("Select Code, Name From Countries Order By Name"), 2);
        // City depends on Country; this dependency moves Country ahead of City in the questions.
        addDependency(repo(), city, country);
        Report r;
        r.version = QStringLiteral("Text");
        r.dataSource = ds;
        // No FROM: the answers are selected straight back, so the output shows exactly what was
        // bound.
        r.sql = QStringLiteral("Select :Country As \"C\", :City As \"T\"");
        const int id = addReport(repo(), r);
        RecordingParameters p;
        p.answers = {"RO", "Iasi"};
        const QString out = QDir(work).filePath(QStringLiteral("c.txt"));
        engine.Run(id, out, p);
        QCOMPARE(p.asks.size(), 2);
        QCOMPARE(p.asks[0].name, QStringLiteral("Country"));
        QCOMPARE(p.asks[0].offered, QStringLiteral("FR"));
        QCOMPARE(p.asks[0].choices.size(), 2);
        QCOMPARE(p.asks[0].choices[0].value, QStringLiteral("FR"));
        QCOMPARE(p.asks[0].choices[0].text, QStringLiteral("France"));
        QCOMPARE(p.asks[1].name, QStringLiteral("City"));
        // The cities for RO are Cluj and Iasi. A one-column lookup uses the same text as both
        // value and caption.
        QCOMPARE(p.asks[1].choices.size(), 2);
        QCOMPARE(p.asks[1].choices[0].value, QStringLiteral("Cluj"));
        QCOMPARE(p.asks[1].choices[1].text, QStringLiteral("Iasi"));
        QCOMPARE(readText(out), QStringLiteral("C\tT\nRO\tIasi\n"));

        // A lookup that uses a variable it does not depend on says so; a circle is refused.
        Sql::exec(repo(), QStringLiteral("Delete From ZAT_Dependences"));
        try {
            engine.Run(id, out, p);
            QFAIL("lookup ran without its value");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains(QStringLiteral("make the variable depend on 'Country'")), qPrintable(e.description));
        }
        addDependency(repo(), city, country);
        // Adding the reverse dependency makes a circle, which is refused before anything is asked.
        addDependency(repo(), country, city);
        try {
            engine.Run(id, out, p);
            QFAIL("circular dependency accepted");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains(QStringLiteral("depend on each other in a circle")), qPrintable(e.description));
        }
    }

    // Connection strings the engine cannot open are refused with a message that names the data
    // source, and nothing is written.
    void refusedConnections_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("isJet");
        QTest::addColumn<QString>("expected");
        // The flag is the fourth argument of addDataSource. A provider string is refused whether
        // or not the source is flagged as a file database, and a bare path only when it is not.
        QTest::newRow("empty") << "" << false << "its connection string is empty.";
        QTest::newRow("ole db") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb" << false << "neither";
        QTest::newRow("ole db, file db") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb" << true << "neither";
        QTest::newRow("other scheme") << "mysql://u@h/db" << true << "neither";
        QTest::newRow("plain path, not a file db") << "/tmp/whatever.db" << false << "neither";
        // A missing SQLite file is refused rather than created; the case checks afterwards that
        // nothing appeared at that path.
        QTest::newRow("missing file") << "sqlite:/nonexistent/velmora.db" << false << "does not exist";
        QTest::newRow("missing jet file") << "/nonexistent/velmora.mdb" << true << "does not exist";
        // The host is a socket folder that does not exist, so the connection fails without any
        // network wait.
        QTest::newRow("unreachable server") << "postgresql://nobody@/nodb?host=/nonexistent&port=1" << false << "cannot be opened";
    }
    // No sales data is made here, so the case folder must still be empty after the refusal: no
    // output and no stray file.
    void refusedConnections()
    {
        QFETCH(QString, connection);
        QFETCH(bool, isJet);
        QFETCH(QString, expected);
        FRESH(QStringLiteral("sqlite"));
        engine.Init(repo(), 1);
        Report r;
        r.dataSource = addDataSource(repo(), QStringLiteral("Legacy DS"), connection, isJet);
        r.sql = QStringLiteral("Select 1");
        const int id = addReport(repo(), r);
        const QString out = QDir(work).filePath(QStringLiteral("x.xlsx"));
        FixedParameterValues defaults;
        try {
            engine.Run(id, out, defaults);
            QFAIL("opened");
        } catch (const AppError &e) {
            QVERIFY2(e.description.startsWith(QStringLiteral("The data source 'Legacy DS' cannot be opened: ")),
                     qPrintable(e.description));
            QVERIFY2(e.description.contains(expected), qPrintable(e.description));
        }
        QVERIFY(filesIn(work).isEmpty());
        // Opening a SQLite file can create it; this check shows that the refused source was not
        // created.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent/velmora.db")));
    }

    // A failing query or an unwritable destination: a clear message, the old file untouched and
    // no partial file left beside it.
    void failuresLeaveNoFile_data() { TestDb::addBackends(); }
    void failuresLeaveNoFile()
    {
        QFETCH(QString, backend);
        FRESH(backend);
        engine.Init(repo(), 1);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(backend));
        Report r;
        r.dataSource = ds;
        r.sql = QStringLiteral("Select NoSuchColumn From Sales");
        const int bad = addReport(repo(), r);
        // A file with known contents stands at the destination, so the case can prove that a
        // failed run leaves it unchanged.
        const QString out = QDir(work).filePath(QStringLiteral("old.xlsx"));
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("previous");
        }
        FixedParameterValues defaults;
        try {
            engine.Run(bad, out, defaults);
            QFAIL("bad query accepted");
        } catch (const AppError &e) {
            QVERIFY2(e.description.startsWith(QStringLiteral("The SQL view of the report 'Sales' failed on the data source 'D': ")),
                     qPrintable(e.description));
        }
        QCOMPARE(readText(out), QStringLiteral("previous"));

        // Fails while rows are read (a text that is not a number in a number column on SQLite
        // is still written; a division by zero on PostgreSQL aborts mid-stream).
        if (backend == QLatin1String("postgres")) {
            // Ordered by Qty, the rows with 1, 2 and 3 are fetched before Qty 5 divides by zero,
            // so the failure comes after some rows were already read.
            r.sql = QStringLiteral("Select 10 / (Qty - 5) As q From Sales Order By Qty");
            const int midway = addReport(repo(), r);
            QVERIFY_THROWS_EXCEPTION(AppError, engine.Run(midway, out, defaults));
            QCOMPARE(readText(out), QStringLiteral("previous"));
        }

        r.sql = QStringLiteral("Select Region From Sales");
        const int good = addReport(repo(), r);
        // A regular file used as a folder in the destination path, so creating the folder below it
        // must fail.
        const QString blocker = QDir(work).filePath(QStringLiteral("a-file"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        try {
            engine.Run(good, blocker + QStringLiteral("/sub/out.xlsx"), defaults);
            QFAIL("wrote under a file");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains(QStringLiteral("cannot be created")), qPrintable(e.description));
        }
        try {
            // The case folder itself as the destination; the engine must refuse to write over a
            // folder.
            engine.Run(good, work, defaults);
            QFAIL("wrote over a folder");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains(QStringLiteral("is a folder")), qPrintable(e.description));
        }
        // Only known files may remain. On SQLite, sales.db is there too; the "." pattern keeps the
        // whole list, the other pattern keeps two names.
        QCOMPARE(filesIn(work), (QStringList{"a-file", "old.xlsx", "sales.db"}).filter(QRegularExpression(
                                    backend == QLatin1String("sqlite") ? "." : "^(a-file|old.xlsx)$")));
    }

    // Relative destinations go under the company's file server, else the documents folder; a
    // workbook always gets .xlsx; a destination chosen at run time is asked.
    void destinations()
    {
        FRESH(QStringLiteral("sqlite"));
        // The company id is read from the repository so the file server set below belongs to a
        // company that exists.
        const int company = Sql::scalar(repo(), "Select Min(IdAuthor) From ZAT_Company").toInt();
        engine.Init(repo(), company);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        Report r;
        r.dataSource = ds;
        r.sql = QStringLiteral("Select Region From Sales Order By Region");
        // A relative path with the .xls extension; the destination checks expect .xlsx in its
        // place.
        r.filePath = QStringLiteral("monthly/sales.xls");
        const int id = addReport(repo(), r);
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(engine.DestinationPath(id), QDir::cleanPath(docs + QStringLiteral("/monthly/sales.xlsx")));
        // Gives the company a file server folder (the case folder); relative destinations then
        // resolve under it instead of the documents folder.
        session.SetFileServer(company, 3, "", "", work);
        QCOMPARE(engine.DestinationPath(id), QDir::cleanPath(work + QStringLiteral("/monthly/sales.xlsx")));

        RecordingParameters p;
        engine.setParameterPrompter(&p);
        // With the first flag false, the file is written to its destination and not opened, as
        // p.opened stays empty.
        QVERIFY(engine.Generate(id, false, false, true, 0));
        QVERIFY(QFileInfo::exists(work + QStringLiteral("/monthly/sales.xlsx")));
        QVERIFY(p.opened.isEmpty());

        r.filePath.clear();
        r.name = QStringLiteral("Ask: me");
        r.version = QStringLiteral("Text");
        r.destinationAtRuntime = true;
        const int asked = addReport(repo(), r);
        // With no stored path, the file name comes from the report name, with ':' replaced by '_',
        // plus .txt for a text report.
        QCOMPARE(engine.DestinationPath(asked), QDir::cleanPath(work + QStringLiteral("/Ask_ me.txt")));
        // fileAnswer is still empty, so the destination question counts as cancelled and nothing
        // is generated.
        QVERIFY(!engine.Generate(asked, true, false, true, 0)); // cancelled
        QCOMPARE(p.fileAsks, QStringList{QDir::cleanPath(work + QStringLiteral("/Ask_ me.txt"))});
        p.fileAnswer = QDir(work).filePath(QStringLiteral("chosen.txt"));
        QVERIFY(engine.Generate(asked, true, false, true, 0));
        QCOMPARE(p.opened, QStringList{p.fileAnswer});
        QCOMPARE(readText(p.fileAnswer), QStringLiteral("Region\nEast\nNorth\nO'Brien\nSouth\nWest\n"));
    }

    // New report: a fresh file in the temporary folder, opened, destination untouched. Existing
    // workbook: opened as it is when present, generated first when not.
    void entries()
    {
        FRESH(QStringLiteral("sqlite"));
        // Company 0 has no file server, so the stored absolute path is used as it stands.
        engine.Init(repo(), 0);
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        Report r;
        r.dataSource = ds;
        r.sql = QStringLiteral("Select Region From Sales");
        r.filePath = QDir(work).filePath(QStringLiteral("dest.xlsx"));
        const int id = addReport(repo(), r);
        RecordingParameters p;
        engine.setParameterPrompter(&p);

        // With true, a fresh temporary workbook is written and opened; the stored destination is
        // not created.
        const QString fresh = engine.OpenReport(id, true);
        QVERIFY(fresh.startsWith(QDir::tempPath()));
        QVERIFY(fresh.endsWith(QStringLiteral(".xlsx")));
        QCOMPARE(p.opened, QStringList{fresh});
        QVERIFY(!QFileInfo::exists(r.filePath));
        // With false, another temporary file is written but not opened, so the open count stays at
        // one.
        const QString second = engine.OpenReport(id, false);
        QVERIFY(second != fresh);
        QCOMPARE(p.opened.size(), 1);
        QFile::remove(fresh);
        QFile::remove(second);

        // The destination does not exist yet, so it is generated first and then opened.
        engine.OpenInExisting(id); // none yet: generated, then opened
        QCOMPARE(p.opened.last(), r.filePath);
        QVERIFY(QFileInfo::exists(r.filePath));
        QFile::remove(r.filePath);
        {
            QFile f(r.filePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        // The destination now exists with other content; it is opened as is and not rewritten.
        engine.OpenInExisting(id);
        QCOMPARE(p.opened.size(), 3);
        QCOMPARE(readText(r.filePath), QStringLiteral("kept"));

        QVERIFY(engine.Generate(id, true, true, true, 0));
        // Six rows: the header and the five regions.
        QCOMPARE(readWorkbook(r.filePath)["rows"].toList().size(), 6);
        QVERIFY(engine.Generate(id, false, false, false, 0)); // not saved: a scratch file
        QVERIFY(engine.lastOutputPath().startsWith(QDir::tempPath()));
        QFile::remove(engine.lastOutputPath());
    }

    void importDocument_data() { TestDb::addBackends(); }
    void importDocument()
    {
        QFETCH(QString, backend);
        FRESH(backend);
        engine.Init(repo(), 1);
        // Quotes and spaces in the file name must survive into the report's name and path.
        const QString doc = QDir(work).filePath(QStringLiteral("Budget 'draft' 2024.xlsx"));
        {
            QFile f(doc);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // An empty path imports nothing and returns 0.
        QCOMPARE(engine.ImportDocument(1, 0, 0, QString(), repo()), 0);
        const int first = engine.ImportDocument(1, 0, 0, doc, repo());
        // Importing the same document twice makes two reports with increasing ids; duplicates are
        // not merged.
        const int second = engine.ImportDocument(1, 0, 0, doc, repo());
        QVERIFY(first > 0 && second > first);
        const ReportItem item = session.GetReport(first);
        // The report name is the file's base name without its extension.
        QCOMPARE(item.Name, QStringLiteral("Budget 'draft' 2024"));
        QCOMPARE(item.Version, QStringLiteral("Exchange"));
        QCOMPARE(item.FilePath, doc);
        QCOMPARE(item.IdExtension, 10);
        QCOMPARE(item.IdCateg, 1);
        QVERIFY(qAbs(item.Modified.secsTo(QDateTime::currentDateTime())) < 60);
        // Both imports went into category 1.
        const ReportRows rows = session.GetReportRows(1);
        QCOMPARE(rows.size(), 2);
        // A missing file, category 2 and category 999 each throw, and the report count below shows
        // that none of them added a row.
        QVERIFY_THROWS_EXCEPTION(AppError, engine.ImportDocument(1, 0, 0, doc + QStringLiteral(".missing"), repo()));
        QVERIFY_THROWS_EXCEPTION(AppError, engine.ImportDocument(2, 0, 0, doc, repo()));
        QVERIFY_THROWS_EXCEPTION(AppError, engine.ImportDocument(999, 0, 0, doc, repo()));
        QCOMPARE(Sql::scalar(repo(), "Select Count(*) From ZAT_Report").toInt(), 2);
    }


    // ---- console: options window
    void optionsWindow()
    {
        // A window with the two checkable menu actions, found by object name, which the options
        // window and SetOpenMode keep in step with the chosen mode.
        QMainWindow main;
        QAction *ex = main.menuBar()->addAction(QStringLiteral("Create report in existing workbook"));
        ex->setObjectName(QStringLiteral("mnuOpExRep"));
        ex->setCheckable(true);
        QAction *nw = main.menuBar()->addAction(QStringLiteral("Create new report"));
        nw->setObjectName(QStringLiteral("mnuOpNewRep"));
        nw->setCheckable(true);
        RepositorySession &s = TestDb::freshAppSession(QStringLiteral("sqlite"));
        App::CurrentCompanyId = Sql::scalar(s.Connection(), "Select Min(IdAuthor) From ZAT_Company").toInt();
        s.SetFileServer(App::CurrentCompanyId, 3, "", "", QStringLiteral("/srv/old"));
        // Both the menu and the stored setting start in existing-workbook mode, so each block
        // below can see what changed.
        SetOpenMode(&main, true);
        SaveSetting("DB", "ExistingReport", "1");

        // Cancel saves nothing.
        {
            frmOptions w(&main);
            w.optExistingReport->setChecked(true);
            w.txtFileDir->setText(QStringLiteral("/srv/x"));
            // Cancel must leave both the stored mode and the company's file server as they were.
            w.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
            QCOMPARE(GetSetting("DB", "ExistingReport"), QStringLiteral("1"));
            QCOMPARE(s.GetFileServer(App::CurrentCompanyId), QStringLiteral("/srv/old"));
        }
        // It opens on what is in force: OK untouched changes nothing.
        {
            frmOptions w(&main);
            QCOMPARE(w.windowTitle(), QStringLiteral("Options"));
            QCOMPARE(w.Label1->text(), QStringLiteral("On DblClick() report open :"));
            QCOMPARE(w.optExistingReport->text(), QStringLiteral("Existing report"));
            QCOMPARE(w.optNewREport->text(), QStringLiteral("New report"));
            QCOMPARE(w.Label2->text(), QStringLiteral("File server"));
            QCOMPARE(w.cmdOK->text(), QStringLiteral("&OK"));
            QCOMPARE(w.cmdCancel->text(), QStringLiteral("&Cancel"));
            QVERIFY(w.optExistingReport->isChecked());
            QCOMPARE(w.txtFileDir->text(), QStringLiteral("/srv/old"));
            w.show();
            // Accepting without changes writes the same values back, leaving the setting, the menu
            // and the file server unchanged.
            w.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(GetSetting("DB", "ExistingReport"), QStringLiteral("1"));
            QVERIFY(ex->isChecked());
            QCOMPARE(s.GetFileServer(App::CurrentCompanyId), QStringLiteral("/srv/old"));
        }
        // New report and no file server.
        {
            frmOptions w(&main);
            w.optNewREport->setChecked(true);
            // An empty field clears the company's file server.
            w.txtFileDir->clear();
            w.show();
            w.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(GetSetting("DB", "ExistingReport"), QStringLiteral("0"));
            QVERIFY(nw->isChecked());
            QVERIFY(!ex->isChecked());
            QVERIFY(!App::OpenInExistingWorkbook);
            QCOMPARE(s.GetFileServer(App::CurrentCompanyId), QString());
        }
        // Existing report with a file server.
        {
            frmOptions w(&main);
            w.optExistingReport->setChecked(true);
            // Non-ASCII characters in the folder path are stored and read back unchanged.
            w.txtFileDir->setText(QStringLiteral("/srv/reports ĂȘ"));
            w.cmdOK->click();
            QCOMPARE(GetSetting("DB", "ExistingReport"), QStringLiteral("1"));
            QVERIFY(ex->isChecked());
            QVERIFY(!nw->isChecked());
            QVERIFY(App::OpenInExistingWorkbook);
            QCOMPARE(s.GetFileServer(App::CurrentCompanyId), QStringLiteral("/srv/reports ĂȘ"));
        }
        // A failure is reported with the origin and the window stays open.
        {
            ScriptedPrompter p;
            frmOptions w(&main);
            w.show();
            // Dropping the connection and pointing the session at a database that does not exist
            // makes saving fail. The error is shown once, naming the handler, and the window stays
            // open without being accepted.
            s.ResetConnection();
            s.setDatabasePath(QStringLiteral("/nonexistent/velmora.mdb"));
            w.cmdOK->click();
            QCOMPARE(p.calls.size(), 1);
            QVERIFY(p.last().text.endsWith(QStringLiteral("Origin : cmdOK_Click()")));
            QVERIFY(w.isVisible());
            QVERIFY(w.result() != int(QDialog::Accepted));
        }
        // A file server that cannot be read is not shown as empty, where OK would erase it: the
        // window does not open, and the failure is swallowed.
        {
            // Reading the file server fails on the broken session, so ShowOptions opens nothing
            // and shows no message.
            ScriptedPrompter p;
            ShowOptions(&main);
            QCOMPARE(p.calls.size(), 0);
        }
        // Shown modally from the menu.
        TestDb::freshAppSession(QStringLiteral("sqlite"));
        bool seen = false;
        // The timer fires once ShowOptions has entered the modal loop; it checks which modal
        // widget is active and cancels it so the call returns.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmOptions *>(QApplication::activeModalWidget());
            seen = w != nullptr;
            if (w)
                w->cmdCancel->click();
        });
        ShowOptions(&main);
        QTRY_VERIFY(seen);
        // Resets the shared company id so later cases start from company 0.
        App::CurrentCompanyId = 0;
    }

    void storedOpenMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("existing");
        // Only the stored text "1" means existing-workbook mode; a missing key, "0", "2" or any
        // other text means new-report mode.
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("text") << "yes" << false;
    }
    void storedOpenMode()
    {
        QFETCH(QString, stored);
        QFETCH(bool, existing);
        // The key is removed first so the "missing" row really has no stored value.
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora")).remove(QStringLiteral("DB/ExistingReport"));
        if (!stored.isNull())
            SaveSetting("DB", "ExistingReport", stored);
        QMainWindow main;
        QAction *ex = main.menuBar()->addAction(QStringLiteral("x"));
        ex->setObjectName(QStringLiteral("mnuOpExRep"));
        QAction *nw = main.menuBar()->addAction(QStringLiteral("n"));
        nw->setObjectName(QStringLiteral("mnuOpNewRep"));
        // Starts from the opposite mode so the case can see ApplyStoredOpenMode change the flag
        // and both menu checks.
        App::OpenInExistingWorkbook = !existing;
        ApplyStoredOpenMode(&main);
        QCOMPARE(App::OpenInExistingWorkbook, existing);
        QCOMPARE(ex->isChecked(), existing);
        QCOMPARE(nw->isChecked(), !existing);
    }

    // ---- console: the workbook entries
    void workbookCommands()
    {
        RepositorySession &s = TestDb::freshAppSession(QStringLiteral("sqlite"));
        App::CurrentCompanyId = 0;
        QSqlDatabase db = s.Connection();
        const int ds = addDataSource(db, QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        Report r;
        r.dataSource = ds;
        r.sql = QStringLiteral("Select Region From Sales");
        r.filePath = QDir(work).filePath(QStringLiteral("dest.xlsx"));
        const int id = addReport(db, r);
        QStringList opened;
        // Paths are collected instead of being handed to a desktop program, so opening can be
        // counted without side effects.
        ConsoleReportPrompter::setDocumentOpener([&](const QString &path) { opened << path; });
        ScriptedPrompter p;

        QMainWindow main;
        QAction *ex = main.menuBar()->addAction(QStringLiteral("x"));
        ex->setObjectName(QStringLiteral("mnuOpExRep"));
        QAction *nw = main.menuBar()->addAction(QStringLiteral("n"));
        nw->setObjectName(QStringLiteral("mnuOpNewRep"));
        // The stored mode is set, then the menu checks are overridden; OpenReportByMode follows
        // the checked action, as the first block shows.
        SetOpenMode(&main, false);

        // Neither mode checked: nothing at all.
        ex->setChecked(false);
        nw->setChecked(false);
        WorkbookCommands::OpenReportByMode(&main, id);
        QVERIFY(opened.isEmpty());
        QVERIFY(!QFileInfo::exists(r.filePath));
        // New report: a fresh file, the destination untouched.
        nw->setChecked(true);
        WorkbookCommands::OpenReportByMode(&main, id);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].startsWith(QDir::tempPath()));
        QVERIFY(!QFileInfo::exists(r.filePath));
        QFile::remove(opened[0]);
        // Existing workbook: the destination written and opened.
        nw->setChecked(false);
        ex->setChecked(true);
        WorkbookCommands::OpenReportByMode(&main, id);
        QCOMPARE(opened.last(), r.filePath);
        QVERIFY(QFileInfo::exists(r.filePath));
        QFile::remove(r.filePath);

        // Enter: new-report mode writes the destination and opens it.
        App::OpenInExistingWorkbook = false;
        // With OpenInExistingWorkbook false, Enter writes the destination and opens it.
        WorkbookCommands::OpenReportOnEnter(id);
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.last(), r.filePath);
        // Enter in existing mode opens what is there without rewriting it.
        {
            QFile f(r.filePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("user's edits");
        }
        App::OpenInExistingWorkbook = true;
        // In existing mode, Enter opens the file that is there; the edited text must survive.
        WorkbookCommands::OpenReportOnEnter(id);
        QCOMPARE(opened.size(), 4);
        QCOMPARE(readText(r.filePath), QStringLiteral("user's edits"));
        App::OpenInExistingWorkbook = false;
        // Successful opens show no message at all.
        QVERIFY(p.calls.isEmpty());

        // Process: written, not opened, and said so.
        WorkbookCommands::ProcessReport(id);
        QCOMPARE(opened.size(), 4);
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.last().text, QStringLiteral("The report was succesfully processed!"));
        QCOMPARE(p.last().title, QStringLiteral("Information"));
        QCOMPARE(p.last().icon, Prompter::Icon::Information);
        QCOMPARE(readWorkbook(r.filePath)["rows"].toList().size(), 6);

        // A failure: the error box with the entry's origin, no success message.
        Sql::exec(db, QStringLiteral("Update ZAT_DataSource Set DataSourceString = 'odbc:x' Where IdDataSource = %1").arg(ds));
        p.clear();
        WorkbookCommands::ProcessReport(id);
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.last().icon, Prompter::Icon::Critical);
        QVERIFY(p.last().text.endsWith(QStringLiteral("Origin : modMain.mnuProcessRep_Click()")));
        p.clear();
        WorkbookCommands::CreateNewReport(id);
        QVERIFY(p.last().text.endsWith(QStringLiteral("Origin : modMain.mnuOpNewRep_Click()")));
        WorkbookCommands::CreateReportInExistingWorkbook(id);
        QVERIFY(p.last().text.endsWith(QStringLiteral("Origin : modMain.mnuOpExRep_Click()")));
        WorkbookCommands::OpenReportOnEnter(id);
        QVERIFY(p.last().text.endsWith(QStringLiteral("Origin : modMain.lstRep_KeyDown()")));
        WorkbookCommands::OpenReportByMode(&main, id);
        QVERIFY(p.last().text.endsWith(QStringLiteral("Origin : modMain.lstRep_DblClick()")));
        // Restores the default opener so later cases use the desktop's.
        ConsoleReportPrompter::setDocumentOpener(nullptr);
    }

    // A run through the main window: the status bar says where the file went, and when the
    // desktop's opener finds no program for it the console says so and offers its folder or path.
    void unopenedFileIsOffered()
    {
        RepositorySession &s = TestDb::freshAppSession(QStringLiteral("sqlite"));
        App::CurrentCompanyId = 0;
        const int ds = addDataSource(s.Connection(), QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        Report r;
        r.dataSource = ds;
        r.sql = QStringLiteral("Select Region From Sales");
        r.filePath = QDir(work).filePath(QStringLiteral("opened.xlsx"));
        const int id = addReport(s.Connection(), r);
        // The desktop's opener, first on PATH: no program for a file, a folder opens.
        QTemporaryDir bin;
        const QString asked = bin.filePath(QStringLiteral("asked"));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The fake opener appends its argument to a log and exits with success only for a folder,
        // so files appear to have no program while folders open.
        opener.write("#!/bin/sh\necho \"$1\" >> '" + asked.toUtf8() + "'\n[ -d \"$1\" ]\n");
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        opener.close();
        const QByteArray path = qgetenv("PATH");
        // Prepended, so this opener is found before any real one; the old PATH is restored at the
        // end.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        // Clears any test opener, so the console uses the desktop opener found on PATH.
        ConsoleReportPrompter::setDocumentOpener(nullptr);
        ScriptedPrompter p;
        // The answers to the two offers, by index into the choices: the first run copies the path,
        // the second opens the folder.
        p.chosen << 1 << 0; // copy the path, then open the folder

        // Destroying the old instance makes the main window reload its list from this repository.
        frmMain::destroyInstance();
        frmMain *m = frmMain::instance();
        m->show();
        QVERIFY(QTest::qWaitForWindowExposed(m));
        m->mnuOpExRep->setChecked(true);
        QTreeWidgetItem *row = ItemData::findByKey(m->lstRep, QStringLiteral("r%1").arg(id));
        QVERIFY(row);
        const QPoint at = m->lstRep->visualItemRect(row).center();
        // Each double-click writes the workbook. The opener fails on the file, so the offer
        // appears; QTRY waits because it is shown after the click returns. The message joins its
        // lines with \r.
        for (int run = 0; run < 2; ++run) {
            QTest::mouseClick(m->lstRep->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(m->lstRep->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(m->lblOutput->text(), QStringLiteral("Written: ") + r.filePath);
            QTRY_COMPARE(p.calls.size(), run + 1);
            QCOMPARE(p.calls[run].text, QStringLiteral("The report was written to\r%1\rbut no program opened it.").arg(r.filePath));
            QCOMPARE(p.calls[run].choices, (QStringList{"Open &folder", "&Copy path", "Close"}));
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), r.filePath);
        // The log shows the file offered twice and then the folder, opened by the second answer.
        QTRY_COMPARE(readText(asked), r.filePath + '\n' + r.filePath + '\n' + work + '\n');
        // Opening the folder succeeded, so no further message follows.
        QCOMPARE(p.calls.size(), 2); // the folder opened: nothing more to say

        // Enter in existing-workbook mode opens the file as it is (and the offer follows again).
        App::OpenInExistingWorkbook = true;
        m->lstRep->setFocus();
        m->lstRep->setCurrentItem(row);
        // Enter in existing mode opens the file as it is, so the status reads "Opened:". The
        // opener fails on the file again, so a third offer appears.
        QTest::keyClick(m->lstRep, Qt::Key_Return);
        QCOMPARE(m->lblOutput->text(), QStringLiteral("Opened: ") + r.filePath);
        QTRY_COMPARE(p.calls.size(), 3);
        App::OpenInExistingWorkbook = false;
        // Restores PATH and the main window so later cases see neither the fake opener nor this
        // window.
        qputenv("PATH", path);
        frmMain::destroyInstance();
    }

    // The parameter dialog: caption, default, lookup list; cancel produces nothing.
    void parameterDialog()
    {
        RepositorySession &s = TestDb::freshAppSession(QStringLiteral("sqlite"));
        QSqlDatabase db = s.Connection();
        const int ds = addDataSource(db, QStringLiteral("D"), makeSalesData(QStringLiteral("sqlite")));
        // Country has a two-column lookup with default FR and is asked first; MinQty is a number
        // variable with default 2, asked second.
        addVariable(db, ds, QStringLiteral("Country"), 1, QStringLiteral("Country"), QStringLiteral("FR"),
                    QStringLiteral("Select Code, Name From Countries Order By Name"), 1);
        addVariable(db, ds, QStringLiteral("MinQty"), 2, QStringLiteral("Minimum quantity"), QStringLiteral("2"), {}, 2);
        Report r;
        r.version = QStringLiteral("Text");
        r.dataSource = ds;
        r.sql = QStringLiteral("Select :Country As \"C\", Count(*) As \"N\" From Sales Where Qty >= :MinQty");
        r.filePath = QDir(work).filePath(QStringLiteral("p.txt"));
        const int id = addReport(db, r);
        ScriptedPrompter p;

        QStringList captions;
        int step = 0;
        // Reschedules itself until a parameter dialog is modal. Step 0 picks Romania from the
        // combo. Step 1 types "lots" into the number field, which is refused. Step 2 sees the
        // refusal text and answers 5. Each step clicks OK and queues the next.
        std::function<void()> answer = [&] {
            auto *w = qobject_cast<frmReportParameter *>(QApplication::activeModalWidget());
            if (!w) {
                QTimer::singleShot(0, answer);
                return;
            }
            captions << w->lblCaption->text();
            if (step == 0) {
                QVERIFY(w->cmbValue->isVisible());
                QVERIFY(!w->txtValue->isVisible());
                QCOMPARE(w->cmbValue->count(), 2);
                QCOMPARE(w->cmbValue->currentText(), QStringLiteral("France"));
                w->cmbValue->setCurrentIndex(1); // Romania
            } else if (step == 1) {
                QVERIFY(w->txtValue->isVisible());
                QCOMPARE(w->txtValue->text(), QStringLiteral("2"));
                w->txtValue->setText(QStringLiteral("lots"));
            } else {
                QCOMPARE(w->lblProblem->text(), QStringLiteral("The value of 'Minimum quantity' must be a number."));
                w->txtValue->setText(QStringLiteral("5"));
            }
            ++step;
            w->cmdOK->click();
            if (step < 3)
                QTimer::singleShot(0, answer);
        };
        QTimer::singleShot(0, answer);
        // Blocks in the dialogs' modal loops while the timer answers them; QTRY then waits for all
        // three steps.
        WorkbookCommands::ProcessReport(id);
        QTRY_COMPARE(step, 3);
        // A number variable's caption adds "(number)", and the refused question keeps the same
        // caption.
        QCOMPARE(captions, (QStringList{"Country :", "Minimum quantity (number) :", "Minimum quantity (number) :"}));
        // With Qty >= 5, South (5) and West (7) remain, so the count is 2 and the country is the
        // chosen RO.
        QCOMPARE(readText(r.filePath), QStringLiteral("C\tN\nRO\t2\n"));
        QCOMPARE(p.messages(), QStringList{QStringLiteral("The report was succesfully processed!")});

        QFile::remove(r.filePath);
        p.clear();
        bool cancelled = false;
        // Cancelling the only question must end the run with no file and no message.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmReportParameter *>(QApplication::activeModalWidget());
            if (w) {
                w->cmdCancel->click();
                cancelled = true;
            }
        });
        WorkbookCommands::ProcessReport(id);
        QTRY_VERIFY(cancelled);
        QVERIFY(p.calls.isEmpty());
        QVERIFY(!QFileInfo::exists(r.filePath));
    }

    void importDocumentCommand()
    {
        RepositorySession &s = TestDb::freshAppSession(QStringLiteral("sqlite"));
        QTreeWidget lstRep;
        lstRep.setColumnCount(5);
        auto *old = new QTreeWidgetItem(&lstRep, QStringList{QStringLiteral("Old")});
        old->setSelected(true);
        ScriptedPrompter p;

        // Category 0 is refused with an exclamation box before any file is asked for.
        QCOMPARE(WorkbookCommands::ImportDocument(&lstRep, 0), 0);
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.last().text, QStringLiteral("Select parent folder!"));
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);

        p.clear();
        // No file is queued in the prompter, so the open dialog counts as cancelled: nothing is
        // added to the list or the repository.
        QCOMPARE(WorkbookCommands::ImportDocument(&lstRep, 1), 0); // cancelled dialog
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.last().kind, QStringLiteral("open"));
        QCOMPARE(lstRep.topLevelItemCount(), 1);
        QCOMPARE(Sql::scalar(s.Connection(), "Select Count(*) From ZAT_Report").toInt(), 0);

        const QString doc = QDir(work).filePath(QStringLiteral("notes.txt"));
        {
            QFile f(doc);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The queued path answers the next open dialog.
        p.files.enqueue(doc);
        const int id = WorkbookCommands::ImportDocument(&lstRep, 1);
        QVERIFY(id > 0);
        // The imported report is appended to the list as a new row, keyed by its id, and becomes
        // the only selected and current row.
        QCOMPARE(lstRep.topLevelItemCount(), 2);
        QTreeWidgetItem *row = lstRep.topLevelItem(1);
        QCOMPARE(ItemData::key(row), QStringLiteral("r%1").arg(id));
        QCOMPARE(row->text(0), QStringLiteral("notes"));
        QCOMPARE(row->text(2), QStringLiteral("Exchange"));
        QVERIFY(!row->text(3).isEmpty());
        QVERIFY(row->isSelected());
        QVERIFY(!old->isSelected());
        QCOMPARE(lstRep.currentItem(), row);
        // A text document gets a different extension id from the workbook in importDocument.
        QCOMPARE(s.GetReport(id).IdExtension, 5);
    }

    void userReports()
    {
        RepositorySession &s = TestDb::freshAppSession(QStringLiteral("sqlite"));
        QSqlDatabase db = s.Connection();
        const int me = s.CurrentUserId();
        const int app = Sql::insert(db, "ZAT_App", "IdApp", {{"AppName", "Sales app"}});
        const int other = Sql::insert(db, "ZAT_UserApp", "IdUserApp",
                                      {{"IdApp", app}, {Sql::userColumn(), "ana"}, {"UserFName", "Ana"}, {"UserLName", "Pop"}});
        const int roleA = Sql::insert(db, "ZAT_Role", "IdRole", {{"Role", "Accounting"}});
        const int roleB = Sql::insert(db, "ZAT_Role", "IdRole", {{"Role", "Board"}});
        Report r;
        r.sql = QStringLiteral("Select 1");
        r.name = QStringLiteral("zeta");
        const int zeta = addReport(db, r);
        r.name = QStringLiteral("Alpha");
        const int alpha = addReport(db, r);
        r.name = QStringLiteral("Deleted one");
        const int gone = addReport(db, r);
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IsDeleted = 1 Where IdReport = %1").arg(gone));
        // Roles A and B both give Alpha; A gives zeta; B gives the deleted report. The current
        // user holds both roles, the other user only B.
        for (auto [role, report] : {std::pair{roleA, zeta}, {roleA, alpha}, {roleB, alpha}, {roleB, gone}})
            Sql::insert(db, "ZAT_Role_Report", "IdLeg", {{"IdRole", role}, {"IdReport", report}});
        Sql::insert(db, "ZAT_UserApp_Role", "IdLeg", {{"IdUserApp", me}, {"IdRole", roleA}});
        Sql::insert(db, "ZAT_UserApp_Role", "IdLeg", {{"IdUserApp", me}, {"IdRole", roleB}});
        Sql::insert(db, "ZAT_UserApp_Role", "IdLeg", {{"IdUserApp", other}, {"IdRole", roleB}});

        // Opens on the current user, listing that user's reports from all roles.
        UserReportsDialog w(0, 0, me);
        QCOMPARE(w.cmbUser->count(), 2);
        QCOMPARE(w.cmbUser->currentData(ItemData::TagRole).toInt(), me);
        // The deleted report is left out, and Alpha lists both roles that grant it, joined with a
        // comma.
        QCOMPARE(w.lstReports->topLevelItemCount(), 2);
        QCOMPARE(w.lstReports->topLevelItem(0)->text(0), QStringLiteral("Alpha"));
        QCOMPARE(w.lstReports->topLevelItem(0)->text(3), QStringLiteral("Accounting, Board"));
        QCOMPARE(w.lstReports->topLevelItem(1)->text(0), QStringLiteral("zeta"));
        const int at = ItemData::findComboKey(w.cmbUser, QStringLiteral("k%1").arg(other));
        // Each user entry shows the login, then the full name, then the application in
        // parentheses.
        QVERIFY(w.cmbUser->itemText(at).startsWith(QStringLiteral("ana - Ana Pop (Sales app)")));
        w.cmbUser->setCurrentIndex(at);
        // The other user holds only role B, and B's other report is deleted, so Alpha alone
        // remains.
        QCOMPARE(w.lstReports->topLevelItemCount(), 1);
        QCOMPARE(ItemData::key(w.lstReports->topLevelItem(0)), QStringLiteral("r%1").arg(alpha));
    }


    // ---- the command-line tool
    void commandLine_data() { TestDb::addBackends(); }
    void commandLine()
    {
        QFETCH(QString, backend);
        const QString tool = qEnvironmentVariable("VELMORA_TEST_BINARY_DIR") + QStringLiteral("/apps/velmora-report");
        if (!QFileInfo::exists(tool))
            QFAIL("velmora-report is not built");
        FRESH(backend);
        const QString repoArg = backend == QLatin1String("sqlite") ? session.DatabasePath() : postgresUri(repo());
        const int ds = addDataSource(repo(), QStringLiteral("D"), makeSalesData(backend));
        addVariable(repo(), ds, QStringLiteral("Region"), 1, QStringLiteral("Region"));
        addVariable(repo(), ds, QStringLiteral("MinQty"), 2, QStringLiteral("Minimum"), QStringLiteral("0"));
        Report r;
        r.version = QStringLiteral("Text");
        r.dataSource = ds;
        r.filePath = QDir(work).filePath(QStringLiteral("dest.txt"));
        r.sql = QStringLiteral("Select Region As \"Region\", Qty As \"Qty\" From Sales Where Region = :Region And Qty >= :MinQty");
        const int id = addReport(repo(), r);
        // Runs the tool, waits up to 60 seconds and returns its exit code, or -1 if it crashed.
        // Both outputs are trimmed so messages compare without trailing newlines.
        auto run = [&](const QStringList &args, QString *out, QString *err) {
            QProcess p;
            p.start(tool, args);
            p.waitForFinished(60000);
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            *err = QString::fromUtf8(p.readAllStandardError()).trimmed();
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString out, err;
        const QStringList base = {"--repository", repoArg, "--report", QString::number(id)};
        // MinQty defaults to 0, so Region alone selects O'Brien. On success the tool prints the
        // path it wrote.
        QCOMPARE(run(base + QStringList{"--set", "Region=O'Brien"}, &out, &err), 0);
        QCOMPARE(out, r.filePath);
        QCOMPARE(readText(r.filePath), QStringLiteral("Region\tQty\nO'Brien\t2\n"));
        const QString other = QDir(work).filePath(QStringLiteral("other.txt"));
        // A lower-case name is accepted, and --output replaces the stored destination.
        QCOMPARE(run(base + QStringList{"--set", "region=West", "--set", "MinQty=7", "--output", other}, &out, &err), 0);
        QCOMPARE(out, other);
        QCOMPARE(readText(other), QStringLiteral("Region\tQty\nWest\t7\n"));

        // A variable with no value and no default is a run failure (exit 1), not a usage error.
        QCOMPARE(run(base, &out, &err), 1);
        QCOMPARE(err, QStringLiteral("The variable 'Region' has no value and no default value."));
        QVERIFY(out.isEmpty());
        // Values the report does not take are bad arguments.
        QCOMPARE(run(base + QStringList{"--set", "Region=x", "--set", "MinQty=many"}, &out, &err), 2);
        QVERIFY2(err.contains(QStringLiteral("must be a number")), qPrintable(err));
        QCOMPARE(run(base + QStringList{"--set", "Nope=1"}, &out, &err), 2);
        QCOMPARE(err, QStringLiteral("The data source of the report has no variable 'Nope'."));
        // An unknown numeric id fails with exit 1, and text is taken as a report path; a negative
        // id, a missing --repository, an unknown option and a --set without '=' are usage errors
        // with exit 2.
        QCOMPARE(run({"--repository", repoArg, "--report", "999"}, &out, &err), 1);
        QCOMPARE(err, QStringLiteral("The report 999 does not exist."));
        QCOMPARE(run({"--repository", repoArg, "--report", "abc"}, &out, &err), 1);
        QVERIFY(err.startsWith(QStringLiteral("No report has the path 'abc'")));
        QCOMPARE(run({"--repository", repoArg, "--report", "-3"}, &out, &err), 2);
        QVERIFY(err.contains(QStringLiteral("Usage: velmora-report")));
        QCOMPARE(run({"--report", "1"}, &out, &err), 2);
        QCOMPARE(run(base + QStringList{"--bogus", "1"}, &out, &err), 2);
        QCOMPARE(run(base + QStringList{"--set", "novalue"}, &out, &err), 2);
    }

    // An engine that was never given a repository throws instead of generating.
    void notInitialised()
    {
        ReportEngine fresh;
        QVERIFY_THROWS_EXCEPTION(AppError, fresh.Generate(1, false, false, true, 0));
    }
};

// Creates the application object, then runs every private slot as a test case, with init before
// and cleanup after each one and each data row.
QTEST_MAIN(TestReportEngine)
#include "test_reportengine.moc"
