/*
 * Checks each way a PostgreSQL password reaches a login against a throwaway server: passed
 * directly, PGPASSWORD, ~/.pgpass, a service file, the tools' --password-file option, a password
 * placed into a URI, and the connect dialog. Env sets and restores environment variables per
 * scope. Each test takes noPasswordSources first so that only the source under test can supply the
 * password. Tools started with RunTool inherit the adjusted environment, and dialog tests install
 * a ScriptedPrompter so error boxes are captured as text.
 */
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "ToolRun.h"

#include "repository/AppError.h"
#include "repository/RepositoryArgument.h"
#include "repository/RepositorySession.h"
#include "shell/ConnectDialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

namespace {

// The login with password authentication that scripts/pg-start.sh gives the throwaway server.
const QString PwUser = QStringLiteral("velmora_pw");
const QString PwSecret = QStringLiteral("velmora-pw-secret");
const QString PwDatabase = QStringLiteral("velmora_pw");

struct Server {
    QString host;
    int port = 0;
};

Server server()
{
    // Host and port come from the query items of VELMORA_TEST_PG; the host is fully decoded, so a
    // socket directory given with escapes arrives as a plain path, and a missing port gives 0.
    const QUrl url(qEnvironmentVariable("VELMORA_TEST_PG"));
    const QUrlQuery q(url);
    return {q.queryItemValue("host", QUrl::FullyDecoded), q.queryItemValue("port").toInt()};
}

// The password login's URI, without a password.
QString bareUri()
{
    const Server s = server();
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4").arg(PwUser, PwDatabase, s.host).arg(s.port);
}

// Sets (a null value: unsets) environment variables for one scope, in this process and the
// tools it starts.
class Env {
public:
    // Saves each variable's previous value and whether it was set, then unsets it for a null value
    // or sets it otherwise.
    Env(std::initializer_list<std::pair<const char *, QString>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        }
    }
    // Locals are destroyed in reverse order, so an Env declared after noPasswordSources() is
    // undone first and the outer one restores the original environment last.
    ~Env()
    {
        for (const auto &s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        // Points at the caller's string literal, which outlives the Env.
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

QString writeFile(const QString &name, const QByteArray &content)
{
    // Names are relative to the test's temp directory, and parent directories are created, so a
    // name like home/.pgpass works.
    const QString path = QDir(TestDb::tempDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A file that cannot be written aborts the whole test run.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // the client ignores looser files
    return path;
}

// Nothing else may supply the password while a test proves where it comes from.
Env noPasswordSources()
{
    // PGPASSFILE and PGSERVICEFILE point at a missing file instead of being unset, because when
    // unset the client library falls back to its default locations such as ~/.pgpass.
    const QString nowhere = QDir(TestDb::tempDir()).filePath("no-such-file");
    // Returned as a prvalue, so the caller's Env is built in place and the restore runs once, when
    // the caller's scope ends.
    return Env{{"PGPASSWORD", QString()}, {"PGPASSFILE", nowhere}, {"PGSERVICEFILE", nowhere}, {"PGSERVICE", QString()}};
}

// The connect dialog on the throwaway server, its password left for the test to type.
void chooseServer(ConnectDialog &dlg, const QString &database, const QString &user, int port)
{
    // Selects the server option and fills host, port, database and user; the password field keeps
    // whatever it held.
    dlg.optServer->setChecked(true);
    dlg.txtHost->setText(server().host);
    dlg.txtPort->setValue(port);
    dlg.txtDatabase->setText(database);
    dlg.txtUser->setText(user);
}

} // namespace

class TestCredentials : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Without VELMORA_TEST_PG the whole test case fails at once.
        QVERIFY2(TestDb::postgresAvailable(), "VELMORA_TEST_PG is not set");
    }

    void passwordLoginWantsItsPassword()
    {
        const Env none = noPasswordSources();
        const Server s = server();
        RepositorySession session;
        try {
            // The same session is reused across the failed attempts, so a refusal must leave it
            // able to open later.
            session.OpenServer(s.host, s.port, PwDatabase, PwUser, QString());
            QFAIL("connected without a password");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains("password"), qPrintable(e.description));
        }
        try {
            session.OpenServer(s.host, s.port, PwDatabase, PwUser, QStringLiteral("wrong"));
            QFAIL("connected with a wrong password");
        } catch (const AppError &e) {
            QVERIFY2(e.description.contains("password authentication failed"), qPrintable(e.description));
            // The error text must not echo the password that was tried.
            QVERIFY(!e.description.contains("wrong"));
        }
        // Only the right password opens the session, which then has a user id above 0.
        session.OpenServer(s.host, s.port, PwDatabase, PwUser, PwSecret);
        QVERIFY(session.CurrentUserId() > 0);
    }

