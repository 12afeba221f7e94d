/*
 * Brings a package's data sources and their variables into the repository, then makes each
 * imported variable's dependency rows match the package. Rows are matched by name: a match is
 * reused, anything else is added. The mappings dataSourceMap and varMap, filled in the first pass,
 * turn package ids into repository ids. The dependency pass needs both ends of every dependency
 * mapped, so it runs only after every data source has been walked. New rows go through add or
 * queue; changes to existing rows go through guarded updates and deletes.
 */
#include "ImportRunInternal.h"

#include <QSet>
#include <QSqlQuery>

// ---- data sources, variables and dependencies

QHash<QString, DestinationVariable> destinationVariables(const QSqlDatabase &db, int dataSource)
{
    // Maps name to variable for one repository data source. Rows come in ascending IdVar, so a
    // repeated name keeps its lowest id and later duplicates are ignored.
    QHash<QString, DestinationVariable> byName;
    QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdVar, Name, Type, Caption, DefaultValue, LookupSQLString, SortNr "
                                               "From ZAT_Var Where IdDataSource = %1 Order By IdVar").arg(dataSource));
    while (q.next()) {
        const QString name = Sql::text(q, "Name");
        if (!byName.contains(name))
            byName.insert(name, {Sql::integer(q, "IdVar"), Sql::integer(q, "Type"), Sql::text(q, "Caption"),
                                 Sql::text(q, "DefaultValue"), Sql::text(q, "LookupSQLString"), Sql::integer(q, "SortNr")});
    }
    return byName;
}

