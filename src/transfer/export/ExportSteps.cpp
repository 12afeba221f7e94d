/*
 * Writes the macro, data-source, role and user parts of an export package from the repository. To
 * choose macros, referencesOf reads one kind of reference, macroGraph loads the macro-to-macro
 * edges level by level, and closure walks them depth first so that each macro appears once, in
 * first-use order. The ExportRun steps read rows through the ExportRows helpers and append them
 * through m_writer, or copy them in one statement when m_setBased and bulkCopy succeed. Member
 * sets such as m_dataSources, m_vars, m_dependences, m_grants, m_roles and m_varsWalked stop a row
 * from being written twice across chunks. grantedRoleIds reads the exported reports' roles once
 * and shares them between the role and user steps.
 */
#include "ExportRun.h"

#include "ExportRows.h"
#include "repository/RepositorySession.h"
#include "samples/SampleSet.h"

using namespace ExportRows;

// The ids in one column of a per-report table over the given reports, each once, first seen first.
static QList<int> idsOfReports(const QSqlDatabase &db, const QString &table, const QString &column,
                               const QList<int> &reports)
{
    QList<int> ids;
    QSet<int> seen;
    for (const QList<int> &chunk : chunks(reports)) {
        // Group By makes each id unique within one chunk, and seen removes repeats across chunks.
        // Two chunks that both use data source 7 yield 7 once, at its first position.
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select %1 From %2 Where IdReport %3 Group By %1")
                                        .arg(column, table, Sql::idList(chunk)));
        while (q.next()) {
            const int id = Sql::integer(q, column);
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    }
    return ids;
}

// ---- macros

// IdSource -> the macros it uses through references of one kind, in reference order.
static QHash<int, QList<int>> referencesOf(const QSqlDatabase &db, const QString &tip, const QList<int> &sources)
{
    QHash<int, QList<int>> uses;
    for (const QList<int> &chunk : chunks(sources)) {
        // Tip is bound as a parameter. The ordering keeps each source's macros in reference order,
        // which closure later follows. A source with no references of that kind gets no key, and
        // lookups then yield an empty list.
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdSource, IdMacro From ZAT_References Where Tip = ? "
                                                   "And IdSource %1 Order By IdSource, IdReference")
                                        .arg(Sql::idList(chunk)),
                                {tip});
        while (q.next())
            uses[Sql::integer(q, "IdSource")].append(Sql::integer(q, "IdMacro"));
    }
    return uses;
}

// Loads the "m" references of every macro reachable from the given ones, one level per round.
static QHash<int, QList<int>> macroGraph(const QSqlDatabase &db, QList<int> frontier)
{
    QHash<int, QList<int>> graph;
    QSet<int> loaded;
    while (!frontier.isEmpty()) {
        QList<int> fresh;
        // loaded holds every macro whose references have been requested, so a cycle stops. With 3
        // -> 5 -> 3, macro 5 is loaded in the second round and 3 is not queued again. Repeats
        // within one frontier are also removed here.
        for (int m : std::as_const(frontier))
            if (!loaded.contains(m)) {
                loaded.insert(m);
                fresh.append(m);
            }
        const QHash<int, QList<int>> level = referencesOf(db, QStringLiteral("m"), fresh);
        frontier.clear();
        // Macros without "m" references get no graph entry; closure reads them as having no
        // children.
        for (auto it = level.constBegin(); it != level.constEnd(); ++it) {
            graph.insert(it.key(), it.value());
            for (int used : it.value())
                if (!loaded.contains(used))
                    frontier.append(used);
        }
    }
    return graph;
}

// Depth-first, each macro once: a loop of references ends at the first macro seen again.
static void closure(int start, const QHash<int, QList<int>> &graph, QSet<int> &seen, QList<int> &out)
{
    // Children are pushed in reverse, so the first reference is popped first and the order matches
    // a recursive walk. If 1 uses [2, 3] and 2 uses [4], out becomes 1, 2, 4, 3. seen can be
    // shared between calls, so later starts skip macros already output.
    QList<int> stack{start};
    while (!stack.isEmpty()) {
        const int m = stack.takeLast();
        if (seen.contains(m))
            continue;
        seen.insert(m);
        out.append(m);
        const QList<int> uses = graph.value(m);
        for (auto it = uses.crbegin(); it != uses.crend(); ++it)
            if (!seen.contains(*it))
                stack.append(*it);
    }
}

