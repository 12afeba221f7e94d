/*
 * Checks the bundled sample set from end to end. The tests generate the sales database, add the
 * sample category, reports, variables, macros, role and user to an empty repository, and run each
 * sample report through the command-line report tool. They also create sample repositories from
 * the command line, the File menu and the first-start connect dialog. SalesFile queries the sales
 * file directly to compute the expected figures, which are compared with what the reports write,
 * read back as workbook maps or text lines. LookupRecorder replaces the interactive prompter so
 * the in-process engine can run a report and record the lookup values each variable was offered.
 */
#include "ReportFixtures.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "ToolRun.h"

#include "navigator/frmMain.h"
#include "reportengine/ReportEngine.h"
#include "repository/AppError.h"
#include "repository/Sql.h"
#include "samples/SampleSalesData.h"
#include "samples/SampleSet.h"
#include "repository/Scramble.h"
#include "shell/AppState.h"
#include "shell/ConnectDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

using namespace ReportFixtures;

namespace {

// Answers every variable with its default (or a scripted value) and keeps the lookup lists offered.
class LookupRecorder : public ReportParameterPrompter {
public:
    // Scripted answers keyed by variable name; a variable missing here keeps the value the engine
    // passed in.
    QMap<QString, QString> answers;
    QMap<QString, QStringList> offered; // variable -> values of its choices

    // Records the values of the choices in their given order, then answers. It always returns
    // true, so the engine never sees a cancelled prompt, and it ignores the unnamed last
    // parameter.
    bool askVariable(const ReportVariable &v, const QList<LookupChoice> &choices, QString &value,
                     const QString &) override
    {
        QStringList values;
        for (const LookupChoice &c : choices)
            values << c.value;
        // insert replaces any earlier entry, so a variable asked more than once keeps only the
        // list from its last prompt.
        offered.insert(v.name, values);
        if (answers.contains(v.name))
            value = answers.value(v.name);
        return true;
    }
    // Returns the proposed destination unchanged, so the engine writes exactly where the test
    // asked.
    QString askDestinationFile(const QString &p) override { return p; }
    // Ignores the request, so a run opens nothing.
    void openDocument(const QString &) override {}
};

// Direct queries on the sales database: the figures the reports must show, found without them.
class SalesFile {
public:
    // Each instance registers its own named connection, and the counter makes the names unique, so
    // fa and fb can be open at the same time. The file is opened read-only. A failure calls
    // qFatal, which ends the whole test run rather than failing one check. packageHolds uses this
    // class on an exported package as well.
    explicit SalesFile(const QString &path) : m_name(QStringLiteral("test-sales-%1").arg(++counter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            qFatal("cannot open the sales file");
    }
    // Removes the connection by name. The QSqlDatabase handles taken in row and rows are locals
    // that are already gone by the time this runs.
    ~SalesFile() { QSqlDatabase::removeDatabase(m_name); }
    // Returns the first result row's columns in select order, or an empty list when the query
    // yields no row; later rows are ignored.
    QVariantList row(const QString &sql) const
    {
        QSqlQuery q = Sql::exec(QSqlDatabase::database(m_name), sql);
        QVariantList out;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        return out;
    }
    // Returns every result row, each as a list of its columns in select order.
    QList<QVariantList> rows(const QString &sql) const
    {
        QSqlQuery q = Sql::exec(QSqlDatabase::database(m_name), sql);
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            out << r;
        }
        return out;
    }

private:
    // Shared by all instances and incremented before use, so the first connection is named
    // test-sales-1.
    static inline int counter = 0;
    QString m_name;
};

// From/Where tail that keeps the sales of customers in northern cities dated 2025, matched by the
// text prefix of the date. Callers prepend their own Select list and may append further And
// clauses or a Group By, as the one-city count and the monthly figures do.
const QString NorthIn2025 = QStringLiteral(
    "From Sale s, Customer cu, City c Where cu.IdCustomer = s.IdCustomer And c.IdCity = cu.IdCity "
    "And c.Region = 'North' And s.SaleDate Like '2025-%'");

// Builds the tool's --repository argument: the database file path for the sqlite backend,
// otherwise a URI that postgresUri builds from the session's connection.
QString repositoryArgument(RepositorySession &session, const QString &backend)
{
    return backend == QLatin1String("sqlite") ? session.DatabasePath() : postgresUri(session.Connection());
}

// Takes column c of each row, where every element is itself a row list. A row shorter than c+1
// contributes an invalid QVariant through value().
QVariantList column(const QVariantList &rows, int c)
{
    QVariantList out;
    for (const QVariant &r : rows)
        out << r.toList().value(c);
    return out;
}

double sum(const QVariantList &values)
{
    double s = 0;
    for (const QVariant &v : values)
        s += v.toDouble();
    return s;
}

} // namespace

