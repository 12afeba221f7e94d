#include "TestDb.h"
#include "ToolRun.h"

#include "repository/RepositorySession.h"
#include "repository/Sql.h"
#include "samples/SampleSet.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

// What the manual pages and the README say the programs do: each page names the options its
// program's --help names, no more and no fewer, and every example in them runs.
namespace {

QString readSource(const QString &relative)
{
    QFile f(QDir(qEnvironmentVariable("VELMORA_TEST_SOURCE_DIR")).filePath(relative));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A manual page's text as the reader sees it, as far as options and examples go.
QString unroff(QString text)
{
    return text.replace(QStringLiteral("\\-"), QStringLiteral("-")).replace(QStringLiteral("\\e"), QStringLiteral("\\"));
}

QStringList optionsIn(const QString &text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*[a-z]"));
    QStringList found;
    for (auto it = option.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.removeDuplicates();
    found.sort();
    return found;
}

struct Example {
    QString where;
    QString script;
    QString shown; // the output the document shows for it, if any
};

QList<Example> manExamples(const QString &page)
{
    const QString text = unroff(readSource(QStringLiteral("data/man/%1.1").arg(page)));
    const QString examples = text.section(QStringLiteral(".SH EXAMPLES"), 1).section(QStringLiteral(".SH "), 0, 0);
    QList<Example> out;
    for (const QString &block : examples.split(QStringLiteral(".nf\n")).mid(1))
        out << Example{page + QStringLiteral("(1)"), block.section(QStringLiteral(".fi"), 0, 0), QString()};
    return out;
}

// The README's code blocks that run the tools; synopses (which name REPO) are not examples. In a
// block whose lines start with "$ " those are the commands and the rest is their output.
QList<Example> readmeExamples()
{
    QList<QStringList> blocks;
    bool inBlock = false, blank = true;
    for (const QString &line : readSource(QStringLiteral("README.md")).split('\n')) {
        if (line.startsWith(QStringLiteral("    ")) && (inBlock || blank)) {
            if (!inBlock)
                blocks.append(QStringList());
            blocks.last() << line.mid(4);
            inBlock = true;
        } else if (!line.trimmed().isEmpty()) {
            inBlock = false;
        }
        blank = line.trimmed().isEmpty();
    }
    QList<Example> out;
    for (const QStringList &block : blocks) {
        const QString all = block.join('\n');
        if (!all.contains(QStringLiteral("velmora-")) || all.contains(QStringLiteral("REPO")))
            continue;
        Example e{QStringLiteral("README: ") + block.first(), all, QString()};
        if (block.first().startsWith(QStringLiteral("$ "))) {
            QStringList commands, shown;
            for (const QString &line : block)
                (line.startsWith(QStringLiteral("$ ")) ? commands : shown) << line.mid(line.startsWith('$') ? 2 : 0);
            e.script = commands.join('\n');
            e.shown = shown.join('\n');
        }
        out << e;
    }
    return out;
}

// Whether `shown` has the keys of `actual` (recursively, the first element of lists) and the
// values that do not change from run to run.
void compareShape(const QJsonValue &shown, const QJsonValue &actual, const QString &path)
{
    QCOMPARE(shown.type(), actual.type());
    if (shown.isObject()) {
        const QJsonObject s = shown.toObject(), a = actual.toObject();
        QCOMPARE(s.keys(), a.keys());
        static const QStringList fixed{"counts", "direction", "message", "options", "outcome", "action", "name", "package_id"};
        for (const QString &key : s.keys()) {
            if (fixed.contains(key))
                QVERIFY2(s[key] == a[key], qPrintable(path + key));
            else
                compareShape(s[key], a[key], path + key + '.');
            if (QTest::currentTestFailed())
                return;
        }
    } else if (shown.isArray()) {
        QCOMPARE(shown.toArray().isEmpty(), actual.toArray().isEmpty());
        if (!shown.toArray().isEmpty())
            compareShape(shown.toArray().first(), actual.toArray().first(), path);
    }
}

} // namespace

class TestDocumentation : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_host;
    int m_port = 0;

    // Runs an example as a reader would, in a shell in the home folder, the programs of this build
    // on PATH; the examples' server "db.example" is the throwaway one.
    QString runExample(const Example &e, int *status)
    {
        QString script = e.script;
        script.replace(QStringLiteral("ana@db.example/reports"),
                       QStringLiteral("ana@/reports?host=%1&port=%2").arg(m_host).arg(m_port));
        script.replace(QStringLiteral("db.example:5432:"), QStringLiteral("%1:%2:").arg(m_host).arg(m_port));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("VELMORA_TEST_BINARY_DIR") + QStringLiteral("/apps:")
                                               + env.value(QStringLiteral("PATH")));
        for (const char *name : {"PGPASSWORD", "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE", "PGHOST", "PGPORT", "PGUSER"})
            env.remove(QString::fromLatin1(name));
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(m_home.path());
        shell.start(QStringLiteral("bash"), {QStringLiteral("-eo"), QStringLiteral("pipefail"), QStringLiteral("-c"), script});
        shell.waitForFinished(120000);
        *status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
        if (*status != 0)
            qWarning("%s\n%s", qPrintable(script), shell.readAllStandardError().constData());
        return QString::fromUtf8(shell.readAllStandardOutput());
    }

private Q_SLOTS:
    // The examples' PostgreSQL repository: the login "ana" (password "secret") owns "reports",
    // which holds the sample set; a service "reports" names it.
    void initTestCase()
    {
        QVERIFY2(TestDb::postgresAvailable(), "VELMORA_TEST_PG is not set");
        const QUrl url(qEnvironmentVariable("VELMORA_TEST_PG"));
        m_host = QUrlQuery(url).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        m_port = QUrlQuery(url).queryItemValue(QStringLiteral("port")).toInt();
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("docs-admin"));
            admin.setHostName(m_host);
            admin.setPort(m_port);
            admin.setDatabaseName(url.path().mid(1));
            admin.setUserName(url.userName());
            QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
            if (!Sql::scalar(admin, QStringLiteral("Select 1 From pg_roles Where rolname = 'ana'")).isValid())
                Sql::exec(admin, QStringLiteral("Create Role ana Login Password 'secret'"));
            Sql::exec(admin, QStringLiteral("Drop Database If Exists reports With (Force)"));
            Sql::exec(admin, QStringLiteral("Create Database reports Owner ana"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("docs-admin"));
        RepositorySession session;
        session.OpenServer(m_host, m_port, QStringLiteral("reports"), QStringLiteral("ana"), QStringLiteral("secret"));
        SampleSet::Add(session);
        QFile service(m_home.filePath(QStringLiteral(".pg_service.conf")));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write(QStringLiteral("[reports]\nhost=%1\nport=%2\ndbname=reports\nuser=ana\n").arg(m_host).arg(m_port).toUtf8());
    }