    void passwordFromPgpassword()
    {
        const Env none = noPasswordSources();
        // Declared after none, so this value replaces the unset PGPASSWORD for this test only.
        const Env env{{"PGPASSWORD", PwSecret}};
        RepositorySession session;
        OpenRepositoryArgument(session, bareUri());
        QCOMPARE(session.UserName(), PwUser);
        QVERIFY(session.CurrentUserId() > 0);
        // A dropped connection is opened again the same way.
        session.ResetConnection();
        QVERIFY(session.Connection().isOpen());
        // The tools take it the same way, with the password nowhere in their arguments.
        QString out, err;
        const QString package = QDir(TestDb::tempDir()).filePath("pgpassword.mdb");
        // The tool inherits PGPASSWORD from this process and prints the package path when it
        // succeeds.
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", bareUri(), "--package", package}, &out, &err), 0);
        QCOMPARE(out.trimmed(), package);
    }

    void passwordFromPgpassInHome()
    {
        const Env none = noPasswordSources();
        const QString home = QDir(TestDb::tempDir()).filePath("home");
        // The entry matches any host and port for this database and user.
        writeFile("home/.pgpass", QStringLiteral("*:*:%1:%2:%3\n").arg(PwDatabase, PwUser, PwSecret).toUtf8());
        // PGPASSFILE is unset here, replacing the missing file that none pointed it at.
        const Env env{{"HOME", home}, {"PGPASSFILE", QString()}}; // the default place: ~/.pgpass
        QString out, err;
        const QString package = QDir(TestDb::tempDir()).filePath("pgpass.mdb");
        // The tool and an in-process session must both find the password in that file.
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", bareUri(), "--package", package}, &out, &err), 0);
        RepositorySession session;
        OpenRepositoryArgument(session, bareUri());
        QCOMPARE(session.UserName(), PwUser);
    }

