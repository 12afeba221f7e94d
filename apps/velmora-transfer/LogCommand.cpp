/*
 * Implements the log subcommand. LogCommand checks the arguments, and printLog opens the
 * repository and prints either one run with its report lines or the filtered list of runs. Output
 * is tab-separated text, or one JSON document with --json. The exit code is 0 on success, 2 on a
 * usage error (the reason and the usage text go to stderr) and 1 when printLog throws.
 */
#include "Commands.h"
#include "CommandSupport.h"
#include "JsonOutput.h"

#include "repository/AppError.h"
#include "repository/RepositoryArgument.h"
#include "repository/RepositorySession.h"
#include "transfer/TransferLog.h"

#include <QTextStream>

// This text is printed for --help and is also appended to every usage error.
QString LogUsage()
{
    return QStringLiteral(
        "  log --repository REPO [--filter TEXT] [--run ID] [--json]\n"
        "      the repository's transfer history, newest first: id, start, user, direction,\n"
        "      outcome, reports, package, package identity and message, tab-separated.\n"
        "      --filter keeps the runs that mention TEXT (also in a report's name or code);\n"
        "      --run ID prints that run followed by its reports (package id, code, name,\n"
        "      destination id, action). --json prints one JSON document instead. An empty history\n"
        "      (or no run that matches) is said so on stderr.\n");
}

namespace {

// The columns are in the order the usage text lists; counts.reports fills the reports column.
QString runLine(const TransferLog::Run &r)
{
    return QStringList{QString::number(r.id), r.started.toString(Qt::ISODate), r.user, r.direction, r.outcome,
                       QString::number(r.counts.reports), r.packagePath, r.packageIdentity, r.message}
        .join(QLatin1Char('\t'));
}

// runId is already checked by LogCommand: it is positive whenever --run is present.
int printLog(const QMap<QString, QString> &opts, int runId)
{
    RepositorySession session;
    OpenRepositoryArgument(session, opts.value("--repository"));
    const bool json = opts.contains("--json");
    QTextStream out(stdout);
    if (opts.contains("--run")) {
        const TransferLog::Run r = TransferLog::read(session.Connection(), runId);
        // An id of 0 in the result is taken as no such run; the AppError reaches LogCommand's
        // catch, which prints it and returns 1.
        if (r.id == 0)
            throw AppError(ErrorNumber::InvalidArgument, QStringLiteral("The history has no run %1.").arg(runId));
        if (json) {
            JsonOutput::print(JsonOutput::run(r, true));
            return 0;
        }
        // The run comes first, then one line per report; a destination id of 0 is printed as an
        // empty field.
        out << runLine(r) << Qt::endl;
        for (const TransferLog::Line &l : r.lines)
            out << QStringList{QString::number(l.packageId), l.code, l.name,
                               l.destinationId ? QString::number(l.destinationId) : QString(), l.action}
                       .join(QLatin1Char('\t'))
                << Qt::endl;
        return 0;
    }
    const QList<TransferLog::Run> runs = TransferLog::list(session.Connection(), opts.value("--filter"));
    // The empty-history message goes to stderr in text mode only; with --json an empty history
    // still prints {"transfers": []}, so a script always gets a document.
    if (runs.isEmpty() && !json)
        PrintError(opts.contains("--filter")
                       ? QStringLiteral("No transfer of the history mentions '%1'.").arg(opts.value("--filter"))
                       : QStringLiteral("The transfer history is empty: nothing was exported from or imported into this repository yet."));
    if (json) {
        JsonOutput::print({{"transfers", JsonOutput::array(runs, [](const TransferLog::Run &r) {
                                return JsonOutput::run(r, false);
                            })}});
        return 0;
    }
    for (const TransferLog::Run &r : runs)
        out << runLine(r) << Qt::endl;
    return 0;
}

} // namespace

// --help is checked before parsing, so it works without --repository or any other valid option.
int LogCommand(const QStringList &args)
{
    if (args.contains(QStringLiteral("--help"))) {
        QTextStream(stdout) << LogUsage();
        return 0;
    }
    QMap<QString, QString> opts;
    QString problem;
    auto usageError = [](const QString &why) {
        PrintError(QStringLiteral("velmora-transfer log: %1\n").arg(why) + LogUsage());
        return 2;
    };
    // --json is passed in its own list, apart from the three options that take a value.
    if (!ParseOptions(args, {"--repository", "--filter", "--run"}, opts, problem, {"--json"}))
        return usageError(problem);
    if (opts.value("--repository").isEmpty())
        return usageError(QStringLiteral("--repository is required"));
    bool ok = true;
    // The default "0" makes toInt succeed when --run is absent. "--run abc" fails the conversion,
    // and "--run 0" or "--run -3" fail the second test.
    const int runId = opts.value("--run", QStringLiteral("0")).toInt(&ok);
    if (!ok || (opts.contains("--run") && runId <= 0))
        return usageError(QStringLiteral("--run needs a run id"));
    try {
        return printLog(opts, runId);
    } catch (const std::exception &e) {
        // An AppError keeps its own error number; any other std::exception is wrapped as a Generic
        // error carrying its what() text.
        const auto *known = dynamic_cast<const AppError *>(&e);
        PrintError(ErrorLines(known ? *known : AppError(ErrorNumber::Generic, QString::fromLocal8Bit(e.what())),
                              QStringLiteral("log")));
    }
    // Reached only after an exception has been reported.
    return 1;
}
