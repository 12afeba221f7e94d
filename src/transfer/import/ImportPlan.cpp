/*
 * Builds a preview of an import. For each data source, variable, report, macro, category, role,
 * application, user and grant it says whether the run would add, reuse, overwrite or refuse it,
 * with notes and warnings. It also lists problems with the package and the live repository reports
 * the package lacks. A throwaway ImportRun on the destination does the work: plan() opens the
 * package under a connection name of its own and loads it, then the sections run in order. Reports
 * come before macros, because macro notes depend on which reports overwrite their partner, and
 * security comes last. An AppError becomes text in problems rather than escaping to the caller.
 */
#include "ImportPlan.h"
#include "ImportRunInternal.h"

#include "repository/PackageFile.h"
#include "repository/Schema.h"

#include <QAtomicInt>
#include <QSet>

// The plan walks the steps of a run in their order with the run's own lookups (partners,
// check-outs, names the repository holds), and writes nothing: what the run would add is
// remembered by name so that a second package row of the same name is reused, as in the run.

namespace {
// Gives each plan a distinct package connection name, even when several plans are made from
// different threads.
QAtomicInt planConnectionCounter;

// An existing value above 0 is a repository id and gives reuse with that id. Planned (-1) gives
// reuse with no id, and 0 gives add.
ImportPlan::Item item(int packageId, const QString &name, int existing)
{
    return {packageId, name, existing ? QStringLiteral("reuse") : QStringLiteral("add"), existing > 0 ? existing : 0, {}};
}

// A name the plan has the run add: later rows of that name are reused, with no id yet.
constexpr int Planned = -1;
}

// Counts the reports whose action equals the given text; each comparison adds 0 or 1.
int ImportPlan::count(const QString &action) const
{
    int n = 0;
    for (const Report &r : reports)
        n += r.action == action;
    return n;
}

// A refused report counts as a warning even when its warnings list is empty.
bool ImportPlan::hasWarnings() const
{
    for (const Report &r : reports)
        if (r.action == QLatin1String("refused") || !r.warnings.isEmpty())
            return true;
    return false;
}

// Only an overwrite of a partner in the recycle bin gets the longer text; every other action is
// shown as it is.
QString ImportPlan::actionText(const Report &r)
{
    return r.binned && r.action == QLatin1String("overwrite") ? QStringLiteral("overwrite (in the recycle bin)") : r.action;
}

ImportPlan PlanImport(const QSqlDatabase &destination, const ImportOptions &options)
{
    return ImportRun(destination, options).plan();
}

ImportPlan ImportRun::plan()
{
    // fetchAndAddRelaxed returns the value from before the increment, so the first plan gets
    // suffix 0.
    const QString connection = QStringLiteral("velmora-plan-%1").arg(planConnectionCounter.fetchAndAddRelaxed(1));
    ImportPlan result;
    {
        QSqlDatabase package;
        try {
            package = PackageFile::openForReading(m_opt.packagePath, QString::fromLatin1(Schema::PackagePassword), connection);
            result = plan(package);
        } catch (const AppError &e) {
            result.problems << e.description;
        }
    }
    PackageFile::close(connection);
    return result;
}

