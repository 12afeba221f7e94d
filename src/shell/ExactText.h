#pragma once

#include <QString>

class QPlainTextEdit;

// A plain-text editor's text kept as it came: untouched text goes back byte for byte (mixed line
// breaks included), edited text with the line break it came with, or `newTextBreak` when it came
// with none. The editor itself shows every line break as "\n".
namespace ExactText {
void show(QPlainTextEdit *editor, const QString &text, const QString &newTextBreak = QStringLiteral("\n"));
QString text(const QPlainTextEdit *editor);
} // namespace ExactText
