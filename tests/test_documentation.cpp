#include "TestDb.h"
#include "ToolRun.h"

#include "repository/RepositorySession.h"
#include "repository/Sql.h"
#include "samples/SampleSet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

// What the manual pages and the README say the programs do: each page names the options its
// program's --help names, no more and no fewer, and every example in them runs.
namespace {

QString readSource(const QString &relative)
{
    QFile f(QDir(qEnvironmentVariable("VELMORA_TEST_SOURCE_DIR")).filePath(relative));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// A manual page as its reader sees options and examples.
QString manPage(const QString &program)
{
    return readSource("data/man/" + program + ".1").replace("\\-", "-").replace("\\e", "\\");
}

QStringList optionsIn(const QString &text)
{
    static const QRegularExpression option("(?<![\\w-])--[a-z][a-z-]*[a-z]");
    QStringList found;
    for (auto it = option.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.removeDuplicates();
    return found;
}

struct Example {
    QString where, script;
    QString shown; // the output the document shows, if any
};

QList<Example> manExamples(const QString &program)
{
    static const QRegularExpression block("\\.nf\\n(.*?)\\.fi", QRegularExpression::DotMatchesEverythingOption);
    QList<Example> out;
    for (auto it = block.globalMatch(manPage(program).section(".SH EXAMPLES", 1)); it.hasNext();)
        out << Example{program + "(1)", it.next().captured(1), {}};
    return out;
}

// The README's code blocks that run the tools; synopses (they name REPO) are no examples. In a
// block whose first line starts with "$ ", such lines are the commands and the rest their output.
QList<Example> readmeExamples()
{
    QList<Example> out;
    for (const QString &paragraph : readSource("README.md").split("\n\n")) {
        const QStringList lines = paragraph.split('\n', Qt::SkipEmptyParts);
        if (!paragraph.contains("velmora-") || paragraph.contains("REPO")
            || !std::all_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith("    "); }))
            continue;
        Example e{"README: " + lines.first().trimmed(), {}, {}};
        const bool prompted = lines.first().startsWith("    $ ");
        for (const QString &line : lines) {
            const bool command = !prompted || line.startsWith("    $ ");
            (command ? e.script : e.shown) += line.mid(prompted && command ? 6 : 4) + '\n';
        }
        out << e;
    }
    return out;
}

} // namespace

class TestDocumentation : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_host;
    int m_port = 0;

    // Runs an example as a reader would: in a shell in the home folder, this build's programs on
    // PATH, the examples' server "db.example" being the throwaway one.
    QString run(const Example &e, int *status)
    {
        QString script = e.script;
        script.replace("ana@db.example/reports", QStringLiteral("ana@/reports?host=%1&port=%2").arg(m_host).arg(m_port));
        script.replace("db.example:5432:", QStringLiteral("%1:%2:").arg(m_host).arg(m_port));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("PATH", qEnvironmentVariable("VELMORA_TEST_BINARY_DIR") + "/apps:" + env.value("PATH"));
        for (const char *name : {"PGPASSWORD", "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE"})
            env.remove(name);
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(m_home.path());
        shell.start("bash", {"-eo", "pipefail", "-c", script});
        shell.waitForFinished(120000);
        *status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
        if (*status != 0)
            qWarning("%s\n%s", qPrintable(script), shell.readAllStandardError().constData());
        return QString::fromUtf8(shell.readAllStandardOutput());
    }

private Q_SLOTS:
    // The examples' PostgreSQL repository: the login "ana" (password "secret") owns "reports",
    // which holds the sample set; the service "reports" names it.
    void initTestCase()
    {
        QVERIFY2(TestDb::postgresAvailable(), "VELMORA_TEST_PG is not set");
        const QUrl url(qEnvironmentVariable("VELMORA_TEST_PG"));
        m_host = QUrlQuery(url).queryItemValue("host", QUrl::FullyDecoded);
        m_port = QUrlQuery(url).queryItemValue("port").toInt();
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "docs-admin");
            admin.setHostName(m_host);
            admin.setPort(m_port);
            admin.setDatabaseName(url.path().mid(1));
            admin.setUserName(url.userName());
            QVERIFY(admin.open());
            if (!Sql::scalar(admin, "Select 1 From pg_roles Where rolname = 'ana'").isValid())
                Sql::exec(admin, "Create Role ana Login Password 'secret'");
            Sql::exec(admin, "Drop Database If Exists reports With (Force)");
            Sql::exec(admin, "Create Database reports Owner ana");
        }
        QSqlDatabase::removeDatabase("docs-admin");
        RepositorySession session;
        session.OpenServer(m_host, m_port, "reports", "ana", "secret");
        SampleSet::Add(session);
        QFile service(m_home.filePath(".pg_service.conf"));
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
        const QString page = manPage(program);
        const QStringList inPage = optionsIn(page), inHelp = optionsIn(help);
        for (const QString &o : inHelp)
            QVERIFY2(inPage.contains(o), qPrintable(o + " is missing from the manual page"));
        for (const QString &o : inPage)
            QVERIFY2(inHelp.contains(o), qPrintable(o + " is not in --help"));
        // Each command has its synopsis line.
        static const QRegularExpression command("^  ([a-z]+) --", QRegularExpression::MultilineOption);
        for (auto it = command.globalMatch(help); it.hasNext();)
            QVERIFY(page.contains(".B " + program + ' ' + it.next().captured(1) + '\n'));
    }

    // In the order a reader meets them: velmora-report(1) works on the repository that the
    // examples of velmora-transfer(1) make; the README's blocks build on one another.
    void everyExampleRuns()
    {
        const QList<Example> examples = manExamples("velmora-transfer") + manExamples("velmora-report") + readmeExamples();
        QCOMPARE(examples.size(), 7);
        for (const Example &e : examples) {
            int status = 0;
            const QString out = run(e, &status);
            QVERIFY2(status == 0, qPrintable(e.where));
            if (e.shown.isEmpty())
                continue;
            // Shown output: the real one's keys and the values that do not change from run to run.
            const QJsonObject shown = QJsonDocument::fromJson(e.shown.toUtf8()).object();
            const QJsonObject actual = QJsonDocument::fromJson(out.toUtf8()).object();
            QCOMPARE(shown.keys(), actual.keys());
            for (const char *key : {"counts", "direction", "message", "options", "outcome"})
                QVERIFY2(shown[key] == actual[key], key);
            QCOMPARE(shown["reports"][0].toObject().keys(), actual["reports"][0].toObject().keys());
            QCOMPARE(shown["reports"][0]["name"], actual["reports"][0]["name"]);
        }
    }
};

QTEST_MAIN(TestDocumentation)
#include "test_documentation.moc"