ImportPlan ImportRun::plan(const QSqlDatabase &package)
{
    // This is thrown rather than recorded, but the catch in plan() still turns it into a problem
    // text.
    if (!m_db.isOpen())
        throw AppError(ErrorNumber::NotConnected, QStringLiteral("The repository is not connected."));
    ImportPlan plan;
    try {
        PackageFile::checkValues(package, m_postgres);
        loadPackage(package);
        // The connection is dropped on success and on failure alike, so the run keeps no handle to
        // the package file after loading.
        m_package = QSqlDatabase(); // the plan reads no report rows
    } catch (const AppError &e) {
        m_package = QSqlDatabase();
        plan.problems << e.description;
        return plan;
    }
    // chooseDataSources runs before the section below walks dataSourcesUsed.
    chooseDataSources();
    for (const AppError &e : findProblems())
        plan.problems << e.description;

    // The repository's live reports whose code the package does not hold.
    {
        // Codes are trimmed on both sides, so padding never makes a report look missing. Deleted
        // reports and reports with an empty code are never listed.
        QSet<QString> codes;
        QSqlQuery q = Sql::exec(package, QStringLiteral("Select SyncronizeCode From ZAT_Report Where SyncronizeCode Is Not Null"));
        while (q.next())
            codes.insert(q.value(0).toString().trimmed());
        QSqlQuery d = Sql::exec(m_db, QStringLiteral("Select IdReport, Name, SyncronizeCode From ZAT_Report Where "
                                                     "Coalesce(IsDeleted, 0) = 0 And SyncronizeCode Is Not Null Order By Name, IdReport"));
        while (d.next()) {
            const QString code = Sql::text(d, "SyncronizeCode").trimmed();
            if (!code.isEmpty() && !codes.contains(code))
                plan.notInPackage << ImportPlan::Leftover{Sql::integer(d, "IdReport"), Sql::text(d, "Name"), code};
        }
    }

    // Data sources and their variables.
    const Package &p = *m_pkg;
    // Names the run would add are marked Planned in these maps, so a later row of the same name
    // shows as reuse with no id.
    QHash<QString, int> sources = firstIdByName(m_db, ImportLookup::dataSources(), true);
    QSet<int> planned, plannedVars;
    QHash<int, QString> packageVarNames;
    // Package variable names by id, across all data sources, so a dependency on a variable of
    // another source can still be shown by name.
    for (const Recs &vars : p.vars)
        for (const Rec &v : vars)
            packageVarNames.insert(idOf(v, "IdVar"), txt(v, "Name").toString());
    QHash<int, QList<int>> packageDeps;
    for (const Rec &d : p.dependences)
        packageDeps[idOf(d, "IdVar")] << idOf(d, "Iddep");
    for (int ds : std::as_const(dataSourcesUsed)) {
        if (!p.dataSources.contains(ds) || planned.contains(ds))
            continue;
        planned.insert(ds);
        const QString name = txt(p.dataSources[ds], "Name").toString();
        const int existing = sources.value(name);
        ImportPlan::Item source = item(ds, name, existing);
        if (existing > 0)
            source.note = QStringLiteral("its connection string is kept");
        plan.dataSources << source;
        // A second package data source of this name then shows as reuse, but its variables are not
        // searched, because Planned is not above 0.
        if (existing == 0)
            sources.insert(name, Planned);
        // Only a data source the repository had is searched for its variables, as in the run; a
        // variable it has takes the package's settings and dependencies.
        QHash<QString, DestinationVariable> vars = existing > 0 ? destinationVariables(m_db, existing)
                                                                : QHash<QString, DestinationVariable>();
        // Repository id to name, used to name the repository's current dependencies.
        QHash<int, QString> destNames;
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            destNames.insert(it->id, it.key());
        const QHash<int, QList<QPair<int, int>>> deps = existing > 0 ? destinationDependences(m_db, existing)
                                                                      : QHash<int, QList<QPair<int, int>>>();
        for (const Rec &v : p.vars.value(ds)) {
            if (plannedVars.contains(idOf(v, "IdVar")))
                continue;
            plannedVars.insert(idOf(v, "IdVar"));
            const QString varName = txt(v, "Name").toString();
            const DestinationVariable namesake = vars.value(varName);
            ImportPlan::Item var = item(idOf(v, "IdVar"), varName, namesake.id);
            if (namesake.id > 0) {
                QStringList changes = variableChanges(v, namesake);
                QStringList was, will;
                // Dependencies are compared as name lists; an id with no known name is shown as
                // its number.
                for (const auto &[row, dep] : deps.value(namesake.id))
                    was << destNames.value(dep, QString::number(dep));
                for (int dep : packageDeps.value(idOf(v, "IdVar")))
                    will << packageVarNames.value(dep, QString::number(dep));
                // Sorting and removing duplicates means order and repeats never count as a change:
                // ['b', 'a', 'a'] gives 'a', 'b', and an empty list gives none.
                const auto names = [](QStringList list) {
                    list.removeDuplicates();
                    list.sort();
                    return list.isEmpty() ? QStringLiteral("none") : QLatin1Char('\'') + list.join(QStringLiteral("', '")) + QLatin1Char('\'');
                };
                if (names(was) != names(will))
                    changes << QStringLiteral("dependencies %1 -> %2").arg(names(was), names(will));
                // An unchanged variable gets an empty note, but its action is still reuse.
                var.note = changes.join(QStringLiteral("; "));
            }
            plan.variables << var;
            // vars is rebuilt for each data source, so a name is remembered only within its own
            // source.
            if (!vars.contains(varName))
                vars.insert(varName, {Planned, 0, {}, {}, {}, 0});
        }
    }

    planReports(plan);
    planMacros(plan);
    planSecurity(plan);
    return plan;
}

