// velmora-report: produces a report's workbook or text file without the console, for schedulers,
// and lists a repository's reports. Exit status 0 success (the path written on stdout),
// 1 failure (the reason on stderr), 2 bad arguments (usage on stderr), a value a variable does
// not take among them.
#include "reportengine/ReportDefinition.h"
#include "reportengine/ReportEngine.h"
#include "repository/AppError.h"
#include "repository/ReportTree.h"
#include "repository/RepositoryArgument.h"
#include "repository/RepositorySession.h"
#include "repository/Sql.h"
#include "repository/Version.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>

// Returns the help text. main prints it for --help, and badArguments appends it to every argument
// error, so any option added to the parsing loop in main should also be listed here.
static QString usage()
{
    return QStringLiteral(
        "Usage: velmora-report --repository REPO --report ID|PATH [--set NAME=VALUE]... [--output FILE]\n"
        "                      [--company ID] [--password-file FILE]\n"
        "       velmora-report --repository REPO --list [--json] [--password-file FILE]\n"
        "       velmora-report --version | --help\n"
        "  REPO     a file repository path, or a PostgreSQL URI (postgresql://user@host:port/database); a\n"
        "           password the URI leaves out comes from PGPASSWORD, ~/.pgpass or ?service=NAME\n"
        "  --password-file the PostgreSQL password in the first line of FILE\n"
        "  --report the report's id, or its path below the root category: \"Samples/Sales by city\"\n"
        "  --list   the categories and reports with their ids, as a tree (--json: one JSON document)\n"
        "  --set    the value of a variable of the report's data source (else its default value); a\n"
        "           variable with a lookup list takes one of its choices\n"
        "  --output the file to write (else the report's destination)\n"
        "  --company the company whose file server holds relative destinations (else the first one)\n");
}

// Prints the problem, a blank line and the usage to stderr, then returns exit status 2, so each
// check in main can simply return this call's result.
static int badArguments(const QString &problem)
{
    QTextStream(stderr) << "velmora-report: " << problem << "\n\n" << usage();
    return 2;
}

// The tree as people read it, every category and report with its id.
static void printTree(QTextStream &out, const ReportTreeNode &node, int depth)
{
    // Two spaces per level of depth. The root category, at depth 0, has no indent; a category at
    // depth 2 gets four spaces and its reports get six.
    const QString indent(depth * 2, QLatin1Char(' '));
    out << indent << node.name << " (category " << node.id << ")\n";
    // A category's own reports before its subcategories, so that indentation alone tells whose they are.
    for (const ReportRow &r : node.reports)
        out << indent << "  " << r.Name << " (report " << r.IdReport << ")\n";
    for (const ReportTreeNode &c : node.categories)
        printTree(out, c, depth + 1);
}

// Builds, recursively, the same tree that printTree prints, for --json. Each node carries its id,
// name, path and two arrays, one of subcategories and one of reports. A report's path is made by
// ReportTreePath from its category's path and its own name, and its "type" is the report's Version
// field.
static QJsonObject treeJson(const ReportTreeNode &node)
{
    QJsonArray categories, reports;
    for (const ReportTreeNode &c : node.categories)
        categories.append(treeJson(c));
    for (const ReportRow &r : node.reports)
        reports.append(QJsonObject{{"id", r.IdReport},
                                   {"name", r.Name},
                                   {"path", ReportTreePath(node.path, r.Name)},
                                   {"type", r.Version}});
    return {{"id", node.id}, {"name", node.name}, {"path", node.path}, {"categories", categories}, {"reports", reports}};
}

// The id of the report named by --report: a number is an id, anything else a path.
static int reportId(RepositorySession &session, const QString &given)
{
    // Only a string that parses wholly as an integer counts as an id. "42" is returned without
    // checking that such a report exists, while "Samples/Sales by city" fails the parse and is
    // looked up in the tree.
    bool number = false;
    const int id = given.toInt(&number);
    if (number)
        return id;
    // The whole tree is read to resolve one path. More than one id can come back, because nothing
    // in this lookup requires report names to be unique within a category.
    const QList<int> ids = ReportsAtPath(ReadReportTree(session), given);
    if (ids.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("No report has the path '%1' (velmora-report --list shows every report).").arg(given));
    // Several matches are refused with RefusedValue, which main turns into exit status 2, the same
    // as bad arguments. The message lists the ids, so the command can be rerun with one of them.
    if (ids.size() > 1) {
        QStringList list;
        for (int i : ids)
            list << QString::number(i);
        throw AppError(ErrorNumber::RefusedValue,
                       QStringLiteral("Several reports have the path '%1' (ids %2); give the id.")
                           .arg(given, list.join(QStringLiteral(", "))));
    }
    return ids.first();
}