QList<int> MacroDependences(const QSqlDatabase &db, int start)
{
    QSet<int> seen;
    QList<int> out;
    // The start macro itself is the first element of the result.
    closure(start, macroGraph(db, {start}), seen, out);
    return out;
}

QList<int> ReportMacroIds(const QSqlDatabase &db, const QList<int> &reportIds)
{
    // All reports' direct macros seed one graph load. Each report's macros are then walked in
    // report order with a shared seen set, so a macro used by several reports appears where the
    // first report reaches it.
    const QHash<int, QList<int>> direct = referencesOf(db, QStringLiteral("r"), reportIds);
    QList<int> used;
    for (const QList<int> &l : direct)
        used += l;
    const QHash<int, QList<int>> graph = macroGraph(db, used);
    QSet<int> seen;
    QList<int> out;
    for (int reportId : reportIds)
        for (int m : direct.value(reportId))
            closure(m, graph, seen, out);
    return out;
}

QStringList GetReportMacros(const QSqlDatabase &db, int reportId)
{
    const QList<int> ids = ReportMacroIds(db, {reportId});
    QHash<int, QString> names;
    for (const QList<int> &chunk : chunks(ids)) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdMacro, MacroName From ZAT_Macros Where IdMacro ")
                                        + Sql::idList(chunk));
        while (q.next())
            names.insert(Sql::integer(q, "IdMacro"), Sql::text(q, "MacroName"));
    }
    QStringList out;
    // Each entry is the id, IdNameSeparator and the name, in dependency order; ids with no
    // ZAT_Macros row are left out.
    for (int id : ids)
        if (names.contains(id))
            out << QString::number(id) + IdNameSeparator + names.value(id);
    return out;
}

