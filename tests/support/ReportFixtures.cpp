/*
 * Test helpers that write report definitions straight into repository tables and read produced
 * workbooks back. addReport chains its inserts through the ids they return, so a data source made
 * by addDataSource must exist before a report refers to it. readWorkbook runs an embedded Python
 * script through python() and parses the JSON it prints.
 */
#include "ReportFixtures.h"

#include "repository/Sql.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

namespace ReportFixtures {

// Returns the id from Sql::insert, which callers pass on as Report::dataSource or to addVariable.
int addDataSource(const QSqlDatabase &repo, const QString &name, const QString &connectionString, bool isJet)
{
    return Sql::insert(repo, "ZAT_DataSource", "IdDataSource",
                       {{"Name", name}, {"DataSourceString", connectionString}, {"IsJet", isJet ? 1 : 0},
                        {"Description", ""}});
}

int addVariable(const QSqlDatabase &repo, int dataSource, const QString &name, int type, const QString &caption,
                const QString &defaultValue, const QString &lookup, int sortNr)
{
    return Sql::insert(repo, "ZAT_Var", "IdVar",
                       {{"IdDataSource", dataSource}, {"Name", name}, {"Type", type}, {"Caption", caption},
                        {"DefaultValue", defaultValue}, {"LookupSQLString", lookup}, {"SortNr", sortNr}});
}

void addDependency(const QSqlDatabase &repo, int idVar, int idDep)
{
    Sql::insert(repo, "ZAT_Dependences", "ID", {{"IdVar", idVar}, {"Iddep", idDep}});
}

int addReport(const QSqlDatabase &repo, const Report &r)
{
    // The report row comes first because every later row refers to its id; it is stored as not
    // deleted and not checked out, stamped with the current time.
    const int id = Sql::insert(repo, "ZAT_Report", "IdReport",
                               {{"Name", r.name}, {"FilePath", r.filePath}, {"Version", r.version},
                                {"Modified", Sql::dateValue(QDateTime::currentDateTime())}, {"Description", ""},
                                {"IdCateg", r.category}, {"IsDeleted", 0}, {"ShowDeleted", 0}, {"DelExSheet", 0},
                                {"DestinationFileAtRuntime", r.destinationAtRuntime ? 1 : 0}, {"IdUserAppCheckOut", 0}});
    // The sort row reuses the report id as its sort number.
    Sql::insert(repo, "ZAT_Sort", "IdSort", {{"ItemType", "e"}, {"IdItem", id}, {"SortNr", id}});
    // Sheet settings are written only when withSheet is set, and their tooltip and column grouping
    // fields are always left empty.
    if (r.withSheet)
        Sql::insert(repo, "ZAT_ExcelSheetSettings", "IdSetting",
                    {{"IdReport", id}, {"SheetName", r.sheetName}, {"ShowGridLines", r.gridLines},
                     {"ShowToolTips", ""}, {"ShowAutoFilters", r.autoFilters}, {"FontName", r.fontName},
                     {"FontSize", r.fontSize}, {"ReportTitle", r.title}, {"FreezPanel", r.freeze}, {"GroupCols", ""}});
    for (const Column &c : r.columns)
        Sql::insert(repo, "ZAT_ReportCols", "IdReportCol",
                    {{"IdReport", id}, {"Name", c.name}, {"Type", c.type}, {"Width", c.width},
                     {"Hide", c.hide ? 1 : 0}, {"AutoSum", c.autoSum ? 1 : 0}});
    // The SQL view is inserted before ZAT_ReportDS, which links report, view and data source by
    // their ids.
    const int view = Sql::insert(repo, "ZAT_SQLViews", "IdSQLView", {{"strSQLView", r.sql}, {"Description", ""}});
    Sql::insert(repo, "ZAT_ReportDS", "IdReportDS",
                {{"IdReport", id}, {"IdSQLView", view}, {"IdDataSource", r.dataSource}});
    return id;
}

QString postgresUri(const QSqlDatabase &db)
{
    // Keeps everything of VELMORA_TEST_PG except the path, which becomes "/" plus the database
    // name, so its host and port query items still apply.
    QUrl url(qEnvironmentVariable("VELMORA_TEST_PG"));
    url.setPath(QLatin1Char('/') + db.databaseName());
    return url.toString();
}

QString python()
{
    // The absolute path is used when it exists; otherwise the bare name is left to PATH lookup.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

// Reads the first sheet only. Dates become {"date": iso} objects so that they survive JSON. Column
// dimension ranges are spread over every letter from min to max, with indexes below 1 skipped. The
// font comes from column A of the last row, and default=str turns any other value JSON cannot hold
// into text.
static const char *readerScript = R"PY(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
def cv(v):
    if isinstance(v, (datetime.datetime, datetime.date)):
        return {"date": v.isoformat()}
    return v
rows = [[cv(c.value) for c in r] for r in ws.iter_rows()]
widths, hidden = {}, {}
for key, d in ws.column_dimensions.items():
    for i in range(d.min or 0, (d.max or 0) + 1):
        if i < 1:
            continue
        letter = openpyxl.utils.get_column_letter(i)
        widths[letter] = d.width
        hidden[letter] = bool(d.hidden)
font = None
if ws.max_row >= 1:
    c = ws.cell(row=ws.max_row, column=1)
    font = [c.font.name, c.font.sz]
formats = [[c.number_format for c in r] for r in ws.iter_rows()]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows, "formats": formats, "widths": widths, "hidden": hidden,
                  "filter": ws.auto_filter.ref, "freeze": ws.freeze_panes,
                  "grid": ws.sheet_view.showGridLines, "font": font}, default=str))
)PY";

QVariantMap readWorkbook(const QString &path, QString *error)
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QString::fromUtf8(readerScript), path});
    // Waits up to 60 seconds; a timeout or a non-zero exit returns an empty map, with stderr and
    // the process error text put in error when it is given.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    // Output that is not a JSON object also yields an empty map, with no error text.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).toVariant().toMap();
}

} // namespace ReportFixtures