void ImportRun::planReports(ImportPlan &plan)
{
    const Package &p = *m_pkg;
    // Only data sources the package holds can be imported; a link to any other data source leads
    // to a warning.
    QSet<int> imported;
    for (int ds : std::as_const(dataSourcesUsed))
        if (p.dataSources.contains(ds))
            imported.insert(ds);
    for (int id : std::as_const(m_opt.reportIds)) {
        ImportPlan::Report r;
        r.packageId = id;
        if (!p.reports.contains(id)) {
            r.action = QStringLiteral("refused");
            r.reason = QStringLiteral("The package holds no report with id %1.").arg(id);
            plan.reports << r;
            continue;
        }
        const ReportHead &head = p.reports[id];
        r.name = head.name;
        // partnerOf also sets r.binned when the partner is in the recycle bin.
        const int partner = partnerOf(id, &r.binned);
        const int linked = head.linkDataSources.isEmpty() ? 0 : head.linkDataSources.first();
        if (partner != 0) {
            r.destinationId = partner;
            const Holder h = checkOutHolder(partner);
            // When the held report's name differs from the package report's, the plan shows which
            // report gets overwritten.
            if (h.report != r.name)
                r.replaces = h.report;
            // Leaving binned partners alone is checked before check-outs, so a binned partner is
            // refused for that reason even if someone else holds it.
            if (r.binned && m_opt.leaveBinned) {
                r.action = QStringLiteral("refused");
                r.reason = heldText({id, partner, h.report, {}});
                r.warnings << QStringLiteral("partner left in the recycle bin");
            } else if (heldByOtherUser(h)) {
                r.action = QStringLiteral("refused");
                r.reason = heldText({id, partner, h.report, h.who});
                r.warnings << QStringLiteral("partner checked out by %1").arg(h.who);
            } else {
                r.action = QStringLiteral("overwrite");
                // A link the package changed follows it only to a data source the run imports.
                if (linked != 0 && !imported.contains(linked))
                    r.warnings << ReportWarnings::linkLeft(dataSourceText(linked));
            }
        } else {
            r.action = QStringLiteral("add");
            r.destinationCategory = m_opt.idCategDest;
            if (m_opt.folders) {
                QStringList path;
                QSet<int> seen;
                // Walks up from the report's category towards the root. An id of 2 or less, an
                // unknown parent or a loop stops the walk. Example: category 7 'B' under 5 'A'
                // under 2 gives 'A/B'.
                for (int c = head.category; c > 2 && p.categories.contains(c) && !seen.contains(c);
                     c = idOf(p.categories[c], "IdParent")) {
                    seen.insert(c);
                    path.prepend(txt(p.categories[c], "Name").toString());
                }
                r.folder = path.join(QLatin1Char('/'));
            }
            // A new report reads the data source of its first link; a synchronised one keeps its own.
            if (!imported.contains(linked))
                r.warnings << ReportWarnings::noDataSource();
        }
        plan.reports << r;
    }
}