void ExportRun::exportMacros()
{
    // The run goes on whatever happens here; each failure is handed to the caller, and once the
    // macros are chosen a failing statement only loses its own rows.
    auto report = [this](const AppError &e) {
        // m_stepFailed records that part of the step failed even though the export goes on.
        m_stepFailed = true;
        if (onStepFailure)
            onStepFailure(e, QStringLiteral("ExportMacros()"));
    };
    // Only AppError is caught; an exception of any other type leaves exportMacros.
    auto attempt = [&](auto &&statement) {
        try {
            statement();
        } catch (const AppError &e) {
            report(e);
        }
    };

    QList<int> selection;
    try {
        if (m_options.macroMode == ExportOptions::MacroMode::ForReports) {
            // A failure while choosing the macros returns before m_macroIds is assigned, so it
            // keeps its previous value.
            selection = ReportMacroIds(m_repo, m_options.reportIds);
        } else {
            // In Selected mode the chosen ids are deduplicated with their first-seen order kept.
            QSet<int> seen;
            for (int id : std::as_const(m_options.macroIds))
                if (!seen.contains(id)) {
                    seen.insert(id);
                    selection.append(id);
                }
        }
    } catch (const AppError &e) {
        report(e);
        return;
    }
    // m_macroIds is assigned even when empty, so a selection that found nothing reports an empty
    // list.
    m_macroIds = selection;
    if (selection.isEmpty())
        return;

    QSet<int> categories, macros;
    for (const QList<int> &chunk : chunks(selection)) {
        // The outer attempt covers the query and the inner one covers a single append, so one bad
        // row does not stop the rest. A category is added to categories only after its append
        // succeeds, so a later chunk can try a failed category again.
        attempt([&] {
            for (const Row &r :
                 rows(m_repo, QStringLiteral("Select * From ZAT_CategMacros Where IdCateg In "
                                             "(Select IdCateg From ZAT_Macros Where IdMacro %1)").arg(Sql::idList(chunk)))) {
                const int c = id(r, "IdCateg");
                if (categories.contains(c))
                    continue;
                attempt([&] {
                    m_writer->append("ZAT_CategMacros",
                                     {{"IdCateg", value(r, "IdCateg")}, {"Denumire", value(r, "Denumire")}});
                    categories.insert(c);
                });
            }
        });
    }
    for (const QList<int> &chunk : chunks(selection)) {
        attempt([&] {
            for (const Row &r :
                 rows(m_repo, QStringLiteral("Select * From ZAT_Macros Where IdMacro ") + Sql::idList(chunk)))
                attempt([&] {
                    m_writer->append("ZAT_Macros",
                                     {{"IdMacro", value(r, "IdMacro")}, {"IdCateg", value(r, "IdCateg")},
                                      {"MacroName", value(r, "MacroName")}, {"Body", value(r, "Body")}});
                    // macros holds only the macros actually written; the "m" reference copy below
                    // checks against it.
                    macros.insert(id(r, "IdMacro"));
                });
        });
    }

    // Only the references that stay in the package are copied: those of exported reports (also
    // to macros the package lacks), those between two exported macros, and any of another kind.
    auto copyReference = [&](const Row &r) {
        attempt([&] {
            m_writer->append("ZAT_References",
                             {{"IdReference", value(r, "IdReference")}, {"IdSource", value(r, "IdSource")},
                              {"IdMacro", value(r, "IdMacro")}, {"Tip", value(r, "Tip")}});
        });
    };
    // The report set is copied into a list so it can be split into chunks.
    const QList<int> reports(m_reports.cbegin(), m_reports.cend());
    const QString references = QStringLiteral("ZAT_References");
    for (const QList<int> &chunk : chunks(reports)) {
        // In set-based mode, bulkCopy copies a chunk's "r" references with a single Insert ...
        // Select. When it returns true the chunk is done; otherwise the same rows are read and
        // appended one by one below.
        if (m_setBased
            && bulkCopy(QStringLiteral("Insert Into main.ZAT_References (IdReference, IdSource, IdMacro, Tip) "
                                       "Select %1, %2, %3, %4 From velmora_src.ZAT_References s "
                                       "Where s.Tip = 'r' And s.IdSource %5")
                            .arg(sourceColumn(references, "IdReference", {}), sourceColumn(references, "IdSource", {}),
                                 sourceColumn(references, "IdMacro", {}), sourceColumn(references, "Tip", {}),
                                 Sql::idList(chunk))))
            continue;
        attempt([&] {
            for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_References Where Tip = 'r' "
                                                                    "And IdSource %1").arg(Sql::idList(chunk))))
                copyReference(r);
        });
    }
    const QList<int> written(macros.cbegin(), macros.cend());
    for (const QList<int> &chunk : chunks(written))
        attempt([&] {
            // Only macros that were written are used as sources, and a reference whose target was
            // not written is dropped. Both ends of each copied "m" reference are therefore in the
            // package.
            for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_References Where Tip = 'm' "
                                                                    "And IdSource %1").arg(Sql::idList(chunk))))
                if (macros.contains(id(r, "IdMacro")))
                    copyReference(r);
        });
    attempt([&] {
        // References of any other kind, or with no kind, are copied in full, independent of the
        // selection.
        for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_References "
                                                                "Where Tip Is Null Or Tip Not In ('r', 'm')")))
            copyReference(r);
    });
}

// ---- data sources

