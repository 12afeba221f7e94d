/*
 * Checks that an installed build reports one project version everywhere and that the setup script
 * installs only what is missing. Each installed program must print its name and version for
 * --version and a usage line for --help, with no display available. Every package the setup script
 * lists must have an apt candidate. The setup script is run against small shell scripts placed
 * first on PATH, which answer from FAKE_* environment variables and append each call to a log that
 * the test compares. Last, the About window must show the same version as the build.
 */
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "ToolRun.h"

#include "navigator/frmMain.h"
#include "shell/frmSplash.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QString sourcePath(const QString &relative)
{
    // Resolves a path inside the source tree named by VELMORA_TEST_SOURCE_DIR, so the setup script
    // is found wherever the test binary runs.
    return QDir(qEnvironmentVariable("VELMORA_TEST_SOURCE_DIR")).filePath(relative);
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    // QVERIFY returns only from this helper, so a failed open is recorded and the calling test
    // goes on without the script.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The shebang lets the script run directly when setup.sh finds it through PATH, whatever shell
    // setup.sh itself uses.
    f.write("#!/bin/sh\n" + body);
    f.close();
    // Without the owner execute bit the PATH lookup would skip this file and fall through to the
    // real program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// What an installed copy shows about itself: the same project version everywhere.
class TestInstall : public QObject {
    Q_OBJECT

    static QString projectVersion()
    {
        // Built from the compile-time version parts, so a build at 1.4.0 expects "1.4.0" in every
        // check below.
        return QStringLiteral("%1.%2.%3").arg(VELMORA_VERSION_MAJOR).arg(VELMORA_VERSION_MINOR).arg(VELMORA_VERSION_PATCH);
    }

private Q_SLOTS:
    void everyProgramNamesItsVersion_data()
    {
        // One row per installed program; the program name is both the command run and the first
        // word of the expected output.
        QTest::addColumn<QString>("program");
        QTest::newRow("console") << "velmora";
        QTest::newRow("transfer") << "velmora-transfer";
        QTest::newRow("report") << "velmora-report";
    }
    void everyProgramNamesItsVersion()
    {
        QFETCH(QString, program);
        QString out, err;
        // The console answers without a display (none is set for it here).
        qputenv("QT_QPA_PLATFORM", "no-such-platform");
        // QT_QPA_PLATFORM names a platform plugin that cannot exist, so a program that built a GUI
        // application before answering would fail and the exit code would not be 0.
        const int rc = RunTool(program, {"--version"}, &out, &err);
        // Puts back the offscreen platform so later steps of this test and later tests can create
        // windows.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCOMPARE(rc, 0);
        // The whole of standard output is compared, e.g. "velmora-report 1.4.0" plus one newline
        // for that version, with nothing on standard error.
        QCOMPARE(out, program + ' ' + projectVersion() + '\n');
        QCOMPARE(err, QString());
        // --help answers without a display too, and never opens a window.
        qputenv("QT_QPA_PLATFORM", "no-such-platform");
        // Same unusable platform as for --version, so success shows --help is also answered before
        // any window could open.
        const int help = RunTool(program, {"--help"}, &out, &err);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCOMPARE(help, 0);
        // Only the first words are fixed; the rest of the help text may change without breaking
        // this test.
        QVERIFY2(out.startsWith(QLatin1String("Usage: ") + program), qPrintable(out));
    }

    // Every name setup.sh installs is a package apt can install (a virtual name has no candidate).
    void setupNamesInstallablePackages()
    {
        // The script's --list mode prints the package names it would install, one per line.
        QProcess list;
        list.start(QStringLiteral("bash"), {sourcePath("scripts/setup.sh"), "--list"});
        QVERIFY(list.waitForFinished(30000));
        const QStringList names = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // A lower bound, so an empty or truncated list cannot pass the candidate check below.
        QVERIFY(names.size() > 10);
        QProcess policy;
        // A single apt-cache call covers every name, which keeps the test to one slow package
        // query.
        policy.start(QStringLiteral("apt-cache"), QStringList{"policy"} + names);
        QVERIFY(policy.waitForFinished(60000));
        QMap<QString, QString> candidate;
        QString name;
        // A package heading is an unindented line ending in ':'; its "Candidate:" line follows
        // indented, so name always holds the heading it belongs to.
        for (const QString &line : QString::fromUtf8(policy.readAllStandardOutput()).split('\n')) {
            if (!line.startsWith(' ') && line.endsWith(':'))
                name = line.chopped(1);
            else if (line.trimmed().startsWith("Candidate:"))
                candidate.insert(name, line.section(':', 1).trimmed());
        }
        // A name apt-cache did not report gets "(none)" as its default and so fails in the same
        // way as one without a candidate.
        for (const QString &n : names)
            QVERIFY2(!candidate.value(n, "(none)").startsWith("(none)"), qPrintable(n + " is no installable package"));
    }

    // What setup.sh does with what is missing, for root, a user with sudo and a user without.
    void setupInstallsOnlyWhatIsMissing_data()
    {
        QTest::addColumn<QString>("who"); // root, sudoer (sudo without a password) or user
        // Extra arguments for setup.sh, split on blanks; an empty string passes none.
        QTest::addColumn<QString>("args");
        // Blank-separated package names that dpkg-query reports as not installed.
        QTest::addColumn<QString>("missing");
        // Expected log lines in order; a call through sudo that runs apt-get logs twice, once from
        // sudo and once from apt-get.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error"); // exit status 1 when there is one
        // Shared prefix of every expected install command; the package names follow it.
        const QString install = "apt-get install -y -qq --no-install-recommends ";
        QTest::newRow("all there") << "user" << "" << "" << QStringList() << "";
        // With --console, missing postgresql and lintian lead to no calls, so neither package is
        // needed for that option.
        QTest::newRow("test packages not needed to run") << "user" << "--console" << "postgresql lintian" << QStringList() << "";
        // As root no sudo is tried, and the names appear in the order setup.sh checks them, file
        // before lintian.
        QTest::newRow("root") << "root" << "" << "lintian file" << QStringList{"apt-get update -qq", install + "file lintian"} << "";
        // sudo -n true is logged only by sudo, because true is not logged. Each later sudo line
        // execs its command, so the apt-get script adds its own line right after it.
        QTest::newRow("user with sudo") << "sudoer" << "" << "lintian"
            << QStringList{"sudo -n true", "sudo apt-get update -qq", "apt-get update -qq",
                           "sudo env DEBIAN_FRONTEND=noninteractive " + install + "lintian", install + "lintian"} << "";
        // The sudo script exits 1 when FAKE_SUDO is "no", so only the probe is logged and the
        // script stops with the message and exit status 1.
        QTest::newRow("user without sudo") << "user" << "" << "qt6-svg-dev lintian" << QStringList{"sudo -n true"}
            << "Velmora needs Debian packages that are not installed; ask an administrator to run: "
               "apt-get install qt6-svg-dev lintian\n";
    }
    void setupInstallsOnlyWhatIsMissing()
    {
        QFETCH(QString, who);
        QFETCH(QString, args);
        QFETCH(QString, missing);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);
        // Stand-ins for the programs setup.sh asks, first on PATH; each records how it was called.
        QTemporaryDir bin;
        // Prints FAKE_UID only for "id -u", which is enough for a root check; 0 marks root and
        // 1000 any other user.
        writeScript(bin.filePath("id"), "[ \"$1\" = -u ] && echo \"$FAKE_UID\"\n");
        // The loop leaves the last argument, the package, in p. Padding both sides with blanks
        // makes the case pattern match whole names only, so "file" does not match inside
        // "lintian".
        writeScript(bin.filePath("dpkg-query"),
                    "for p; do :; done\ncase \" $FAKE_MISSING \" in *\" $p \"*) exit 1;; esac\nprintf 'install ok installed'\n");
        writeScript(bin.filePath("apt-get"), "echo \"apt-get $*\" >> \"$FAKE_LOG\"\n");
        // Logs first, then drops -n and runs the rest only when FAKE_SUDO is yes, so the probe
        // "sudo -n true" succeeds or fails by that variable.
        writeScript(bin.filePath("sudo"), "echo \"sudo $*\" >> \"$FAKE_LOG\"\n[ \"$1\" = -n ] && shift\n[ \"$FAKE_SUDO\" = yes ] && exec \"$@\"\nexit 1\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The script directory goes first so every lookup by setup.sh finds these scripts before
        // the system programs.
        env.insert("PATH", bin.path() + ':' + env.value("PATH"));
        env.insert("FAKE_UID", who == "root" ? "0" : "1000");
        env.insert("FAKE_MISSING", missing);
        env.insert("FAKE_SUDO", who == "sudoer" ? "yes" : "no");
        env.insert("FAKE_LOG", bin.filePath("calls"));
        QProcess setup;
        setup.setProcessEnvironment(env);
        setup.setStandardInputFile(QProcess::nullDevice()); // no terminal to ask a password on
        setup.start("bash", QStringList{sourcePath("scripts/setup.sh")} + args.split(' ', Qt::SkipEmptyParts));
        QVERIFY(setup.waitForFinished(30000));
        // Error rows expect exit status 1; all others must exit 0.
        QCOMPARE(setup.exitCode(), error.isEmpty() ? 0 : 1);
        QCOMPARE(QString::fromUtf8(setup.readAllStandardError()), error);
        QFile log(bin.filePath("calls"));
        // When nothing was called the log file does not exist, the read returns nothing, and the
        // split gives the empty list the "all there" row expects.
        log.open(QIODevice::ReadOnly);
        QCOMPARE(QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts), calls);
    }

    void aboutShowsTheSameVersion()
    {
        // Guards the format: exactly three dot-separated parts.
        QVERIFY(projectVersion().count('.') == 2);
        TestDb::freshAppSession("sqlite");
        frmMain *main = frmMain::instance();
        QString shown;
        bool ran = false;
        // Zero-delay timer that runs once events are processed, which happens inside the About
        // dialog's modal loop, after the menu action below has opened it.
        QTimer::singleShot(0, [&] {
            auto *about = qobject_cast<frmSplash *>(QApplication::activeModalWidget());
            if (about) {
                // The version label is read by object name before the window is closed.
                shown = about->findChild<QLabel *>("lblVersion")->text();
                // Showing a splash window runs pending events, so this may run before the dialog's
                // own loop; the click waits until that loop runs. A click closes the window.
                QTimer::singleShot(100, about, [about] { QTest::mouseClick(about->lblVersion, Qt::LeftButton); });
            }
            // Set even when no modal window was found, so the wait below ends and the empty shown
            // text fails the comparison instead of the test hanging.
            ran = true;
        });
        // Opens the About window modally; the timer above reads it and closes it with a click.
        main->mnuAboutUs->trigger();
        QTRY_VERIFY(ran);
        QCOMPARE(shown, QStringLiteral("Version ") + projectVersion());
        // The click must have closed the window, leaving no modal widget behind.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestInstall)
#include "test_install.moc"