    void everythingFromAService()
    {
        const Env none = noPasswordSources();
        const Server s = server();
        // The service holds host, port, user, database and password, so the URI below needs only
        // the service name.
        const QString file = writeFile("pg_service.conf", QStringLiteral("[velmora_test]\nhost=%1\nport=%2\nuser=%3\n"
                                                                         "dbname=%4\npassword=%5\n")
                                                              .arg(s.host).arg(s.port).arg(PwUser, PwDatabase, PwSecret)
                                                              .toUtf8());
        const Env env{{"PGSERVICEFILE", file}};
        RepositorySession session;
        OpenRepositoryArgument(session, QStringLiteral("postgresql://?service=velmora_test"));
        // What the service named is known by name afterwards: the administrator and the database.
        QCOMPARE(session.UserName(), PwUser);
        QCOMPARE(session.DatabaseName(), PwDatabase);
        QVERIFY(session.CurrentUserId() > 0);
        QString out, err;
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", "postgresql://?service=velmora_test", "--package",
                                              QDir(TestDb::tempDir()).filePath("service.mdb")}, &out, &err), 0);
        // An unknown service is the client library's clear refusal.
        try {
            OpenRepositoryArgument(session, QStringLiteral("postgresql://?service=no_such_service"));
            QFAIL("connected through an unknown service");
        } catch (const AppError &e) {
            // The refusal must name the unknown service.
            QVERIFY2(e.description.contains("no_such_service"), qPrintable(e.description));
        }
    }

    void passwordFileOption()
    {
        const Env none = noPasswordSources();
        const QString good = writeFile("pw-good", (PwSecret + "\n").toUtf8());
        const QString bad = writeFile("pw-bad", "not-it\n");
        const QString package = QDir(TestDb::tempDir()).filePath("pwfile.mdb");
        QString out, err;
        // Exit code 0 means success, 1 a refusal or failed login, and 2 a malformed command line,
        // as the calls below expect.
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", bareUri(), "--package", package, "--password-file",
                                              good}, &out, &err), 0);
        // The option is accepted in any position among the arguments.
        QCOMPARE(RunTool("velmora-transfer", {"list", "--password-file", good, "--package", package, "--repository",
                                              bareUri()}, &out, &err), 0);
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", bareUri(), "--package", package, "--password-file",
                                              bad}, &out, &err), 1);
        QVERIFY2(err.contains("password authentication failed"), qPrintable(err));
        // The contents of a wrong password file must not appear in the error.
        QVERIFY(!err.contains("not-it"));
        // velmora-report reads it too; the report is missing, so it gets as far as the repository.
        QCOMPARE(RunTool("velmora-report", {"--repository", bareUri(), "--report", "999", "--password-file", good}, &out, &err), 1);
        QVERIFY2(err.contains("does not exist"), qPrintable(err));
        // Refused: a file that is not there, a file repository, a URI holding a password already.
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", bareUri(), "--package", package, "--password-file",
                                              good + "-missing"}, &out, &err), 1);
        QVERIFY2(err.contains("cannot be read"), qPrintable(err));
        // The package path given as the repository is a file repository, which refuses the option.
        QCOMPARE(RunTool("velmora-report", {"--repository", package, "--report", "1", "--password-file", good}, &out, &err), 1);
        QVERIFY2(err.contains("not a file"), qPrintable(err));
        QUrl withPassword(bareUri());
        withPassword.setPassword(PwSecret);
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", withPassword.toString(), "--package", package,
                                              "--password-file", good}, &out, &err), 1);
        QVERIFY2(err.contains("already holds a password"), qPrintable(err));
        // A trailing --password-file with no value is a usage error, hence exit code 2.
        QCOMPARE(RunTool("velmora-transfer", {"export", "--repository", bareUri(), "--password-file"}, &out, &err), 2);
    }

    void passwordSurvivesTheUri()
    {
        // The password mixes URI delimiters, a literal percent sequence, a backslash, a quote, a
        // space and a non-ASCII letter; WithPassword must encode it so decoding returns it
        // unchanged while the user and port stay intact.
        const QString awkward = QStringLiteral("p@ss:w/rd %41?&#'\\ é");
        const QUrl url(WithPassword(bareUri(), awkward));
        QCOMPARE(url.password(QUrl::FullyDecoded), awkward);
        QCOMPARE(url.userName(), PwUser);
        QCOMPARE(QUrlQuery(url).queryItemValue("port").toInt(), server().port);
        const QString file = writeFile("pw-crlf", "secret\r\nsecond line\n");
        // Only the first line is taken, with its trailing carriage return dropped.
        QCOMPARE(ReadPasswordFile(file), QStringLiteral("secret"));
        // A file whose first line is empty is refused with an AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, ReadPasswordFile(writeFile("pw-empty", "\n")));
    }

    // A refused connection shows the error box's four lines, the server's text folded into the
    // description; a missing or wrong password says how to give one.
    void connectFailureFitsTheErrorBox_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("portOffset");
        QTest::addColumn<QString>("serverSays");
        QTest::addColumn<bool>("hint");
        // The bad-port row aims one port above the server's and expects no password hint.
        QTest::newRow("no password") << PwDatabase << PwUser << "" << 0 << "no password supplied" << true;
        QTest::newRow("wrong password") << PwDatabase << PwUser << "wrong" << 0 << "password authentication failed" << true;
        QTest::newRow("bad port") << PwDatabase << PwUser << "" << 1 << "failed" << false;
    }
    void connectFailureFitsTheErrorBox()
    {
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, portOffset);
        QFETCH(QString, serverSays);
        QFETCH(bool, hint);
        // Installed before the dialog so its error box is captured instead of shown.
        ScriptedPrompter p;
        const Env none = noPasswordSources();
        RepositorySession session;
        ConnectDialog dlg(session);
        chooseServer(dlg, database, user, server().port + portOffset);
        dlg.show();
        QTest::keyClicks(dlg.txtPassword, password);
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        // Exactly one message is expected, and the dialog stays open after a failed connect.
        QCOMPARE(p.messages().size(), 1);
        QVERIFY(dlg.isVisible());
        // The error box separates its lines with carriage returns; the second holds the
        // description and the fourth the origin.
        const QStringList lines = p.messages()[0].split('\r');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[1].startsWith("Description : Cannot connect to the server: "), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(serverSays), qPrintable(lines[1]));
        // Neither the driver name nor a newline from the server text may reach the description.
        QVERIFY2(!lines[1].contains("QPSQL") && !lines[1].contains('\n'), qPrintable(lines[1]));
        QCOMPARE(lines[1].endsWith("or keep it in PGPASSWORD or ~/.pgpass."), hint);
        QCOMPARE(lines[3], QStringLiteral("Origin : ConnectDialog.cmdOK_Click()"));
    }

    void connectDialogNeverStoresThePassword()
    {
        ScriptedPrompter p;
        const Env none = noPasswordSources();
        const Server s = server();
        RepositorySession session;
        {
            // The dialog lives in an inner scope so it is destroyed before the settings file is
            // read.
            ConnectDialog dlg(session);
            chooseServer(dlg, PwDatabase, PwUser, s.port);
            dlg.txtPassword->setText(PwSecret);
            dlg.show();
            dlg.cmdOK->click();
            QCOMPARE(p.messages(), QStringList());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QSettings settings(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
        // Synced first so the values and the file below match what is on disk.
        settings.sync();
        for (const QString &key : settings.allKeys())
            QVERIFY2(!settings.value(key).toString().contains(PwSecret), qPrintable(key));
        // The raw file is checked too, which also catches values that toString does not turn into
        // text.
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(stored.contains(PwUser.toUtf8())); // the rest of the connection is remembered
        QVERIFY(!stored.contains(PwSecret.toUtf8()));
        // The next dialog starts with an empty password.
        ConnectDialog again(session);
        QCOMPARE(again.txtPassword->text(), QString());
        // The user, by contrast, comes back from the settings written above.
        QCOMPARE(again.txtUser->text(), PwUser);
        // An empty password leaves it to PGPASSWORD.
        const Env env{{"PGPASSWORD", PwSecret}};
        RepositorySession other;
        ConnectDialog empty(other);
        empty.show();
        empty.cmdOK->click();
        QCOMPARE(p.messages(), QStringList());
        QCOMPARE(empty.result(), int(QDialog::Accepted));
        // Logging in as the password user shows that the remembered settings supplied the rest of
        // the connection.
        QCOMPARE(other.UserName(), PwUser);
    }
};

QTEST_MAIN(TestCredentials)
#include "test_credentials.moc"