void ExportRun::exportDataSources()
{
    // Nothing in this step catches AppError, so a failing statement ends the step and passes the
    // error to its caller.
    QList<int> selection;
    if (m_options.dataSourceMode == ExportOptions::DataSourceMode::ForReports) {
        selection = idsOfReports(m_repo, QStringLiteral("ZAT_ReportDS"), QStringLiteral("IdDataSource"), m_options.reportIds);
    } else {
        QSet<int> seen;
        for (int d : std::as_const(m_options.dataSourceIds))
            if (!seen.contains(d)) {
                seen.insert(d);
                selection.append(d);
            }
    }
    m_dataSourceIds = selection;
    if (selection.isEmpty())
        return;

    for (const QList<int> &chunk : chunks(selection)) {
        const QString in = Sql::idList(chunk);
        // For each chunk this builds the data-source rows keyed by id and the variable rows
        // grouped by data source in IdVar order; varIds seeds the dependency load.
        QHash<int, Row> sources;
        for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_DataSource Where IdDataSource ") + in))
            sources.insert(id(r, "IdDataSource"), r);
        QHash<int, QList<Row>> vars;
        QList<int> varIds;
        for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_Var Where IdDataSource %1 "
                                                                "Order By IdDataSource, IdVar").arg(in))) {
            vars[id(r, "IdDataSource")].append(r);
            varIds.append(id(r, "IdVar"));
        }
        // Dependency rows of every variable reachable from these, loaded a level at a time.
        QList<int> frontier = varIds;
        while (!frontier.isEmpty()) {
            QList<int> fresh;
            for (int v : std::as_const(frontier))
                if (!m_dependencesOf.contains(v)) {
                    m_dependencesOf.insert(v, {});
                    fresh.append(v);
                }
            frontier.clear();
            for (const QList<int> &part : chunks(fresh))
                for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_Dependences Where IdVar %1 "
                                                                        "Order By IdVar, ID").arg(Sql::idList(part)))) {
                    m_dependencesOf[id(r, "IdVar")].append(r);
                    if (!m_dependencesOf.contains(id(r, "Iddep")))
                        frontier.append(id(r, "Iddep"));
                }
        }

        // Walking the chunk keeps the selection order. An id with no ZAT_DataSource row writes no
        // data-source row, but its variables are still written.
        for (int D : chunk) {
            if (const auto s = sources.constFind(D); s != sources.constEnd() && !m_dataSources.contains(D)) {
                m_writer->append("ZAT_DataSource",
                                 {{"IdDataSource", D},
                                  {"Name", text(s.value(), "Name")},
                                  {"DataSourceString", text(s.value(), "DataSourceString")},
                                  {"IsJet", number(s.value(), "IsJet")}});
                m_dataSources.insert(D);
            }
            for (const Row &v : vars.value(D)) {
                const int V = id(v, "IdVar");
                if (!m_vars.contains(V)) {
                    m_writer->append("ZAT_Var",
                                     {{"IdVar", V},
                                      {"Name", text(v, "Name")},
                                      {"Type", number(v, "Type")},
                                      {"Caption", text(v, "Caption")},
                                      {"DefaultValue", text(v, "DefaultValue")},
                                      {"LookupSQLString", text(v, "LookupSQLString")},
                                      {"IdDataSource", number(v, "IdDataSource")},
                                      {"SortNr", number(v, "SortNr")}});
                    m_vars.insert(V);
                }
                // copyDependences runs for every variable, including ones already written; it
                // returns at once for a variable already walked.
                copyDependences(V);
            }
        }
    }
}

void ExportRun::copyDependences(int varId)
{
    // Depth-first as the rows come; a variable already walked is not entered again, which ends
    // chains that loop back on themselves.
    struct Frame {
        // The rows of one variable plus the index of the next row to visit. The explicit stack
        // keeps the walk iterative, so a long chain does not deepen the call stack.
        QList<Row> rows;
        int next = 0;
    };
    if (m_varsWalked.contains(varId))
        return;
    m_varsWalked.insert(varId);
    QList<Frame> stack{{m_dependencesOf.value(varId), 0}};
    while (!stack.isEmpty()) {
        Frame &top = stack.last();
        if (top.next >= top.rows.size()) {
            stack.removeLast();
            continue;
        }
        // The row is copied out before stack.append below, because an append can invalidate the
        // top reference.
        const Row r = top.rows[top.next++];
        const int rowId = id(r, "ID");
        // The dependency row's ID is the key, so a row reached through two variables is written
        // once.
        if (!m_dependences.contains(rowId)) {
            m_writer->append("ZAT_Dependences",
                             {{"ID", value(r, "ID")}, {"IdVar", number(r, "IdVar")}, {"Iddep", number(r, "Iddep")}});
            m_dependences.insert(rowId);
        }
        const int dep = id(r, "Iddep");
        // If A depends on B and B on A, walking A writes A->B and enters B. It then writes B->A
        // and stops, because A is already walked.
        if (!m_varsWalked.contains(dep)) {
            m_varsWalked.insert(dep);
            stack.append({m_dependencesOf.value(dep), 0});
        }
    }
}

// ---- roles and users

QList<int> ExportRun::grantedRoleIds()
{
    // The roles are read once per run and cached; exportRoles and exportUsers both call this, so
    // they see the same list.
    if (!m_roleIdsRead) {
        m_roleIds = idsOfReports(m_repo, QStringLiteral("ZAT_Role_Report"), QStringLiteral("IdRole"), m_options.reportIds);
        m_roleIdsRead = true;
    }
    return m_roleIds;
}

