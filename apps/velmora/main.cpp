/*
 * Starts the Velmora console. --version and --help are answered from the raw arguments and exit at
 * once; otherwise it builds the QApplication, sets the application identity and icon, and hands
 * control to Main with a function that yields the main window.
 */
#include "navigator/frmMain.h"
#include "repository/Version.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QIcon>
#include <QTextStream>

#include <cstring>

int main(int argc, char **argv)
{
    // Answered before the application starts, so it works without a display.
    for (int i = 1; i < argc; ++i) {
        // The first of the two flags found wins, and any other argument is left for QApplication.
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << VersionLine(QStringLiteral("velmora")) << Qt::endl;
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            QTextStream(stdout) << "Usage: velmora [--version | --help]\n"
                                   "Opens the Velmora console; the connect dialog chooses the repository.\n";
            return 0;
        }
    }
    QApplication app(argc, argv);
    // QSettings uses the organization and application names to choose where settings are stored.
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(VersionNumber());
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora.svg")));
    QApplication::setQuitOnLastWindowClosed(true);
    // Main receives a function rather than the window, so the window is created only when Main
    // calls it.
    return Main(app, [] { return frmMain::instance(); });
}