void ImportRun::planMacros(ImportPlan &plan)
{
    const Package &p = *m_pkg;
    const QList<int> used = chooseMacros();
    const QSet<int> chosen(used.cbegin(), used.cend());
    QHash<QString, int> categories = firstIdByName(m_db, ImportLookup::macroCategories(), true);
    QHash<int, QHash<QString, int>> macrosByCategory;
    // Loads each repository category's macro names once, on first use. A planned (-1) or unknown
    // (0) category has no macros yet and gets an empty map. The returned reference lets Planned
    // names inserted later stay in the map.
    const auto macrosOf = [&](int categ) -> QHash<QString, int> & {
        auto it = macrosByCategory.find(categ);
        if (it == macrosByCategory.end())
            it = macrosByCategory.insert(categ, categ > 0 ? firstIdByName(m_db, ImportLookup::macros(categ), false)
                                                          : QHash<QString, int>());
        return *it;
    };
    QHash<int, QString> categoryNames;
    // First name per package category id, used to find a macro's namesake by category name.
    for (const Rec &c : p.macroCategories)
        if (!categoryNames.contains(idOf(c, "IdCateg")))
            categoryNames.insert(idOf(c, "IdCateg"), txt(c, "Denumire").toString());

    QSet<int> wanted, done;
    // Only categories holding a chosen macro are listed, each once.
    for (int id : chosen)
        if (p.macroCategOf.contains(id))
            wanted.insert(p.macroCategOf.value(id));
    QHash<int, int> categoryDest; // package category -> repository's (Planned: added by the run)
    for (const Rec &c : p.macroCategories) {
        const int id = idOf(c, "IdCateg");
        if (!wanted.contains(id) || done.contains(id))
            continue;
        done.insert(id);
        const QString name = txt(c, "Denumire").toString();
        const int existing = categories.value(name);
        plan.macroCategories << item(id, name, existing);
        if (existing == 0)
            categories.insert(name, Planned);
        categoryDest.insert(id, existing == 0 ? Planned : existing);
    }

    // Macros a synchronised report brings replace the body of their namesakes.
    QSet<int> replacing;
    // A chosen macro among the references of a report that overwrites its partner is flagged, so a
    // reused namesake is noted as having its body replaced.
    for (const ImportPlan::Report &r : std::as_const(plan.reports))
        if (r.action == QLatin1String("overwrite"))
            for (int id : IMP_GetAllReferences(r.packageId))
                if (chosen.contains(id))
                    replacing.insert(id);
    QSet<int> macrosDone;
    QHash<int, QString> macroNames;
    // macroNames holds every package macro, chosen or not, because the warnings below name
    // unchosen macros too.
    for (const Rec &m : p.macros) {
        const int id = idOf(m, "IdMacro");
        if (!macroNames.contains(id))
            macroNames.insert(id, txt(m, "MacroName").toString());
        if (!chosen.contains(id) || macrosDone.contains(id))
            continue;
        macrosDone.insert(id);
        const QString name = txt(m, "MacroName").toString();
        // A macro whose category the package does not list is shown as add with no id, with a note
        // that it is left out.
        if (!categoryDest.contains(idOf(m, "IdCateg"))) {
            plan.macros << ImportPlan::Item{id, name, QStringLiteral("add"), 0,
                                            QStringLiteral("its category is not in the package: it is left out")};
            continue;
        }
        // Names are looked up within the destination category, so one macro name in two categories
        // means two macros.
        QHash<QString, int> &names = macrosOf(categoryDest.value(idOf(m, "IdCateg")));
        ImportPlan::Item macro = item(id, name, names.value(name));
        if (macro.action == QLatin1String("reuse") && replacing.contains(id))
            macro.note = QStringLiteral("its body is replaced");
        plan.macros << macro;
        if (!names.contains(name))
            names.insert(name, Planned);
    }

    // A macro a report uses that is neither brought nor in the repository by name is left out.
    const auto namesake = [&](int macro) {
        // Returns the id of a macro of the same name in the repository category of the same name,
        // or 0. Planned entries are nonzero, so a macro the plan adds raises no warning.
        if (!p.macroCategOf.contains(macro))
            return 0;
        const int categ = categories.value(categoryNames.value(p.macroCategOf.value(macro)));
        return categ == 0 ? 0 : macrosOf(categ).value(macroNames.value(macro));
    };
    for (ImportPlan::Report &r : plan.reports) {
        if (r.action == QLatin1String("refused"))
            continue;
        // A report's macro passes when it is chosen and has a known category, or when it has a
        // namesake. Otherwise the warning tells apart a macro the package holds from one it lacks
        // altogether.
        for (const int to : p.reportMacros.value(r.packageId)) {
            if ((chosen.contains(to) && p.macroCategOf.contains(to)) || namesake(to) != 0)
                continue;
            r.warnings << (p.macroCategOf.contains(to)
                               ? QStringLiteral("macro '%1' (%2) is left out").arg(macroNames.value(to)).arg(to)
                               : QStringLiteral("macro %1 is not in the package: it is left out").arg(to));
        }
    }
}

