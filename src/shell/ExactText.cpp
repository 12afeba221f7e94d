/*
 * Keeps the text handed to an editor in two dynamic properties on the editor: the text exactly as
 * given and the line break it used. text() gives back the original when the shown text still
 * matches it once line breaks are folded to "\n", and otherwise the edited text with that line
 * break put back. Without a prior show(), text() returns the editor's text with "\n" breaks.
 */
#include "ExactText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace {
const char *const StoredText = "exactText";
const char *const LineBreak = "exactLineBreak";

// "\r\n" is checked before a lone "\n" or "\r", so Windows text is not taken for either; mixed
// text takes the first kind in this order, e.g. "a\nb\r\nc" gives "\r\n".
QString lineBreakOf(const QString &text, const QString &fallback)
{
    if (text.contains(QLatin1String("\r\n")))
        return QStringLiteral("\r\n");
    if (text.contains(QLatin1Char('\n')))
        return QStringLiteral("\n");
    if (text.contains(QLatin1Char('\r')))
        return QStringLiteral("\r");
    return fallback;
}
} // namespace

namespace ExactText {

void show(QPlainTextEdit *editor, const QString &text, const QString &newTextBreak)
{
    editor->setPlainText(text);
    editor->setProperty(StoredText, text);
    editor->setProperty(LineBreak, lineBreakOf(text, newTextBreak));
}

QString text(const QPlainTextEdit *editor)
{
    // toRawText keeps the editor's paragraph separators (U+2029) between blocks, so they are
    // turned into "\n" to compare with the stored text.
    QString shown = editor->document()->toRawText();
    shown.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    // Text that reads the same as it came goes back exactly as it came.
    const QString stored = editor->property(StoredText).toString();
    QString storedShown = stored;
    // Pairs are folded before lone carriage returns, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    storedShown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown == storedShown)
        return stored;
    const QVariant lineBreak = editor->property(LineBreak);
    if (lineBreak.isValid())
        shown.replace(QLatin1Char('\n'), lineBreak.toString());
    return shown;
}

} // namespace ExactText
