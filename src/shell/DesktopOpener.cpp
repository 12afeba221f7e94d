/*
 * Opens a file or folder with the desktop's default program and lets the caller react when nothing
 * opens it. When xdg-open can be found it runs as a detached process, and failure is judged from
 * its exit; otherwise QDesktopServices is tried. OfferUnopenedFile is the fallback for a written
 * report: it offers to open the folder or copy the path.
 */
#include "DesktopOpener.h"

#include "Prompter.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void OpenWithDesktop(const QString &path, std::function<void()> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Here failed runs at once, before OpenWithDesktop returns.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            failed();
        return;
    }
    // Without a parent: a program the opener runs in the foreground is left running on exit,
    // not killed with the console.
    auto *process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A crash or a non-zero exit calls failed once, here; a crash also raises errorOccurred, which
    // ignores it.
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        // A program that fails to start emits no finished, so this handler both reports the
        // failure and deletes the process.
        if (error != QProcess::FailedToStart)
            return;
        failed();
        process->deleteLater();
    });
    process->start(opener, {path});
}

void OfferUnopenedFile(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    const int chosen = prompter().choose(QStringLiteral("The report was written to\r%1\rbut no program opened it.").arg(native),
                                         AppTitle, Prompter::Icon::Exclamation,
                                         {QStringLiteral("Open &folder"), QStringLiteral("&Copy path"), QStringLiteral("Close")});
    auto copyPath = [native] { QGuiApplication::clipboard()->setText(native); };
    // Button 0 opens the folder and button 1 copies the path; Close or dismissing the box does
    // nothing.
    if (chosen == 0) {
        const QString folder = QFileInfo(path).absolutePath();
        OpenWithDesktop(folder, [folder, copyPath] {
            copyPath();
            prompter().message(QStringLiteral("No program opened the folder\r%1\rThe report's path was copied to the clipboard.")
                                   .arg(QDir::toNativeSeparators(folder)),
                               AppTitle, Prompter::Icon::Exclamation);
        });
    } else if (chosen == 1) {
        copyPath();
    }
}