void ExportRun::exportRoles()
{
    const QString grants = QStringLiteral("ZAT_Role_Report");
    for (const QList<int> &chunk : chunks(m_options.reportIds)) {
        // Each grant row is its own (ids are unique and the chunks share no report).
        if (m_setBased
            && bulkCopy(QStringLiteral("Insert Into main.ZAT_Role_Report (IdLeg, IdRole, IdReport) "
                                       "Select %1, %2, %3 From velmora_src.ZAT_Role_Report s Where s.IdReport %4")
                            .arg(sourceColumn(grants, "IdLeg", {}), sourceColumn(grants, "IdRole", QStringLiteral("0")),
                                 sourceColumn(grants, "IdReport", QStringLiteral("0")), Sql::idList(chunk))))
            continue;
        // Rows are skipped by IdLeg, so a grant already written, through this call or an earlier
        // one, is not written again.
        for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_Role_Report Where IdReport %1 "
                                                                "Order By IdLeg").arg(Sql::idList(chunk)))) {
            const int leg = id(r, "IdLeg");
            if (m_grants.contains(leg))
                continue;
            m_writer->append("ZAT_Role_Report",
                             {{"IdLeg", value(r, "IdLeg")}, {"IdRole", number(r, "IdRole")},
                              {"IdReport", number(r, "IdReport")}});
            m_grants.insert(leg);
        }
    }
    // Only roles granted on the exported reports are written, each once, checked through m_roles.
    for (const QList<int> &chunk : chunks(grantedRoleIds()))
        for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_Role Where IdRole %1 Order By IdRole")
                                                     .arg(Sql::idList(chunk)))) {
            const int role = id(r, "IdRole");
            if (m_roles.contains(role))
                continue;
            m_writer->append("ZAT_Role", {{"IdRole", role}, {"Role", text(r, "Role")}});
            m_roles.insert(role);
        }
}

void ExportRun::exportUsers()
{
    // The samples' user stays home unless named: older sample sets gave it a published password.
    QSet<int> heldBack;
    // The sample user is held back only when its name is absent from includeUsers. The query finds
    // that user's IdUserApp under the sample application, matching on the column Sql::userColumn
    // names.
    if (!m_options.includeUsers.contains(SampleSet::UserName)) {
        QSqlQuery q = Sql::exec(m_repo, QStringLiteral("Select u.IdUserApp From ZAT_UserApp u Join ZAT_App a On a.IdApp = u.IdApp "
                                                       "Where a.AppName = ? And u.%1 = ?").arg(Sql::userColumn()),
                                {SampleSet::AppName, SampleSet::UserName});
        while (q.next())
            heldBack.insert(q.value(0).toInt());
    }
    // Every application and every user except the held-back ones are exported, not only those
    // linked to the exported reports.
    for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_App Order By IdApp")))
        m_writer->append("ZAT_App", {{"IdApp", value(r, "IdApp")}, {"AppName", text(r, "AppName")}});
    for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_UserApp Order By IdUserApp")))
        if (!heldBack.contains(id(r, "IdUserApp")))
            m_writer->append("ZAT_UserApp",
                             {{"IdUserApp", value(r, "IdUserApp")},
                              {"IdApp", number(r, "IdApp")},
                              {"IdUser", number(r, "IdUser")},
                              {"User", text(r, "User")},
                              {"UserFName", text(r, "UserFName")},
                              {"UserLName", text(r, "UserLName")},
                              {"Password", text(r, "Password")}});
    // Memberships are limited to the granted roles. A held-back user's memberships are skipped
    // too, so no written row points at a user left out.
    for (const QList<int> &chunk : chunks(grantedRoleIds()))
        for (const Row &r : rows(m_repo, QStringLiteral("Select * From ZAT_UserApp_Role Where IdRole %1 "
                                                                "Order By IdLeg").arg(Sql::idList(chunk))))
            if (!heldBack.contains(id(r, "IdUserApp")))
                m_writer->append("ZAT_UserApp_Role",
                                 {{"IdLeg", value(r, "IdLeg")}, {"IdUserApp", number(r, "IdUserApp")},
                                  {"IdRole", number(r, "IdRole")}});
}