int main(int argc, char **argv)
{
    // The application object is created before arguments() is read and before any repository code
    // runs. The organization and application names are set once, here, before any repository code
    // runs.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList args = app.arguments().mid(1);
    // --help and --version are honoured wherever they appear, before anything else is checked, so
    // "--report x --help" prints the usage and exits 0.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << usage();
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << VersionLine(QStringLiteral("velmora-report")) << Qt::endl;
        return 0;
    }
    QString repo, report, output, passwordFile;
    int companyId = 0;
    bool list = false, json = false;
    QMap<QString, QString> values;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // These two flags take no value; the conditional picks which bool to set. Repeating either
        // flag has no further effect.
        if (a == QLatin1String("--list") || a == QLatin1String("--json")) {
            (a == QLatin1String("--list") ? list : json) = true;
            continue;
        }
        // Every other option takes the next argument as its value. A repeated option overwrites
        // its earlier value, and so does a repeated --set NAME: "--set a=1 --set a=2" keeps 2.
        static const QStringList withValue = {"--repository", "--report", "--set", "--output", "--company",
                                             "--password-file"};
        if (!withValue.contains(a))
            return badArguments(QStringLiteral("unknown option '%1'").arg(a));
        // An option that comes last has no value to take, for example "--repository" with nothing
        // after it.
        if (i + 1 >= args.size())
            return badArguments(QStringLiteral("option '%1' needs a value").arg(a));
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--repository")) {
            repo = v;
        } else if (a == QLatin1String("--report")) {
            // The value is trimmed before it is checked. A number must be positive, so "0" and
            // "-3" are rejected, while a path such as "Samples/x" passes with ok false.
            report = v.trimmed();
            const int id = report.toInt(&ok);
            if (report.isEmpty() || (ok && id <= 0))
                return badArguments(QStringLiteral("--report needs a report id (a positive number) or path, not '%1'").arg(v));
        } else if (a == QLatin1String("--company")) {
            companyId = v.toInt(&ok);
            if (!ok || companyId <= 0)
                return badArguments(QStringLiteral("--company needs a company id, not '%1'").arg(v));
        } else if (a == QLatin1String("--output")) {
            output = v;
        } else if (a == QLatin1String("--password-file")) {
            passwordFile = v;
        } else {
            // A result of eq <= 0 rejects both a missing '=' (-1) and an empty name (0). "a=" sets
            // a to an empty value, and "a=b=c" sets a to "b=c", because only the first '=' splits.
            const int eq = v.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return badArguments(QStringLiteral("--set needs NAME=VALUE, not '%1'").arg(v));
            values.insert(v.left(eq), v.mid(eq + 1));
        }
    }
    // The combinations are checked after the loop, so the order in which options are given does
    // not matter.
    if (repo.isEmpty())
        return badArguments(QStringLiteral("--repository is required"));
    if (list && !report.isEmpty())
        return badArguments(QStringLiteral("give either --list or --report"));
    if (!list && report.isEmpty())
        return badArguments(QStringLiteral("--report is required"));
    if (json && !list)
        return badArguments(QStringLiteral("--json goes with --list"));

    // Everything that touches the repository runs inside the try. An AppError with RefusedValue
    // exits 2; any other AppError, or any other exception, exits 1 with its text on stderr.
    try {
        RepositorySession session;
        // With --password-file, the password from the file is merged into the repository argument
        // through WithPassword before the repository is opened.
        OpenRepositoryArgument(session, passwordFile.isEmpty() ? repo : WithPassword(repo, ReadPasswordFile(passwordFile)));
        // Listing returns here, so neither the company lookup nor --set validation happens for
        // --list.
        if (list) {
            const ReportTreeNode tree = ReadReportTree(session);
            QTextStream out(stdout);
            if (json)
                out << QString::fromUtf8(QJsonDocument(treeJson(tree)).toJson(QJsonDocument::Indented));
            else
                printTree(out, tree, 0);
            return 0;
        }
        QSqlDatabase db = session.Connection();
        // Without --company, the company with the lowest IdAuthor in ZAT_Company is used.
        if (companyId <= 0)
            companyId = Sql::scalar(db, QStringLiteral("Select Min(IdAuthor) From ZAT_Company")).toInt();
        const int id = reportId(session, report);
        const ReportDefinition def = LoadReportDefinition(db, id);
        // Each --set name must match one of the definition's variables, compared
        // case-insensitively. An unknown name is refused with RefusedValue, which gives exit
        // status 2, before the engine is initialised. The value itself is not checked here.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            bool known = false;
            for (const ReportVariable &v : def.variables)
                known = known || v.name.compare(it.key(), Qt::CaseInsensitive) == 0;
            if (!known)
                throw AppError(ErrorNumber::RefusedValue,
                               QStringLiteral("The data source of the report has no variable '%1'.").arg(it.key()));
        }
        ReportEngine engine;
        // Init runs before Run, with the chosen company.
        engine.Init(db, companyId);
        FixedParameterValues fixed(values);
        // Run returns the path it wrote. That path is the only line printed on stdout. When
        // --output was not given, the empty output string is passed on to Run.
        const QString written = engine.Run(id, output, fixed);
        QTextStream(stdout) << written << Qt::endl;
        return 0;
    } catch (const AppError &e) {
        QTextStream(stderr) << e.description << Qt::endl;
        return e.number == ErrorNumber::RefusedValue ? 2 : 1;
    } catch (const std::exception &e) {
        QTextStream(stderr) << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return 1;
    }
}
