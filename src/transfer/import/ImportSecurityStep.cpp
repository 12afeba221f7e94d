#include "ImportRunInternal.h"

#include <QSet>
#include <QSqlQuery>

// ---- roles, grants, applications and users

// The repository's role of the package role's name, created when missing. A package role id
// says nothing about the repository: role 700 there may be another role entirely.
int ImportRun::roleByName(int packageRole)
{
    if (roleMap.contains(packageRole))
        return roleMap.value(packageRole);
    if (!m_rolesLoaded) {
        m_rolesLoaded = true;
        m_rolesByName = guarded([&] { return firstIdByName(m_db, ImportLookup::roles(), true); });
    }
    const Rec *row = nullptr;
    for (const Rec &r : m_pkg->roles)
        if (idOf(r, "IdRole") == packageRole) {
            row = &r;
            break;
        }
    if (!row)
        return 0;
    const QString name = txt(*row, "Role").toString();
    int dest = m_rolesByName.value(name);
    if (dest == 0) {
        dest = add("ZAT_Role", "IdRole", {{u"Role"_s, name}});
        m_rolesByName.insert(name, dest);
    }
    roleMap.insert(packageRole, dest);
    return dest;
}

QList<DestinationGrant> destinationGrants(const QSqlDatabase &db, int report)
{
    QList<DestinationGrant> grants;
    QSqlQuery q = Sql::exec(db, QStringLiteral("Select g.IdLeg, g.IdRole, o.Role From ZAT_Role_Report g Left Join ZAT_Role o "
                                               "On o.IdRole = g.IdRole Where g.IdReport = %1 Order By g.IdLeg").arg(report));
    while (q.next())
        grants << DestinationGrant{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
    return grants;
}

// An overwritten report's grants become the package's for every role the package knows by name
// (a grant revoked in test is revoked here too); grants to roles it does not know stay.
void ImportRun::ImportRoles()
{
    const Package &p = *m_pkg;
    if (m_opt.reportIds.isEmpty())
        return;
    QSet<int> granted;
    QSet<QString> known;
    for (const Package::Grant &g : p.grants)
        granted.insert(g.role);
    for (const Rec &r : p.roles) {
        const int id = idOf(r, "IdRole");
        known.insert(txt(r, "Role").toString());
        if (granted.contains(id))
            roleByName(id);
    }
    QHash<int, QSet<int>> wantedBy; // overwritten report -> the repository's roles it is granted to
    for (const Package::Grant &g : p.grants)
        if (m_synced.contains(g.report))
            wantedBy[g.report].insert(roleMap.value(g.role));
    QSet<QPair<int, int>> saved;
    QList<int> revoked;
    for (int report : std::as_const(m_opt.reportIds)) {
        if (!m_synced.contains(report) || !reportMap.contains(report))
            continue;
        const QSet<int> wanted = wantedBy.value(report);
        const int destReport = reportMap.value(report);
        for (const DestinationGrant &g : guarded([&] { return destinationGrants(m_db, destReport); })) {
            if (wanted.contains(g.role))
                saved.insert(qMakePair(g.role, destReport));
            else if (known.contains(g.roleName))
                revoked << g.id;
        }
    }
    if (!revoked.isEmpty())
        guarded([&] {
            for (const QList<int> &chunk : ExportRows::chunks(revoked))
                Sql::exec(m_db, QStringLiteral("Delete From ZAT_Role_Report Where IdLeg ") + Sql::idList(chunk));
            return 0;
        });
    for (const Package::Grant &g : p.grants) {
        if (!reportMap.contains(g.report))
            continue;
        const QPair<int, int> pair(roleMap.value(g.role), reportMap.value(g.report));
        if (saved.contains(pair))
            continue;
        saved.insert(pair);
        queue("ZAT_Role_Report", "IdLeg", {{u"IdRole"_s, pair.first}, {u"IdReport"_s, pair.second}});
    }
}

// Applications are matched by name (the console's own application too), users by application
// and user name; a user the repository has keeps its own settings and password.
void ImportRun::ImportUsers()
{
    const Package &p = *m_pkg;
    QHash<QString, int> appsByName = guarded([&] { return firstIdByName(m_db, ImportLookup::applications(), true); });
    for (const Rec &a : p.apps) {
        if (appMap.contains(idOf(a, "IdApp")))
            continue;
        const QString name = txt(a, "AppName").toString();
        int id = appsByName.value(name);
        if (id == 0) {
            id = add("ZAT_App", "IdApp", {{u"AppName"_s, name}});
            appsByName.insert(name, id);
        }
        appMap.insert(idOf(a, "IdApp"), id);
    }
    QHash<int, QHash<QString, int>> usersByApp;
    QSet<int> existingUsers;
    for (const Rec &u : p.users) {
        if (userMap.contains(idOf(u, "IdUserApp")))
            continue;
        const int app = appMap.value(idOf(u, "IdApp"));
        auto it = usersByApp.find(app);
        if (it == usersByApp.end()) {
            it = usersByApp.insert(app, guarded([&] { return firstIdByName(m_db, ImportLookup::users(app), false); }));
        }
        const QString name = txt(u, "User").toString();
        int id = it->value(name);
        if (id != 0) {
            existingUsers.insert(id);
        } else {
            // The password is copied in its stored (scrambled) form.
            id = queue("ZAT_UserApp", "IdUserApp",
                     {{u"IdApp"_s, app}, {u"IdUser"_s, num(u, "IdUser")}, {u"User"_s, name},
                      {u"UserFName"_s, txt(u, "UserFName")}, {u"UserLName"_s, txt(u, "UserLName")},
                      {u"Password"_s, txt(u, "Password")}});
            it->insert(name, id);
        }
        userMap.insert(idOf(u, "IdUserApp"), id);
    }
    QSet<QPair<int, int>> saved;
    for (const Rec &ur : p.userRoles) {
        // The user's role by name, also when roles were not imported with this run; a role the
        // package does not hold cannot be named and is left out.
        const int role = roleByName(idOf(ur, "IdRole"));
        if (role == 0)
            continue;
        const int user = userMap.value(idOf(ur, "IdUserApp"));
        const QPair<int, int> pair(user, role);
        if (saved.contains(pair))
            continue;
        saved.insert(pair);
        if (existingUsers.contains(user)
            && guarded([&] {
                   return Sql::scalar(m_db, QStringLiteral("Select count(*) From ZAT_UserApp_Role Where IdUserApp = %1 And IdRole = %2")
                                                .arg(user).arg(role)).toInt();
               }) > 0)
            continue;
        queue("ZAT_UserApp_Role", "IdLeg", {{u"IdUserApp"_s, user}, {u"IdRole"_s, role}});
    }
}
