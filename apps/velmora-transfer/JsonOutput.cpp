/*
 * Turns transfer history runs and import plans into QJsonObjects and prints one indented document
 * on stdout. The builders nest: run uses counts for its tallies and, when asked, line for each
 * report through the array template. plan converts each kind of item with a local converter in the
 * same way. Ids of 0 and empty texts go out as JSON null through idOrNull and textOrNull, so a
 * script tests for null instead of 0 or "".
 */
#include "JsonOutput.h"

#include <QJsonDocument>
#include <QTextStream>

namespace JsonOutput {

void print(const QJsonObject &document)
{
    // The stream is flushed before returning, so the whole document is on stdout before the caller
    // writes anything else.
    QTextStream out(stdout);
    // toJson yields UTF-8 bytes; they are decoded to a QString so the text stream writes them with
    // its own encoding.
    out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    out.flush();
}

// Only 0 counts as absent: idOrNull(0) gives null and idOrNull(42) gives 42, while a negative id
// stays a number.
QJsonValue idOrNull(int id) { return id ? QJsonValue(id) : QJsonValue(QJsonValue::Null); }

// Only an empty string becomes null; a text of blanks is kept as it is.
QJsonValue textOrNull(const QString &text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

QJsonObject counts(const TransferLog::Counts &c)
{
    // QJsonObject keeps its keys sorted, so the printed order is alphabetical, not the order
    // written here.
    return {{"reports", c.reports},     {"data_sources", c.dataSources},
            {"variables", c.variables}, {"macro_categories", c.macroCategories},
            {"macros", c.macros},       {"roles", c.roles},
            {"applications", c.applications}, {"users", c.users}};
}

QJsonObject line(const TransferLog::Line &l)
{
    // Only code may be null; name and action stay strings even when empty.
    return {{"package_id", l.packageId}, {"code", textOrNull(l.code)}, {"name", l.name},
            {"destination_id", idOrNull(l.destinationId)}, {"action", l.action}};
}

QJsonObject run(const TransferLog::Run &r, bool withLines)
{
    // A default QJsonValue is null, so "finished" is null while the run has no valid finish time;
    // "started" is always a string, empty when the time is invalid.
    QJsonObject o{{"id", idOrNull(r.id)},
                  {"started", r.started.toString(Qt::ISODate)},
                  {"finished", r.finished.isValid() ? QJsonValue(r.finished.toString(Qt::ISODate)) : QJsonValue()},
                  {"user", r.user},
                  {"direction", r.direction},
                  {"package", r.packagePath},
                  {"package_identity", textOrNull(r.packageIdentity)},
                  {"options", r.options},
                  {"counts", counts(r.counts)},
                  {"outcome", r.outcome},
                  {"message", r.message}};
    // The list of runs passes false, which keeps each entry to the run itself; a single run passes
    // true.
    if (withLines)
        o.insert("reports", array(r.lines, line));
    return o;
}

QJsonObject plan(const ImportPlan &p, const QString &outcome)
{
    // Besides the fixed keys, a report gets further keys only where they apply to its action and
    // destination.
    const auto report = [](const ImportPlan::Report &r) {
        QJsonObject o{{"package_id", r.packageId},
                      {"name", r.name},
                      {"action", r.action},
                      {"destination_id", idOrNull(r.destinationId)},
                      {"warnings", QJsonArray::fromStringList(r.warnings)}};
        // destination_category and folder appear only for an "add" action, and folder is null when
        // empty.
        if (r.action == QLatin1String("add")) {
            o.insert("destination_category", r.destinationCategory);
            o.insert("folder", textOrNull(r.folder));
        }
        if (!r.reason.isEmpty())
            o.insert("reason", r.reason);
        // in_recycle_bin and replaces appear only when a destination report exists (a nonzero id).
        if (r.destinationId != 0) {
            o.insert("in_recycle_bin", r.binned);
            o.insert("replaces", textOrNull(r.replaces));
        }
        return o;
    };
    const auto item = [](const ImportPlan::Item &i) {
        QJsonObject o{{"package_id", i.packageId}, {"name", i.name}, {"action", i.action},
                      {"destination_id", idOrNull(i.destinationId)}};
        if (!i.note.isEmpty())
            o.insert("note", i.note);
        return o;
    };
    return {{"reports", array(p.reports, report)},
            {"data_sources", array(p.dataSources, item)},
            {"variables", array(p.variables, item)},
            {"macro_categories", array(p.macroCategories, item)},
            {"macros", array(p.macros, item)},
            {"roles", array(p.roles, item)},
            {"applications", array(p.applications, item)},
            {"users", array(p.users, item)},
            {"grants", array(p.grants, [](const ImportPlan::Grant &g) {
                 // A grant names its report and role as given in the plan, with no null
                 // conversion.
                 return QJsonObject{{"package_id", g.packageId}, {"report", g.report}, {"role", g.role}, {"action", g.action}};
             })},
            {"not_in_package", array(p.notInPackage, [](const ImportPlan::Leftover &l) {
                 // Leftovers use the destination id directly, so an id of 0 stays 0 here rather
                 // than null.
                 return QJsonObject{{"id", l.destinationId}, {"name", l.name}, {"code", l.code}};
             })},
            {"problems", QJsonArray::fromStringList(p.problems)},
            {"refused", p.refused()},
            {"outcome", outcome}};
}

} // namespace JsonOutput
