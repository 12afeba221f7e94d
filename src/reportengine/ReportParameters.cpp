/*
 * Answers report variables without asking anyone, and parses typed answers into the values bound
 * to SQL. FixedParameterValues keeps given values keyed by lower-cased name. askVariable takes the
 * given value, checked against the lookup choices when there are any, or else the variable's
 * default. It throws where a person would have been asked again. ParseVariableValue converts text
 * by the variable's type, and sameValue uses it to compare a given value with a choice.
 */
#include "ReportParameters.h"

#include "repository/AppError.h"

#include <QDate>
#include <QLocale>

FixedParameterValues::FixedParameterValues(const QMap<QString, QString> &values)
{
    // Keys are lower-cased so lookups ignore case; of two keys that differ only in case, the one
    // later in the map's key order wins.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key().toLower(), it.value());
}

bool FixedParameterValues::wantsLookup(const ReportVariable &variable) const
{
    // Lookups run only for variables with a given value, because only those are checked against
    // choices; defaults are used unchecked.
    return m_values.contains(variable.name.toLower());
}

// Whether `given` names the choice `choice`: the same text, or for a number or date the same value.
static bool sameValue(const ReportVariable &variable, const QString &given, const QString &choice)
{
    // For a number or a date, both texts are parsed and the parsed values compared: "5.0" matches
    // the choice "5", since both give the integer 5. Text that parses to null never matches this
    // way.
    if (given == choice)
        return true;
    if (variable.type == ReportVariable::String)
        return false;
    QVariant a, b;
    QString problem;
    return ParseVariableValue(variable, given, a, problem) && ParseVariableValue(variable, choice, b, problem)
        && !a.isNull() && a.toString() == b.toString();
}

bool FixedParameterValues::askVariable(const ReportVariable &variable, const QList<LookupChoice> &choices,
                                       QString &value, const QString &problem)
{
    const bool given = m_values.contains(variable.name.toLower());
    // A problem means the last answer failed to parse. With no one to ask again, this throws:
    // RefusedValue for a given value, InvalidArgument for a default.
    if (!problem.isEmpty())
        throw AppError(given ? ErrorNumber::RefusedValue : ErrorNumber::InvalidArgument,
                       QStringLiteral("The variable '%1' has the value '%2': %3").arg(variable.name, value, problem));
    if (given) {
        value = m_values.value(variable.name.toLower());
        if (choices.isEmpty())
            return true;
        QStringList valid;
        for (const LookupChoice &c : choices) {
            if (sameValue(variable, value, c.value)) {
                value = c.value; // bound as the lookup gives it
                return true;
            }
            // The error lists at most 30 choices, as "value (text)" when the text differs. With 45
            // choices it lists 30, then adds " and 15 more".
            if (valid.size() < 30)
                valid << (c.text == c.value || c.text.isEmpty() ? c.value
                          : c.text.startsWith(QLatin1Char('('))    ? c.value + QLatin1Char(' ') + c.text
                                                                    : QStringLiteral("%1 (%2)").arg(c.value, c.text));
        }
        QString list = valid.join(QStringLiteral(", "));
        if (choices.size() > valid.size())
            list += QStringLiteral(" and %1 more").arg(choices.size() - valid.size());
        throw AppError(ErrorNumber::RefusedValue,
                       QStringLiteral("'%1' is not a choice of the variable '%2'; it takes one of: %3.")
                           .arg(value, variable.name, list));
    }
    // Without a given value, the default is used as it is; an empty default is an error because no
    // one can be asked.
    if (variable.defaultValue.isEmpty())
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("The variable '%1' has no value and no default value.").arg(variable.name));
    value = variable.defaultValue;
    return true;
}

QString FixedParameterValues::askDestinationFile(const QString &suggestedPath) { return suggestedPath; }

void FixedParameterValues::openDocument(const QString &) {}

bool ParseVariableValue(const ReportVariable &variable, const QString &text, QVariant &value, QString &problem)
{
    problem.clear();
    const QString t = text.trimmed();
    switch (variable.type) {
    case ReportVariable::Numeric: {
        if (t.isEmpty()) {
            value = QVariant();
            return true;
        }
        bool ok = false;
        // The C locale is tried first, so "1234.5" always parses; then the user's locale, which
        // accepts "1234,5" where the comma is the decimal sign.
        double d = QLocale::c().toDouble(t, &ok);
        if (!ok)
            d = QLocale().toDouble(t, &ok);
        if (!ok) {
            problem = QStringLiteral("The value of '%1' must be a number.").arg(variable.label());
            return false;
        }
        // Whole numbers are bound as integers so that they compare exactly with integer columns.
        if (d == double(qint64(d)) && qAbs(d) < 9.0e15)
            value = QVariant(qint64(d));
        else
            value = QVariant(d);
        return true;
    }
    case ReportVariable::Date: {
        if (t.isEmpty()) {
            value = QVariant();
            return true;
        }
        // Tried in order: ISO, the user's short locale format, then day.month.year with dots.
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            d = QLocale().toDate(t, QLocale::ShortFormat);
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) {
            problem = QStringLiteral("The value of '%1' must be a date (YYYY-MM-DD).").arg(variable.label());
            return false;
        }
        // Bound as ISO text: SQLite stores dates as such text and PostgreSQL casts it.
        value = QVariant(d.toString(Qt::ISODate));
        return true;
    }
    // Any other type is bound as the untrimmed text, while an empty number or date becomes null.
    default:
        value = QVariant(text);
        return true;
    }
}