    void manPagesNameWhatHelpNames_data()
    {
        QTest::addColumn<QString>("program");
        for (const char *p : {"velmora", "velmora-transfer", "velmora-report"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void manPagesNameWhatHelpNames()
    {
        QFETCH(QString, program);
        QString help;
        qputenv("QT_QPA_PLATFORM", "no-such-platform"); // --help needs no display
        QCOMPARE(RunTool(program, {"--help"}, &help), 0);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QString page = unroff(readSource(QStringLiteral("data/man/%1.1").arg(program)));
        const QStringList inPage = optionsIn(page), inHelp = optionsIn(help);
        for (const QString &o : inHelp)
            QVERIFY2(inPage.contains(o), qPrintable(o + " is missing from the manual page"));
        for (const QString &o : inPage)
            QVERIFY2(inHelp.contains(o), qPrintable(o + " is not in --help"));
        // Each command has its line in the synopsis and its entry under COMMANDS.
        static const QRegularExpression command(QStringLiteral("^  ([a-z]+) --"), QRegularExpression::MultilineOption);
        for (auto it = command.globalMatch(help); it.hasNext();) {
            const QString name = it.next().captured(1);
            QVERIFY2(page.contains(QStringLiteral(".B %1 %2\n").arg(program, name)), qPrintable(name));
            QVERIFY2(page.section(QStringLiteral(".SH COMMANDS"), 1).contains(QStringLiteral(".B %1\n").arg(name)),
                     qPrintable(name));
        }
    }

    // In the order a reader meets them: velmora-report(1) works on the repository the examples of
    // velmora-transfer(1) make; the README's blocks build on one another.
    void everyExampleRuns()
    {
        const QList<Example> examples = manExamples(QStringLiteral("velmora-transfer"))
                                      + manExamples(QStringLiteral("velmora-report")) + readmeExamples();
        QCOMPARE(examples.size(), 7);
        for (const Example &e : examples) {
            int status = 0;
            const QString out = runExample(e, &status);
            QVERIFY2(status == 0, qPrintable(e.where));
            if (!e.shown.isEmpty()) {
                QJsonParseError error;
                const QJsonDocument shown = QJsonDocument::fromJson(e.shown.toUtf8(), &error);
                QVERIFY2(!shown.isNull(), qPrintable(e.where + ": " + error.errorString()));
                compareShape(shown.object(), QJsonDocument::fromJson(out.toUtf8()).object(), QString());
                if (QTest::currentTestFailed())
                    return;
            }
        }
        // What they made: the repositories, the workbooks and the history of the imports.
        for (const char *file : {"reports.mdb", "south.xlsx", "samples.mdb", "sales.xlsx", "prod.mdb", "p.mdb"})
            QVERIFY2(QFileInfo::exists(m_home.filePath(QString::fromLatin1(file))), file);
    }
};

QTEST_MAIN(TestDocumentation)
#include "test_documentation.moc"