// Each slot is one test. The slots with a _data twin run once for each backend row that
// TestDb::addBackends supplies.
class TestSamples : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The generator must write the same data on every call, with a range and size that make the
    // reports meaningful.
    void salesDataIsPlausibleAndTheSameEveryTime()
    {
        const QString a = QDir(TestDb::tempDir()).filePath("a-sales.db");
        const QString b = QDir(TestDb::tempDir()).filePath("b-sales.db");
        SampleSalesData::Write(a);
        SampleSalesData::Write(b);
        // After a rewrite no file with the .part suffix may remain beside the output.
        SampleSalesData::Write(b); // replaces the file it wrote before
        QVERIFY(!QFileInfo::exists(b + ".part"));
        SalesFile fa(a), fb(b);
        const QString figures = QStringLiteral("Select Count(*), Sum(Amount), Min(SaleDate), Max(SaleDate), "
                                               "Count(Distinct IdCustomer) From Sale");
        // Identical counts, sums, date range and customer count from separate writes show that the
        // output is deterministic.
        QCOMPARE(fa.row(figures), fb.row(figures));
        const QVariantList f = fa.row(figures);
        QCOMPARE(f[0].toInt(), SampleSalesData::SaleCount);
        // Dates are compared as text, which is valid because the YYYY-MM-DD form sorts in time
        // order.
        QVERIFY(f[2].toString() >= "2024-01-01" && f[3].toString() <= "2025-12-31");
        QVERIFY(f[4].toInt() > 40);
        // Every region sells in both years, and no amount is off its price, quantity and discount.
        QCOMPARE(fa.row("Select Count(*) From (Select c.Region, substr(s.SaleDate, 1, 4) From Sale s, Customer cu, City c "
                        "Where cu.IdCustomer = s.IdCustomer And c.IdCity = cu.IdCity Group By 1, 2)")[0].toInt(), 8);
        // Each amount must equal quantity times price less the percentage discount, rounded to
        // cents. For example, 3 at 9.99 with 10 off gives 26.973, which rounds to 26.97. The 0.006
        // tolerance only absorbs floating-point error.
        QCOMPARE(fa.row("Select Count(*) From Sale Where Abs(Amount - Round(Quantity * UnitPrice * (100 - Discount) / 100.0, 2)) > 0.006")[0].toInt(), 0);
    }

    // Supplies the backend column for the test below.
    void samplesInAnEmptyRepository_data() { TestDb::addBackends(); }
    void samplesInAnEmptyRepository()
    {
        QFETCH(QString, backend);
        RepositorySession session;
        TestDb::freshRepository(session, backend);
        // Created carries the new category id, the report ids in listing order, and the path of
        // the sales file it wrote.
        const SampleSet::Created created = SampleSet::Add(session);
        QVERIFY(QFileInfo::exists(created.salesPath));
        // Beside a file repository the sales file shares its folder. Other backends have no
        // repository folder, so the file goes under the application data location.
        if (backend == QLatin1String("sqlite"))
            QCOMPARE(QFileInfo(created.salesPath).absolutePath(), QFileInfo(session.DatabasePath()).absolutePath());
        else
            QVERIFY2(created.salesPath.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
                     qPrintable(created.salesPath));

        // The category and its reports, as the navigator lists them.
        const CategoryRows top = session.GetSubCategoryRows(1);
        // The children of category 1, the root the --list output calls Reports. Exactly one child
        // shows that the samples added nothing else at the top level.
        QCOMPARE(top.size(), 1);
        QCOMPARE(top[0].Name, SampleSet::CategoryName);
        QCOMPARE(top[0].IdCateg, created.category);
        QStringList names, types;
        for (const ReportRow &r : session.GetReportRows(created.category)) {
            names << r.Name;
            types << r.Version;
        }
        // The order matters: created.reports follows it, and later tests use reports[0] for Sales
        // by city through reports[3] for Price list.
        QCOMPARE(names, (QStringList{"Sales by city", "Monthly sales", "Sales by product", "Price list"}));
        // The report type is read from the Version field of each row.
        QCOMPARE(types, (QStringList{"Velmora", "Velmora", "Excel", "Text"}));

        // Variables with types, captions, defaults and lookups; the city depends on the region.
        const DataSourceList sources = session.GetDataSourceList();
        // Index 1 is taken to be the data source the samples added; the name check below confirms
        // it.
        QCOMPARE(sources.size(), 2);
        const DataSourceItem sales = sources[1];
        QCOMPARE(sales.Name, QStringLiteral("Sample sales"));
        // Beside a file repository the sales file is named without its folder: the two move together.
        QCOMPARE(sales.ConnectionString, QStringLiteral("sqlite:") + (backend == QLatin1String("sqlite")
                                                                          ? QFileInfo(created.salesPath).fileName()
                                                                          : created.salesPath));
        const VariableRows vars = session.GetVariableRows(sales.IdDataSource);
        QStringList varNames;
        for (const VariableRow &v : vars)
            varNames << v.Name;
        // This order is relied on: the indexes 1, 3 and 4 below mean City, DateTo and MinAmount.
        QCOMPARE(varNames, (QStringList{"Region", "City", "DateFrom", "DateTo", "MinAmount"}));
        // The stored type codes are compared as stored.
        QCOMPARE(vars[3].Type.toInt(), 3);
        QCOMPARE(vars[4].Type.toInt(), 2);
        QCOMPARE(vars[1].Caption, QStringLiteral("City (* for every city)"));
        // With true, the rows name the variables that City depends on, so a single Region row is
        // expected.
        const DependenceRows cityDependsOn = session.GetDependenceRows(vars[1].IdVar, true);
        QCOMPARE(cityDependsOn.size(), 1);
        QCOMPARE(cityDependsOn[0].Name, QStringLiteral("Region"));

        // Macros with a reference between them and from reports.
        QStringList macroCategories = session.GetMacroCategoryList();
        QCOMPARE(macroCategories.size(), 1);
        // List entries have the form id, separator, name, and section 0 yields the id.
        const int macroCategory = macroCategories[0].section(IdNameSeparator, 0, 0).toInt();
        QCOMPARE(session.GetMacroList(macroCategory).size(), 3);
        int addTotals = 0;
        // Finds AddTotals by its name suffix. The id stays 0 if it is absent, and the checks that
        // follow then fail.
        for (const QString &m : session.GetMacroList(macroCategory))
            if (m.endsWith(IdNameSeparator + "AddTotals"))
                addTotals = m.section(IdNameSeparator, 0, 0).toInt();
        QVERIFY(session.GetMacroBody(addTotals).contains("FormatHeader"));
        // The second argument matches the kind of id passed: "m" with a macro id here, "r" with a
        // report id below.
        QCOMPARE(session.GetReferencedMacros(addTotals, "m").size(), 1);
        QVERIFY(session.GetReferencedMacros(addTotals, "m")[0].endsWith("FormatHeader"));
        QCOMPARE(session.GetReferencedMacros(created.reports[0], "r").size(), 1);

        // A role granted every sample report, held by the sample user.
        QSqlQuery roles = session.GetRoleRows(0);
        QVERIFY(roles.next());
        const int role = Sql::integer(roles, "IdRole");
        // With -1 and a role, the rows are the reports granted to that role across all categories:
        // the four samples.
        QCOMPARE(session.GetReportRows(-1, role).size(), 4);
        QSqlQuery apps = session.GetApplicationRows();
        int sampleUser = 0;
        // Scans the users of every application for the sample user. If the name occurs more than
        // once, the last match wins.
        while (apps.next()) {
            QSqlQuery users = session.GetApplicationUserRows(Sql::integer(apps, "IdApp"));
            while (users.next())
                if (Sql::text(users, "User") == QLatin1String("sample.reader"))
                    sampleUser = Sql::integer(users, "IdUserApp");
        }
        QVERIFY(sampleUser > 0);
        // With a user id, GetRoleRows gives the roles that user holds.
        QSqlQuery held = session.GetRoleRows(sampleUser);
        QVERIFY(held.next());
        QCOMPARE(Sql::integer(held, "IdRole"), role);
        // Its password is nobody's: not the one older sample sets published.
        QSqlQuery userRow = session.GetUserRow(sampleUser);
        QVERIFY(userRow.next());
        // TypedPassword turns the stored value back into what a user would type, so the test can
        // check its length of at least 20 characters.
        const QString password = TypedPassword(Sql::text(userRow, "Password"));
        QVERIFY(password.size() >= 20 && password != QLatin1String("reader"));

        // A second set would duplicate names the library keeps unique: refused, nothing added.
        try {
            // Add must throw AppError; QFAIL is reached only if it returns normally.
            SampleSet::Add(session);
            QFAIL("a second sample set was added");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains("already holds"), qPrintable(e.description));
        }
        // The data source count is still 2, so the refused call left no partial set behind.
        QCOMPARE(session.GetDataSourceList().size(), 2);

        // The city lookup offers the cities of the region answered first.
        ReportEngine engine;
        engine.Init(session.Connection(), 1);
        LookupRecorder asked;
        asked.answers.insert("Region", "South");
        const QString out = QDir(TestDb::tempDir()).filePath(backend + "-south.xlsx");
        // Run returns the output path when the report succeeds.
        QCOMPARE(engine.Run(created.reports[0], out, asked), out);
        // Region offers its four values. City offers the wildcard followed only by southern
        // cities, which shows that its lookup used the South answer given first.
        QCOMPARE(asked.offered.value("Region"), (QStringList{"North", "South", "East", "West"}));
        QCOMPARE(asked.offered.value("City"), (QStringList{"*", "Ashport", "Bellmoor", "Southwold"}));

        // Deleted like anything else: to the recycle bin, then gone with its reports.
        session.DeleteItems({}, {created.category});
        QVERIFY(session.GetSubCategoryRows(1).isEmpty());
        QVERIFY(session.EmptyRecycleBin());
        QVERIFY(session.GetReportRows(-1).isEmpty());
    }

    // Supplies the backend column for the test below.
    void everySampleReportRunsWithItsDefaults_data() { TestDb::addBackends(); }
    void everySampleReportRunsWithItsDefaults()
    {
        QFETCH(QString, backend);
        RepositorySession session;
        TestDb::freshRepository(session, backend);
        const SampleSet::Created created = SampleSet::Add(session);
        const QString repo = repositoryArgument(session, backend);
        SalesFile sales(created.salesPath);
        // Runs the report tool as a separate process and returns the output path only if it exits
        // with 0 and prints exactly that path. Otherwise it logs stderr and returns an empty
        // string. The backend prefix keeps the two backends' files apart.
        auto run = [&](int report, const QString &file, const QStringList &extra = {}) {
            const QString out = QDir(TestDb::tempDir()).filePath(backend + "-" + file);
            QString stdOut, stdErr;
            const int rc = RunTool("velmora-report", QStringList{"--repository", repo, "--report", QString::number(report),
                                                                "--output", out} + extra, &stdOut, &stdErr);
            if (rc != 0)
                qWarning("velmora-report failed: %s", qPrintable(stdErr));
            return rc == 0 && stdOut.trimmed() == out ? out : QString();
        };
        // readWorkbook gives a map with rows, formats, hidden, freeze and filter keys. An empty
        // map means reading failed, and the error is logged.
        auto read = [](const QString &path) {
            QString error;
            const QVariantMap wb = readWorkbook(path, &error);
            if (wb.isEmpty())
                qWarning("openpyxl: %s", qPrintable(error));
            return wb;
        };

        {   // Sales by city: title, header, one row per northern sale of 2025 in date order, totals.
            const QString path = run(created.reports[0], "sales-by-city.xlsx");
            QVERIFY(!path.isEmpty());
            const QVariantMap wb = read(path);
            const QVariantList rows = wb["rows"].toList();
            // Yields the count, total units, rounded amount and smallest invoice number of the
            // default selection, computed without the report.
            const QVariantList expected = sales.row("Select Count(*), Sum(s.Quantity), Round(Sum(s.Amount), 2), "
                                                    "Min(s.InvoiceNo) " + NorthIn2025);
            const int n = expected[0].toInt();
            QVERIFY(n > 300);
            // There are three rows before the data (the title in row 1, the header in row 3), then
            // n data rows and one total row. With n = 350 that makes 354 rows.
            QCOMPARE(rows.size(), 3 + n + 1);
            QCOMPARE(rows[0].toList()[0].toString(), QStringLiteral("Sales by city"));
            QCOMPARE(rows[2].toList(), (QVariantList{"InvoiceNo", "SaleDate", "City", "Customer", "Product", "Quantity",
                                                     "Amount", "IdSale"}));
            const QVariantList data = rows.mid(3, n);
            // The first data row must carry the smallest invoice number of the filtered sales.
            QCOMPARE(data[0].toList()[0].toString(), expected[3].toString());
            // A date cell comes back as a map holding its text under the "date" key.
            QVERIFY(data[0].toList()[1].toMap()["date"].toString().startsWith("2025-01"));
            QCOMPARE(sum(column(data, 5)), expected[1].toDouble());
            // The amounts are summed as doubles, so a half-cent tolerance is used instead of exact
            // equality.
            QVERIFY(qAbs(sum(column(data, 6)) - expected[2].toDouble()) < 0.005);
            const QVariantList total = rows.last().toList();
            QCOMPARE(total[0].toString(), QStringLiteral("Total"));
            // Sheet rows are 1-based and the data starts in row 4, so the last data row is 3+n;
            // with n = 350 the formula reads =SUM(F4:F353). Columns F and G are list indexes 5 and
            // 6.
            QCOMPARE(total[5].toString(), QStringLiteral("=SUM(F4:F%1)").arg(3 + n));
            QCOMPARE(total[6].toString(), QStringLiteral("=SUM(G4:G%1)").arg(3 + n));
            // H is the eighth header column, IdSale.
            QCOMPARE(wb["hidden"].toMap()["H"].toBool(), true);
            // Freezing at C4 keeps rows 1 to 3 and columns A and B in view.
            QCOMPARE(wb["freeze"].toString(), QStringLiteral("C4"));
            // The filter spans the header row through the last data row, across the eight columns
            // A to H.
            QCOMPARE(wb["filter"].toString(), QStringLiteral("A3:H%1").arg(3 + n));
            // Amounts and their total show two decimals; quantities stay as they are.
            const QVariantList formats = wb["formats"].toList();
            // formats is indexed like rows, so formats[3] is the first data row and index 6 is
            // Amount.
            QCOMPARE(formats[3].toList()[6].toString(), QStringLiteral("#,##0.00"));
            QCOMPARE(formats.last().toList()[6].toString(), QStringLiteral("#,##0.00"));
            QCOMPARE(formats.last().toList()[5].toString(), QStringLiteral("General"));

            // The same report narrowed to one city gives that city's rows only.
            const QString one = run(created.reports[0], "kelmsby.xlsx", {"--set", "City=Kelmsby"});
            QVERIFY(!one.isEmpty());
            const QVariantList cityRows = read(one)["rows"].toList();
            const int m = sales.row("Select Count(*) " + NorthIn2025 + " And c.Name = 'Kelmsby'")[0].toInt();
            // m between 0 and n, exclusive, shows that the city filter both matches and narrows.
            QVERIFY(m > 0 && m < n);
            QCOMPARE(cityRows.size(), 3 + m + 1);
            // Every data row's City column, index 2, must hold the chosen city.
            QCOMPARE(column(cityRows.mid(3, m), 2), QVariantList(m, QStringLiteral("Kelmsby")));
        }
        {   // Monthly sales: one row per month of 2025 with its invoices, units and amount.
            const QString path = run(created.reports[1], "monthly.xlsx");
            QVERIFY(!path.isEmpty());
            const QVariantMap wb = read(path);
            const QVariantList rows = wb["rows"].toList();
            // Month keys in the YYYY-MM form, with their invoice count and units, in month order.
            const QList<QVariantList> expected = sales.rows("Select substr(s.SaleDate, 1, 7), Count(*), Sum(s.Quantity) "
                                                            + NorthIn2025 + " Group By 1 Order By 1");
            QCOMPARE(expected.size(), 12);
            // Three leading rows, twelve months and one total row.
            QCOMPARE(rows.size(), 3 + 12 + 1);
            QCOMPARE(rows[2].toList(), (QVariantList{"Month", "Invoices", "Quantity", "Amount"}));
            for (int i = 0; i < 12; ++i) {
                const QVariantList r = rows[3 + i].toList();
                QCOMPARE(r[0].toString(), expected[i][0].toString());
                QCOMPARE(r[1].toDouble(), expected[i][1].toDouble());
                QCOMPARE(r[2].toDouble(), expected[i][2].toDouble());
            }
            // The months fill sheet rows 4 to 15, so the invoice total sums B4:B15.
            QCOMPARE(rows.last().toList()[1].toString(), QStringLiteral("=SUM(B4:B15)"));
            QCOMPARE(wb["formats"].toList().last().toList()[3].toString(), QStringLiteral("#,##0.00"));
            // Only the header rows are frozen; no columns are.
            QCOMPARE(wb["freeze"].toString(), QStringLiteral("A4"));
        }
        {   // Sales by product: every product, the units and revenue of 2025.
            const QString path = run(created.reports[2], "products.xlsx");
            QVERIFY(!path.isEmpty());
            const QVariantMap wb = read(path);
            const QVariantList rows = wb["rows"].toList();
            // Every product by category and name, with its units sold in 2025. Zero is not checked
            // separately; a product with no such sales gets NULL, which converts to 0.
            const QList<QVariantList> expected = sales.rows(
                "Select p.Category, p.Name, (Select Sum(Quantity) From Sale s Where s.IdProduct = p.IdProduct "
                "And s.SaleDate Like '2025-%') From Product p Order By 1, 2");
            QCOMPARE(rows.size(), 3 + expected.size() + 1);
            for (int i = 0; i < expected.size(); ++i) {
                const QVariantList r = rows[3 + i].toList();
                QCOMPARE(r[0].toString(), expected[i][0].toString());
                QCOMPARE(r[1].toString(), expected[i][1].toString());
                // Column 3 of the report holds the units; column 2 is not compared.
                QCOMPARE(r[3].toDouble(), expected[i][2].toDouble());
            }
            // Five columns, A to E, from the header row to the last product.
            QCOMPARE(wb["filter"].toString(), QStringLiteral("A3:E%1").arg(3 + expected.size()));
            QCOMPARE(wb["formats"].toList()[3].toList()[4].toString(), QStringLiteral("#,##0.00"));

            // Another year and one category, as a scheduler would ask.
            const QString lighting = run(created.reports[2], "lighting.xlsx", {"--set", "Year=2024", "--set", "Category=Lighting"});
            QVERIFY(!lighting.isEmpty());
            const QVariantList lrows = read(lighting)["rows"].toList();
            // l[0] is the number of lighting products and l[1] their units sold in 2024. Every
            // lighting product gets a row, so the sheet has 3 + l[0] + 1 rows.
            const QVariantList l = sales.row("Select (Select Count(*) From Product Where Category = 'Lighting'), "
                                             "Sum(s.Quantity) From Product p, Sale s Where s.IdProduct = p.IdProduct "
                                             "And p.Category = 'Lighting' And s.SaleDate Like '2024-%'");
            QCOMPARE(lrows.size(), 3 + l[0].toInt() + 1);
            QCOMPARE(sum(column(lrows.mid(3, l[0].toInt()), 3)), l[1].toDouble());
        }
        {   // Price list: a text report; the hidden id column is left out.
            const QString path = run(created.reports[3], "prices.txt");
            QVERIFY(!path.isEmpty());
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // SkipEmptyParts drops the empty entry after the final newline, along with any blank
            // lines.
            const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            // Four tab-separated fields; the hidden id column does not appear.
            QCOMPARE(lines.value(0), QStringLiteral("Product\tCategory\tUnitPrice\tUnitsSold"));
            const QList<QVariantList> expected = sales.rows(
                "Select p.Name, p.Category, (Select Sum(Quantity) From Sale s Where s.IdProduct = p.IdProduct "
                "And s.SaleDate Like '2025-%') From Product p Order By 2, 1");
            // One header line plus one line per product; a text report has no total line.
            QCOMPARE(lines.size(), 1 + expected.size());
            for (int i = 0; i < expected.size(); ++i) {
                // value() gives an empty string for a missing field, so a short line fails a
                // comparison instead of crashing.
                const QStringList fields = lines[1 + i].split('\t');
                QCOMPARE(fields.value(0), expected[i][0].toString());
                QVERIFY2(QRegularExpression("^[0-9]+\\.[0-9][0-9]$").match(fields.value(2)).hasMatch(),
                         qPrintable(fields.value(2))); // a price with its cents
                // An empty field and a NULL sum both convert to 0.
                QCOMPARE(fields.value(3).toInt(), expected[i][2].toInt());
            }
        }
    }

    void initWithSamplesFromTheCommandLine()
    {
        const QString path = QDir(TestDb::tempDir()).filePath("cli-samples");
        QString out, err;
        // The tool appends .mdb to the name given and prints the resulting path.
        QCOMPARE(RunTool("velmora-transfer", {"init", "--repository", path, "--sample"}, &out, &err), 0);
        QCOMPARE(out.trimmed(), path + ".mdb");
        // The sales file is named after the repository, with -sample-sales.db in place of the
        // extension.
        QVERIFY(QFileInfo::exists(path + "-sample-sales.db"));
        RepositorySession session;
        session.OpenFile(path + ".mdb");
        QCOMPARE(session.GetSubCategoryRows(1).value(0).Name, SampleSet::CategoryName);
        const ReportRows reports = session.GetReportRows(session.GetSubCategoryRows(1).value(0).IdCateg);
        QCOMPARE(reports.size(), 4);
        // Releases the repository file before the external tool uses it and before it is renamed.
        session.ResetConnection();
        const QString written = QDir(TestDb::tempDir()).filePath("cli-prices.txt");
        QCOMPARE(RunTool("velmora-report", {"--repository", path + ".mdb", "--report", QString::number(reports[3].IdReport),
                                            "--output", written}, &out, &err), 0);
        // More than 100 bytes shows the price list was actually written, not just created.
        QVERIFY(QFileInfo(written).size() > 100);
        // Moved to another folder together with its sales file, its reports still run.
        const QString moved = QDir(TestDb::tempDir()).filePath("moved");
        QVERIFY(QDir().mkpath(moved));
        // Both files move to one folder and keep their name relation. The report, found this time
        // by its tree path, still runs because the connection string names the sales file without
        // its folder.
        QVERIFY(QFile::rename(path + ".mdb", moved + "/cli-samples.mdb"));
        QVERIFY(QFile::rename(path + "-sample-sales.db", moved + "/cli-samples-sample-sales.db"));
        QCOMPARE(RunTool("velmora-report", {"--repository", moved + "/cli-samples.mdb", "--report", "Samples/Price list",
                                            "--output", written}, &out, &err), 0);
        // Its user goes into packages only when named.
        const QString package = QDir(TestDb::tempDir()).filePath("cli-samples-package.mdb");
        // Exports all reports into the same package path with any extra arguments; the exit code
        // is ignored. It then reads the package and returns text such as "1 user, 1 role".
        auto packageHolds = [&](const QStringList &extra) { // the sample user and its role links
            RunTool("velmora-transfer", QStringList{"export", "--repository", moved + "/cli-samples.mdb", "--package",
                                                    package, "--all-reports"} + extra);
            return SalesFile(package).row("Select (Select Count(*) From ZAT_UserApp Where \"User\" = 'sample.reader') || "
                                          "' user, ' || (Select Count(*) From ZAT_UserApp_Role) || ' role'")[0].toString();
        };
        // Unless the user is named, neither the user nor any role link is carried into the
        // package.
        QCOMPARE(packageHolds({}), QStringLiteral("0 user, 0 role"));
        QCOMPARE(packageHolds({"--include-users", "sample.reader"}), QStringLiteral("1 user, 1 role"));
        // Without --sample the repository stays empty.
        QCOMPARE(RunTool("velmora-transfer", {"init", "--repository", path + "-empty"}, &out, &err), 0);
        // An init without --sample writes no sales file.
        QVERIFY(!QFileInfo::exists(path + "-empty-sample-sales.db"));
    }

    // A report named by its place in the tree, variables refused outside their lookup lists.
    void findingAReportFromTheCommandLine()
    {
        // A new sample repository gets the ids the listing below expects: category 3 and reports 1
        // to 4.
        const QString repo = QDir(TestDb::tempDir()).filePath("find.mdb");
        QString out, err;
        QCOMPARE(RunTool("velmora-transfer", {"init", "--repository", repo, "--sample"}, &out, &err), 0);
        QCOMPARE(RunTool("velmora-report", {"--repository", repo, "--list"}, &out, &err), 0);
        // The listing indents each level by two spaces and shows each id after the name.
        QCOMPARE(out, QStringLiteral("Reports (category 1)\n"
                                     "  Samples (category 3)\n"
                                     "    Sales by city (report 1)\n"
                                     "    Monthly sales (report 2)\n"
                                     "    Sales by product (report 3)\n"
                                     "    Price list (report 4)\n"));
        QCOMPARE(RunTool("velmora-report", {"--repository", repo, "--list", "--json"}, &out, &err), 0);
        // The Price list is the fourth report of the first category in the JSON form.
        const QJsonValue price = QJsonDocument::fromJson(out.toUtf8())["categories"][0]["reports"][3];
        QCOMPARE(price.toObject(), (QJsonObject{{"id", 4}, {"name", "Price list"}, {"path", "Samples/Price list"},
                                                {"type", "Text"}}));

        const QString file = QDir(TestDb::tempDir()).filePath("found.xlsx");
        // Deletes the previous output first so that a failed run cannot leave an earlier file
        // behind. Returns the tool's exit code.
        auto report = [&](const QString &which, const QStringList &sets) {
            QFile::remove(file);
            QStringList args{"--repository", repo, "--report", which, "--output", file};
            for (const QString &s : sets)
                args << "--set" << s;
            return RunTool("velmora-report", args, &out, &err);
        };
        QCOMPARE(report("Samples/Sales by city", {"City=Kelmsby"}), 0);
        QCOMPARE(out.trimmed(), file);
        // An unknown report path ends the tool with exit code 1.
        QCOMPARE(report("Samples/No such report", {}), 1);
        // A value outside the lookup is refused with the choices; a city with those of the region given.
        QCOMPARE(report("1", {"Region=Nowhere"}), 2);
        QCOMPARE(err, QStringLiteral("'Nowhere' is not a choice of the variable 'Region'; it takes one of: North, "
                                     "South, East, West.\n"));
        // With South given, City's choices are the southern cities, so a northern city is refused.
        QCOMPARE(report("1", {"Region=South", "City=Kelmsby"}), 2);
        QVERIFY2(err.contains("one of: * (every city), Ashport, Bellmoor, Southwold."), qPrintable(err));

        // The history of a repository nothing was carried into yet says so.
        QCOMPARE(RunTool("velmora-transfer", {"log", "--repository", repo}, &out, &err), 0);
        // Nothing goes to stdout; the notice goes to stderr.
        QCOMPARE(out, QString());
        QVERIFY2(err.startsWith("The transfer history is empty"), qPrintable(err));
    }

    void sampleDatabaseFromTheFileMenu()
    {
        // The prompter answers the file dialogs from its files queue and records any message boxes
        // shown.
        ScriptedPrompter p;
        TestDb::freshAppSession("sqlite");
        frmMain *main = frmMain::instance();
        const QString chosen = QDir(TestDb::tempDir()).filePath("menu-samples");
        // Answer to the file prompt: a name without an extension, to which .mdb is added.
        p.files.enqueue(chosen);
        QAction *entry = main->findChild<QAction *>("mnuNewSampleDB");
        QVERIFY(entry);
        // The ampersand that marks the keyboard shortcut is removed before comparing.
        QCOMPARE(entry->text().remove('&'), QStringLiteral("Sample database"));
        QVERIFY(main->mnuNew->actions().contains(entry));
        entry->trigger();
        // An empty message list means the command raised no error.
        QCOMPARE(p.messages(), QStringList());
        QCOMPARE(p.last().title, QStringLiteral("Enter DB name and DB path ..."));
        QCOMPARE(App::session().DatabasePath(), chosen + ".mdb");
        // Status panel 2 shows the path of the open repository.
        QCOMPARE(main->panelText(2), chosen + ".mdb");
        QVERIFY(QFileInfo::exists(chosen + "-sample-sales.db"));
        // The samples' category is shown with its reports.
        QCOMPARE(main->txtRep->text().contains(SampleSet::CategoryName), true);
        QStringList listed;
        for (int i = 0; i < main->lstRep->topLevelItemCount(); ++i)
            listed << main->lstRep->topLevelItem(i)->text(0);
        QCOMPARE(listed, (QStringList{"Sales by city", "Monthly sales", "Sales by product", "Price list"}));

        // A file that cannot be written is reported and the program stays where it was.
        p.clear();
        // A folder under /proc cannot be created on Linux, so writing the new database fails.
        p.files.enqueue("/proc/no-such-folder/x");
        entry->trigger();
        QCOMPARE(p.messages().size(), 1);
        // The error message names the handler it came from.
        QVERIFY(p.messages()[0].contains("Origin : mnuNewSampleDB_Click()"));
        // After the failure the previous repository stays open, with its single sample category.
        QCOMPARE(App::session().DatabasePath(), chosen + ".mdb");
        QCOMPARE(App::session().GetSubCategoryRows(1).size(), 1);
    }

    void firstStartCreatesTheDefaultWithSamples()
    {
        ScriptedPrompter p;
        // Removes the default repository so the first pass must create it, samples included.
        const QString path = ConnectDialog::DefaultRepositoryPath();
        QFile::remove(path);
        RepositorySession session;
        // The second pass must open what the first pass made, still with one sample category and
        // no error.
        for (int start = 0; start < 2; ++start) { // the second start opens what the first made
            ConnectDialog dlg(session);
            // Chooses the file option with the default path and confirms, as a user would on first
            // start.
            dlg.optFile->setChecked(true);
            dlg.txtFile->setText(path);
            dlg.show();
            dlg.cmdOK->click();
            QCOMPARE(p.messages(), QStringList());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            const CategoryRows top = session.GetSubCategoryRows(1);
            QCOMPARE(top.size(), 1);
            QCOMPARE(top[0].Name, SampleSet::CategoryName);
        }
        // The sales file lies in the folder of the default repository under its fixed name.
        QCOMPARE(SampleSet::SalesPath(session), QFileInfo(path).absolutePath() + "/repository-sample-sales.db");
        QVERIFY(QFileInfo::exists(SampleSet::SalesPath(session)));
        // Releases the default repository file before the test ends.
        session.ResetConnection();
    }
};

// Creates the application object and runs every private slot. The moc include supplies the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestSamples)
#include "test_samples.moc"