// Lists each setting in which the package variable v differs from the repository's d, repository
// value first. A type of 3 in the repository and 5 in the package gives "type 3 -> 5". The lookup
// SQL is only flagged, not quoted. An empty list means no update is needed.
QStringList variableChanges(const Rec &v, const DestinationVariable &d)
{
    QStringList changes;
    const auto quoted = [](const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
    if (num(v, "Type") != d.type)
        changes << QStringLiteral("type %1 -> %2").arg(d.type).arg(num(v, "Type"));
    if (txt(v, "Caption").toString() != d.caption)
        changes << QStringLiteral("caption %1 -> %2").arg(quoted(d.caption), quoted(txt(v, "Caption").toString()));
    if (txt(v, "DefaultValue").toString() != d.defaultValue)
        changes << QStringLiteral("default %1 -> %2").arg(quoted(d.defaultValue), quoted(txt(v, "DefaultValue").toString()));
    if (txt(v, "LookupSQLString").toString() != d.lookup)
        changes << QStringLiteral("lookup SQL changed");
    if (num(v, "SortNr") != d.sortNr)
        changes << QStringLiteral("order %1 -> %2").arg(d.sortNr).arg(num(v, "SortNr"));
    return changes;
}

// Returns the dependency rows of every variable of one data source, keyed by the dependent
// variable's IdVar. Each entry is (row ID, Iddep) in ID order, so a single row can later be
// deleted by its ID.
QHash<int, QList<QPair<int, int>>> destinationDependences(const QSqlDatabase &db, int dataSource)
{
    QHash<int, QList<QPair<int, int>>> rows;
    QSqlQuery q = Sql::exec(db, QStringLiteral("Select d.ID, d.IdVar, d.Iddep From ZAT_Dependences d Inner Join ZAT_Var v "
                                               "On v.IdVar = d.IdVar Where v.IdDataSource = %1 Order By d.ID").arg(dataSource));
    while (q.next())
        rows[q.value(1).toInt()] << qMakePair(q.value(0).toInt(), q.value(2).toInt());
    return rows;
}

// A data source the repository already has (by name) is reused with its own connection string:
// test and production read different databases. Its variables are report logic, not
// environment: those the package carries take the package's settings and dependencies, the
// missing ones are added.
void ImportRun::ImportDataSources()
{
    const Package &p = *m_pkg;
    // This map grows with every data source added below, so a second package data source of the
    // same name maps to the first one's new id and counts as reused.
    QHash<QString, int> byName = guarded([&] { return firstIdByName(m_db, ImportLookup::dataSources(), true); });
    QSet<int> importedVars, existingVars;
    QHash<int, QList<QPair<int, int>>> dependences; // of the variables of reused data sources
    // A data source can be in dataSourcesUsed without being in the package. Its variables are
    // still walked and get a null IdDataSource.
    for (int ds : dataSourcesUsed) {
        if (p.dataSources.contains(ds) && !dataSourceMap.contains(ds)) {
            const Rec &r = p.dataSources[ds];
            const QString name = txt(r, "Name").toString();
            int id = byName.value(name);
            // A data source found by name keeps its own row, including its connection string;
            // nothing is written to it.
            if (id != 0) {
                dataSourcesReused.insert(ds);
            } else {
                id = add("ZAT_DataSource", "IdDataSource",
                         {{u"Name"_s, name}, {u"DataSourceString"_s, txt(r, "DataSourceString")}, {u"IsJet"_s, flag(r, "IsJet")},
                          {u"Description"_s, txt(r, "Description")},
                          {u"NetConnectionString"_s, txt(r, "NetConnectionString")}});
                byName.insert(name, id);
            }
            dataSourceMap.insert(ds, id);
        }
        // Only reused data sources are searched for namesake variables and dependency rows. A
        // newly added one starts empty, so all its variables are queued.
        QHash<QString, DestinationVariable> varsByName;
        if (dataSourcesReused.contains(ds))
            guarded([&] {
                varsByName = destinationVariables(m_db, dataSourceMap.value(ds));
                dependences.insert(destinationDependences(m_db, dataSourceMap.value(ds)));
                return 0;
            });
        for (const Rec &v : p.vars.value(ds)) {
            const int source = idOf(v, "IdVar");
            // A package variable that is already mapped is skipped, so each variable is imported
            // once even if it is listed again.
            if (varMap.contains(source))
                continue;
            const QString name = txt(v, "Name").toString();
            QList<QPair<QString, QVariant>> values = {
                {u"Type"_s, num(v, "Type")}, {u"Caption"_s, txt(v, "Caption")}, {u"DefaultValue"_s, txt(v, "DefaultValue")},
                {u"LookupSQLString"_s, txt(v, "LookupSQLString")}, {u"SortNr"_s, num(v, "SortNr")}};
            // An id of 0 means no namesake. An existing variable is updated only when
            // variableChanges reports a difference, so an identical variable costs no write.
            int id = varsByName.value(name).id;
            if (id != 0) {
                existingVars.insert(source);
                if (!variableChanges(v, varsByName.value(name)).isEmpty()) {
                    m_table = u"ZAT_Var"_s;
                    guarded([&] { Sql::update(m_db, "ZAT_Var", values, "IdVar", id); return 0; });
                }
            } else {
                // A new row also needs its name and its owner. Recording the queued id under its
                // name makes a later package variable of the same name in this data source map to
                // the same row.
                values.prepend(qMakePair(QStringLiteral("Name"), QVariant(name)));
                values << qMakePair(QStringLiteral("IdDataSource"),
                                    dataSourceMap.contains(ds) ? QVariant(dataSourceMap.value(ds)) : nullInt());
                id = queue("ZAT_Var", "IdVar", values);
                varsByName.insert(name, {id, 0, {}, {}, {}, 0});
            }
            varMap.insert(source, id);
            importedVars.insert(source);
        }
    }
    // Once every variable exists, each imported variable ends up with the package's dependencies:
    // rows it lacks are added once, rows of a reused variable the package no longer has go.
    QSet<QPair<int, int>> present;
    QHash<int, QSet<int>> wanted;
    // present starts as the (variable, dependency) pairs the reused variables already hold, in
    // repository ids.
    for (int var : std::as_const(existingVars))
        for (const auto &[row, dep] : dependences.value(varMap.value(var)))
            present.insert(qMakePair(varMap.value(var), dep));
    for (const Rec &d : p.dependences) {
        const int var = idOf(d, "IdVar");
        if (!importedVars.contains(var))
            continue;
        const int dep = idOf(d, "Iddep");
        // Every dependency of an imported variable must resolve to a mapped variable; otherwise
        // the whole step stops with a package error.
        if (!varMap.contains(dep))
            throw packageError(QStringLiteral("Variable %1 depends on variable %2, which was not imported.").arg(var).arg(dep));
        const QPair<int, int> pair(varMap.value(var), varMap.value(dep));
        wanted[pair.first].insert(pair.second);
        // present also catches a pair repeated in the package, so each pair is queued once.
        if (present.contains(pair))
            continue;
        present.insert(pair);
        queue("ZAT_Dependences", "ID", {{u"IdVar"_s, pair.first}, {u"Iddep"_s, pair.second}});
    }
    // Rows of reused variables whose dependency the package no longer names are collected for
    // deletion. A reused variable with no package dependencies loses all its rows. Example: the
    // repository holds 10->11 and 10->12, the package wants only 10->11, so the row of 10->12
    // goes.
    QList<int> gone;
    for (int var : std::as_const(existingVars))
        for (const auto &[row, dep] : dependences.value(varMap.value(var)))
            if (!wanted.value(varMap.value(var)).contains(dep))
                gone << row;
    if (!gone.isEmpty())
        guarded([&] {
            // Deletes run in chunks of ids, with each chunk built into one statement by
            // Sql::idList.
            for (const QList<int> &chunk : ExportRows::chunks(gone))
                Sql::exec(m_db, QStringLiteral("Delete From ZAT_Dependences Where ID ") + Sql::idList(chunk));
            return 0;
        });
}
