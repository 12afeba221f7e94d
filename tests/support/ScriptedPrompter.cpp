/*
 * Test prompter that records every prompt in calls and answers it from queues the test fills,
 * taking one entry from the front of the matching queue per prompt.
 */
#include "ScriptedPrompter.h"

// Constructing installs this object as the prompter and destroying uninstalls it, so prompts
// raised while it lives reach it.
ScriptedPrompter::ScriptedPrompter() { setPrompter(this); }
ScriptedPrompter::~ScriptedPrompter() { setPrompter(nullptr); }

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    for (const Call &c : calls)
        if (c.kind == QLatin1String("message"))
            out << c.text;
    return out;
}

Prompter::Answer ScriptedPrompter::message(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    calls.append({QStringLiteral("message"), text, title, icon, buttons, {}, {}, {}});
    if (!answers.isEmpty())
        return answers.dequeue();
    // With no queued answer: Yes for yes/no questions, Retry for retry/cancel, Ok for everything
    // else.
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    default: return Answer::Ok;
    }
}

int ScriptedPrompter::choose(const QString &text, const QString &title, Icon icon, const QStringList &buttons)
{
    calls.append({QStringLiteral("choose"), text, title, icon, Buttons::Ok, {}, {}, buttons});
    return chosen.isEmpty() ? 0 : chosen.dequeue();
}

QString ScriptedPrompter::inputText(const QString &prompt, const QString &title, const QString &defaultText, bool *ok)
{
    calls.append({QStringLiteral("input"), prompt, title, Icon::None, Buttons::OkCancel, {}, defaultText, {}});
    // Only a null string counts as a cancel; a queued empty string is answered with ok set to
    // true.
    QString answer = inputs.isEmpty() ? QString() : inputs.dequeue();
    if (ok)
        *ok = !answer.isNull();
    return answer.isNull() ? QString() : answer;
}

QString ScriptedPrompter::openFile(const QString &title, const QString &filter, const QString &)
{
    calls.append({QStringLiteral("open"), {}, title, Icon::None, Buttons::Ok, filter, {}, {}});
    // An empty queue returns a null string.
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompter::saveFile(const QString &title, const QString &filter, const QString &defaultSuffix,
                                   const QString &, bool)
{
    calls.append({QStringLiteral("save"), {}, title, Icon::None, Buttons::Ok, filter, defaultSuffix, {}});
    return files.isEmpty() ? QString() : files.dequeue();
}