void ImportRun::planSecurity(ImportPlan &plan)
{
    const Package &p = *m_pkg;
    QHash<QString, int> roles;
    bool rolesLoaded = false;
    QSet<int> rolesDone;
    // The roles the run names: those granted a ticked report, and those of imported users.
    const auto role = [&](int packageRole) {
        // Each package role is listed once, on its first request. The repository's roles are
        // queried only when the first matching role is found.
        if (rolesDone.contains(packageRole))
            return;
        for (const Rec &r : p.roles) {
            if (idOf(r, "IdRole") != packageRole)
                continue;
            if (!rolesLoaded) {
                roles = firstIdByName(m_db, ImportLookup::roles(), true);
                rolesLoaded = true;
            }
            rolesDone.insert(packageRole);
            const QString name = txt(r, "Role").toString();
            plan.roles << item(packageRole, name, roles.value(name));
            if (!roles.contains(name))
                roles.insert(name, Planned);
            return;
        }
    };
    // Roles from grants are planned only when roles are requested and at least one report is
    // ticked. They are listed in package role order, not in grant order.
    if (m_opt.roles && !m_opt.reportIds.isEmpty()) {
        QSet<int> granted;
        for (const Package::Grant &g : p.grants)
            granted.insert(g.role);
        for (const Rec &r : p.roles)
            if (granted.contains(idOf(r, "IdRole")))
                role(idOf(r, "IdRole"));
        planGrants(plan);
    }
    // Roles of users are added further down even when the roles option is off, but only when users
    // are imported.
    if (!m_opt.users)
        return;
    QHash<QString, int> apps = firstIdByName(m_db, ImportLookup::applications(), true);
    QHash<int, int> appDest;
    // Applications are matched by name like data sources; a repeated package row is skipped.
    for (const Rec &a : p.apps) {
        const int id = idOf(a, "IdApp");
        if (appDest.contains(id))
            continue;
        const QString name = txt(a, "AppName").toString();
        const int existing = apps.value(name);
        plan.applications << item(id, name, existing);
        if (existing == 0)
            apps.insert(name, Planned);
        appDest.insert(id, existing == 0 ? Planned : existing);
    }
    QHash<int, QHash<QString, int>> usersByApp;
    QSet<int> usersDone;
    for (const Rec &u : p.users) {
        const int id = idOf(u, "IdUserApp");
        if (usersDone.contains(id))
            continue;
        usersDone.insert(id);
        // A user of an unlisted (0) or planned (-1) application starts from an empty map, so it
        // shows as add unless an earlier user of the same name was planned there.
        const int app = appDest.value(idOf(u, "IdApp"));
        auto it = usersByApp.find(app);
        if (it == usersByApp.end())
            it = usersByApp.insert(app, app > 0 ? firstIdByName(m_db, ImportLookup::users(app), false) : QHash<QString, int>());
        const QString name = txt(u, "User").toString();
        ImportPlan::Item user = item(id, name, it->value(name));
        if (user.action == QLatin1String("reuse"))
            user.note = QStringLiteral("its settings and password are kept");
        plan.users << user;
        if (!it->contains(name))
            it->insert(name, Planned);
    }
    // Every role a package user holds is listed too, each only once.
    for (const Rec &ur : p.userRoles)
        role(idOf(ur, "IdRole"));
}

// The grants each report gains and, when it overwrites its partner, loses: as the run changes them.
void ImportRun::planGrants(ImportPlan &plan)
{
    const Package &p = *m_pkg;
    QHash<int, QString> roleNames;
    for (const Rec &r : p.roles)
        if (!roleNames.contains(idOf(r, "IdRole")))
            roleNames.insert(idOf(r, "IdRole"), txt(r, "Role").toString());
    // Only roles whose names the package carries are ever removed from a partner; grants to any
    // other role are left alone.
    const QStringList known = roleNames.values();
    const QSet<QString> knownNames(known.cbegin(), known.cend());
    QHash<int, QStringList> grantedTo; // package report -> role names, in package order
    // Each report's role names, kept without repeats.
    for (const Package::Grant &g : p.grants)
        if (!grantedTo.value(g.report).contains(roleNames.value(g.role)))
            grantedTo[g.report] << roleNames.value(g.role);
    for (const ImportPlan::Report &r : std::as_const(plan.reports)) {
        if (r.action == QLatin1String("refused"))
            continue;
        const QStringList wanted = grantedTo.value(r.packageId);
        QSet<QString> held;
        // Only an overwritten partner has grants to compare; a new report only gains grants.
        if (r.action == QLatin1String("overwrite"))
            for (const DestinationGrant &g : destinationGrants(m_db, r.destinationId)) {
                if (wanted.contains(g.roleName))
                    held.insert(g.roleName);
                else if (knownNames.contains(g.roleName))
                    plan.grants << ImportPlan::Grant{r.packageId, r.name, g.roleName, QStringLiteral("remove")};
            }
        // Example: the package grants A and B, and the partner holds B, C (a package role) and D
        // (not one). C is removed and A is added, while B and D stay.
        for (const QString &role : wanted)
            if (!held.contains(role))
                plan.grants << ImportPlan::Grant{r.packageId, r.name, role, QStringLiteral("add")};
    }
}
