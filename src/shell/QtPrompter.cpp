/*
 * Implements the Prompter calls with Qt's modal dialogs parented to the active window. It also
 * holds the process-wide choice of prompter: prompter() returns the installed one or, when none is
 * installed, a static QtPrompter. Message and prompt texts pass through displayText so
 * carriage-return breaks show as lines. File filters pass through qtFilter, which turns the
 * "label|pattern" pairs into Qt's form.
 */
#include "QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

static QtPrompter qtPrompter;
// Null means the Qt implementation is in use; setPrompter only stores the pointer, so an installed
// prompter must stay alive while it is current.
static Prompter *current = nullptr;

Prompter &prompter() { return current ? *current : qtPrompter; }
void setPrompter(Prompter *p) { current = p; }

QString QtPrompter::displayText(const QString &text)
{
    QString s = text;
    // Pairs are replaced first, so "\r\n" gives one line break and not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString QtPrompter::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Walks label and pattern pairs; an odd last part is a label with no pattern.
    for (int i = 0; i < parts.size(); i += 2) {
        const QString label = parts[i];
        const QString pattern = i + 1 < parts.size() ? parts[i + 1] : QString();
        // A label that already names its patterns, or has no pattern, is kept as is; otherwise the
        // pattern joins it with ';' turned into spaces, e.g. "Pictures|*.png;*.jpg" gives
        // "Pictures (*.png *.jpg)".
        if (label.contains(QLatin1Char('(')) || pattern.isEmpty())
            out << label;
        else
            out << QStringLiteral("%1 (%2)").arg(label, QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

static void setIcon(QMessageBox &box, Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Prompter::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Prompter::Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Prompter::Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Prompter::Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
}

int QtPrompter::choose(const QString &text, const QString &title, Icon icon, const QStringList &buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(displayText(text));
    setIcon(box, icon);
    QList<QAbstractButton *> added;
    for (int i = 0; i < buttons.size(); ++i)
        added << box.addButton(buttons[i], i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.exec();
    // indexOf gives -1 when no added button was clicked, and otherwise the caption's position in
    // buttons.
    return added.indexOf(box.clickedButton());
}

Prompter::Answer QtPrompter::message(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(displayText(text));
    setIcon(box, icon);
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case Buttons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    }
    // Any result other than Ok, Yes, No or Retry, Cancel included, gives Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    default: return Answer::Cancel;
    }
}

QString QtPrompter::inputText(const QString &prompt, const QString &title, const QString &defaultText, bool *ok)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, displayText(prompt),
                                               QLineEdit::Normal, defaultText, &accepted);
    if (ok)
        *ok = accepted;
    // A cancelled dialog gives an empty text even when a default text was shown.
    return accepted ? text : QString();
}

QString QtPrompter::openFile(const QString &title, const QString &filter, const QString &initialPath)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, initialPath, qtFilter(filter));
}

QString QtPrompter::saveFile(const QString &title, const QString &filter, const QString &defaultSuffix,
                             const QString &initialPath, bool askBeforeReplacing)
{
    QFileDialog dialog(QApplication::activeWindow(), title, initialPath, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With askBeforeReplacing false the dialog asks nothing about an existing file, leaving the
    // question to the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askBeforeReplacing);
    QString suffix = defaultSuffix;
    // "*.mdb", ".mdb" and "mdb" all become "mdb".
    suffix.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    if (!suffix.isEmpty()) {
        // The suffix belongs to its filter: with "All files" chosen a name stays as typed.
        const QString pattern = QStringLiteral("*.") + suffix;
        // The dialog is captured by reference; the connection has the dialog as its context, so it
        // is dropped when the dialog is destroyed.
        auto follow = [&dialog, suffix, pattern](const QString &chosen) {
            // Example: with suffix "mdb", the filter "Microsoft Access Database (*.mdb)" contains
            // "*.mdb", so a typed "new" becomes "new.mdb"; a filter without it clears the default
            // suffix.
            dialog.setDefaultSuffix(chosen.contains(pattern, Qt::CaseInsensitive) ? suffix : QString());
        };
        // Applied once for the filter selected at the start, since filterSelected reports only
        // later changes.
        follow(dialog.selectedNameFilter());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    }
    // Cancel, or an accepted dialog with no file, gives an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
