/*
 * Exercises the security layer end to end: the RepositorySession calls that manage client
 * applications, users, roles, report grants, check-outs and stored passwords, then the windows
 * frmUserConfig, frmDrepturi and frmReports driven through their widgets. Most slots have a
 * matching _data slot that adds a backend column, so each test runs once per database back-end.
 * Each test starts from TestDb::freshRepository or TestDb::freshAppSession, so nothing carries
 * over between slots. A ScriptedPrompter records each message and question, and answers input
 * boxes and Yes/No questions from queues the test fills beforehand. Modal dialogs are handled by
 * calling whenModal with a callback before the action that opens the dialog; the test then waits
 * with QTRY_VERIFY until the done flag is set.
 */
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "WhenModal.h"

#include "repository/AppError.h"
#include "repository/Schema.h"
#include "repository/Scramble.h"
#include "repository/Sql.h"
#include "security/Security.h"
#include "security/frmDrepturi.h"
#include "security/frmReports.h"
#include "security/frmUserConfig.h"
#include "shell/AppState.h"
#include "shell/ItemData.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <functional>

namespace {

// Writes a ZAT_Category row straight through Sql::insert and returns the new IdCateg. The session
// API is bypassed, so tests can build trees with any parent, including categories marked deleted
// or placed under category 2, which grantsView treats as the recycle bin.
int addCategory(const QSqlDatabase &db, const QString &name, int parent, int deleted = 0)
{
    return Sql::insert(db, "ZAT_Category", "IdCateg", {{"Name", name}, {"IdParent", parent}, {"IsDeleted", deleted}});
}

// Inserts a report row directly. A holder of 0 leaves IdUserAppCheckOut out of the insert, so the
// report starts with no holder; any other value makes that user hold it, which lets tests set up
// check-outs without going through CheckOutReports.
int addReport(const QSqlDatabase &db, const QString &name, int category, int holder = 0, int deleted = 0)
{
    Sql::Values v{{"Name", name}, {"IdCateg", category}, {"IsDeleted", deleted}};
    if (holder)
        v.append({"IdUserAppCheckOut", holder});
    return Sql::insert(db, "ZAT_Report", "IdReport", v);
}

// Adds a user row directly, with IdUser fixed at 0 and no password. Names are QVariants so a test
// can pass QVariant() to store SQL NULL and see how the windows show users who have no first or
// last name.
int addUser(const QSqlDatabase &db, int app, const QString &user, const QVariant &first, const QVariant &last)
{
    return Sql::insert(db, "ZAT_UserApp", "IdUserApp",
                       {{"IdApp", app}, {"IdUser", 0}, {"User", user}, {"UserFName", first}, {"UserLName", last}});
}

// Reads the first column of the first row as an int; a query that returns no row gives an invalid
// QVariant, which toInt turns into 0.
int count(const QSqlDatabase &db, const QString &sql) { return Sql::scalar(db, sql).toInt(); }

// Gives 0 for a report nobody holds, because a NULL IdUserAppCheckOut becomes an invalid QVariant
// and toInt turns it into 0. Assertions therefore compare released reports against 0.
int holderOf(const QSqlDatabase &db, int report)
{
    return Sql::scalar(db, QStringLiteral("Select IdUserAppCheckOut From ZAT_Report Where IdReport = %1").arg(report)).toInt();
}

// Grants come back sorted by IdReport, so expected lists must be written in ascending id order,
// whatever order the grants were saved in.
QList<int> grantsOf(const QSqlDatabase &db, int role)
{
    QList<int> ids;
    QSqlQuery q = Sql::exec(db, QStringLiteral("Select IdReport From ZAT_Role_Report Where IdRole = %1 Order By IdReport").arg(role));
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

// Reads top-level items only, in their current display order, so sorting tests see the order the
// tree shows after a header click.
QStringList texts(QTreeWidget *list, int column = 0)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

// Names of top-level items whose column-0 check state is Qt::Checked; partially checked items are
// not counted.
QStringList ticked(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << list->topLevelItem(i)->text(0);
    return out;
}

// The search is exact and recursive, so it also finds reports nested under categories. value(0)
// gives nullptr when nothing matches, which lets tests assert that an item is absent.
QTreeWidgetItem *byText(QTreeWidget *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// A double-click as the window system delivers it: press, release, then press and double-click.
void doubleClick(QWidget *w, QPoint pos)
{
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// Fills every editable field of the user dialog without pressing any button; the caller decides
// whether to save or cancel. verify goes to the second password box, so passing a different value
// tests the mismatch check.
void fillUser(frmUserConfig *d, const QString &first, const QString &last, const QString &user, const QString &pass,
              const QString &verify, int externalId)
{
    d->txtFName->setText(first);
    d->txtLName->setText(last);
    d->txtUser->setText(user);
    d->txtPass->setText(pass);
    d->txtPass1->setText(verify);
    d->txtExternalID->setValue(externalId);
}

} // namespace

// Qt Test runs each private slot as a test case. A slot named X_data fills the data table for slot
// X, and QFETCH inside X reads the current row.
class TestSecurity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- library

    void applications_data() { TestDb::addBackends(); }
    // Covers adding, listing and deleting client applications, and what a deletion takes along:
    // the application's users, their role assignments and their check-outs, while users of other
    // applications keep theirs.
    void applications()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        // The name mixes a quote, a percent sign and non-ASCII letters, characters that break
        // hand-built SQL literals or QString::arg templates if they are spliced in unescaped.
        const QString odd = QStringLiteral("O'Neil 100% – Aplicație");
        const int a = s.AddApplication(odd);
        QVERIFY(a > 0);
        // Blank and taken names (whatever the case and surrounding blanks) are refused.
        QCOMPARE(s.AddApplication(QStringLiteral("   ")), 0);
        // A case-insensitive, trimmed comparison finds the name above, so AddApplication refuses
        // it by returning 0 instead of an id.
        QCOMPARE(s.AddApplication(QStringLiteral(" o'neil 100% – APLICAȚIE ")), 0);
        const int b = s.AddApplication(QStringLiteral("Billing"));
        // Ids only grow, so the second application's id is above the first's.
        QVERIFY(b > a);
        QSqlQuery q = s.GetApplicationRows();
        QStringList names;
        while (q.next())
            names << Sql::text(q, "AppName");
        QVERIFY(names.contains(odd));
        QCOMPARE(names.size(), 3); // with the console's own application

        // Deleting an application takes its users, their roles and their check-outs along.
        const int u1 = addUser(db, a, "ana", "Ana", QVariant());
        const int u2 = addUser(db, a, "dan", QVariant(), "Dan");
        const int keep = addUser(db, b, "eve", "Eve", "E");
        // The same role is assigned to users of both applications, so the check below shows that
        // deleting an application removes assignment rows, not the role.
        const int role = s.AddRole("Readers");
        QVERIFY(s.SaveUserRoles(u1, {role}));
        QVERIFY(s.SaveUserRoles(u2, {role}));
        QVERIFY(s.SaveUserRoles(keep, {role}));
        const int r1 = addReport(db, "r1", 1, u1);
        const int r2 = addReport(db, "r2", 1, keep);
        // The first delete reports success; the second finds no row and returns false.
        QVERIFY(s.DeleteApplication(a));
        QVERIFY(!s.DeleteApplication(a));
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_App Where IdApp = %1").arg(a)), 0);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdApp = %1").arg(a)), 0);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdUserApp In (%1,%2)").arg(u1).arg(u2)), 0);
        // r1 was held by a user of the deleted application and is released (0); r2's holder
        // belongs to Billing and keeps it.
        QCOMPARE(holderOf(db, r1), 0);
        QCOMPARE(holderOf(db, r2), keep);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdUserApp = %1").arg(keep)), 1);
    }

    void deletingTheLoggedInUsersApplication_data() { TestDb::addBackends(); }
    // When the current user's own application is deleted, CurrentUserId must not keep returning
    // the removed id. The test finds the application through ZAT_UserApp, deletes it, and checks
    // that a fresh id now exists and that check-outs use it.
    void deletingTheLoggedInUsersApplication()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const int me = s.CurrentUserId();
        const int report = addReport(db, "mine", 1);
        // With true as the second argument, CheckOutReports makes the current user the report's
        // holder; the assertion after the deletion depends on it.
        s.CheckOutReports({report}, true);
        const int app = Sql::scalar(db, QStringLiteral("Select IdApp From ZAT_UserApp Where IdUserApp = %1").arg(me)).toInt();
        QVERIFY(s.DeleteApplication(app));
        QCOMPARE(holderOf(db, report), 0);
        // The session does not go on using an id that no longer exists.
        const int again = s.CurrentUserId();
        QVERIFY(again != me);
        // The new id has to point at an existing ZAT_UserApp row, otherwise the check-out that
        // follows would record a holder that does not exist.
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdUserApp = %1").arg(again)), 1);
        s.CheckOutReports({report}, true);
        QCOMPARE(holderOf(db, report), again);
    }

    void roles_data() { TestDb::addBackends(); }
    // Covers role creation, listing, per-user assignment and deletion.
    void roles()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const int app = s.AddApplication("App");
        const int user = addUser(db, app, "ana", "Ana", "A");
        const int x = s.AddRole("Readers");
        const int y = s.AddRole("Writers");
        const int z = s.AddRole("Auditors");
        // Role names are compared case-insensitively, so "READERS" collides with "Readers"; the
        // empty name is refused as well. Both calls return 0.
        QCOMPARE(s.AddRole("READERS"), 0);
        QCOMPARE(s.AddRole(""), 0);

        // GetRoleRows(0) lists every role sorted by name: they were created as Readers, Writers,
        // Auditors and come back as Auditors, Readers, Writers.
        QSqlQuery all = s.GetRoleRows(0);
        QStringList names;
        while (all.next())
            names << Sql::text(all, "Role");
        QCOMPARE(names, (QStringList{"Auditors", "Readers", "Writers"}));

        // Exactly the given roles; repeated and unknown ids are harmless.
        QVERIFY(s.SaveUserRoles(user, {y, x, y, 99999}));
        // Collects the roles the user holds from GetRoleRows(user), keeping only positive IdRole
        // values so that any row with a zero or negative IdRole is not counted as held; sorting
        // makes the comparison independent of row order.
        auto held = [&] {
            QList<int> ids;
            QSqlQuery q = s.GetRoleRows(user);
            while (q.next())
                if (Sql::integer(q, "IdRole") > 0)
                    ids << Sql::integer(q, "IdRole");
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QCOMPARE(held(), (QList<int>{x, y}));
        QVERIFY(s.SaveUserRoles(user, {z}));
        QCOMPARE(held(), (QList<int>{z}));
        // An empty list is accepted and removes every assignment.
        QVERIFY(s.SaveUserRoles(user, {}));
        QCOMPARE(held(), QList<int>{});
        // An unknown user id is refused with false instead of storing assignments for a missing
        // user.
        QVERIFY(!s.SaveUserRoles(99999, {x}));

        // Deleting a role removes its grants and user assignments, and nothing of other roles.
        const int r1 = addReport(db, "r1", 1);
        const int r2 = addReport(db, "r2", 1);
        QVERIFY(s.SaveRoleReports(x, {r1, r2}));
        QVERIFY(s.SaveRoleReports(y, {r1}));
        QVERIFY(s.SaveUserRoles(user, {x, y}));
        // Deleting x removes its grants and assignments; y's grant of r1 and the user's assignment
        // to y must stay.
        QVERIFY(s.DeleteRole(x));
        QVERIFY(!s.DeleteRole(x));
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_Role_Report Where IdRole = %1").arg(x)), 0);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdRole = %1").arg(x)), 0);
        QCOMPARE(grantsOf(db, y), QList<int>{r1});
        QCOMPARE(held(), QList<int>{y});
    }

    void roleReports_data() { TestDb::addBackends(); }
    // Covers SaveRoleReports when a role already holds a grant for a report in the recycle bin.
    // The window never shows such reports, so saving must not remove grants the user could not
    // see.
    void roleReports()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const int role = s.AddRole("Role");
        const int a = addReport(db, "a", 1);
        const int b = addReport(db, "b", 1);
        // A report in category 2 with IsDeleted set; it is granted by a direct insert because the
        // API would not be given it.
        const int binned = addReport(db, "binned", 2, 0, 1);
        Sql::insert(db, "ZAT_Role_Report", "IdLeg", {{"IdRole", role}, {"IdReport", binned}});
        // Ids b, a, a, 424242: the duplicate a is stored once and the unknown id is ignored. With
        // the existing binned grant the role ends up with a, b and binned, in id order.
        QVERIFY(s.SaveRoleReports(role, {b, a, a, 424242}));
        QCOMPARE(grantsOf(db, role), (QList<int>{a, b, binned}));
        QList<int> listed;
        // GetReportRows(-1, role) lists what the grants window would show for this role, and it
        // leaves out the binned report even though a grant for it exists.
        for (const ReportRow &r : s.GetReportRows(-1, role))
            listed << r.IdReport;
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, (QList<int>{a, b}));
        // Nothing ticked: every grant the window showed goes; the recycle bin's stays for a restore.
        QVERIFY(s.SaveRoleReports(role, {}));
        QCOMPARE(grantsOf(db, role), QList<int>{binned});
        // An unknown role is refused with false, and no grant rows appear under its id.
        QVERIFY(!s.SaveRoleReports(role + 1000, {a}));
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_Role_Report Where IdRole = %1").arg(role + 1000)), 0);
    }

    void users_data() { TestDb::addBackends(); }
    // Covers SaveUser as both insert (id 0) and update, along with its refusals, which throw
    // AppError. The arguments are id, external IdUser, user name, first name, last name, typed
    // password and application id.
    void users()
    {
        QFETCH(QString, backend);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        QSqlDatabase db = s.Connection();
        const int app = s.AddApplication("App");
        const int other = s.AddApplication("Other");
        const int id = s.SaveUser(0, 77, "ana", "Ana", "Pop", "pw", app);
        QVERIFY(id > 0);
        QSqlQuery q = s.GetUserRow(id);
        QVERIFY(q.next());
        QCOMPARE(Sql::integer(q, "IdUser"), 77);
        QCOMPARE(Sql::text(q, "User"), QStringLiteral("ana"));
        QCOMPARE(Sql::text(q, "UserFName"), QStringLiteral("Ana"));
        QCOMPARE(Sql::text(q, "UserLName"), QStringLiteral("Pop"));
        // The password is stored in the form StoredPassword gives for the typed text, and that
        // form differs from the plain text.
        QCOMPARE(Sql::text(q, "Password"), StoredPassword("pw"));
        QVERIFY(Sql::text(q, "Password") != QStringLiteral("pw"));

        // User names are unique within an application, not across applications.
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveUser(0, 0, " ANA ", "", "", "", app));
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveUser(0, 0, "  ", "", "", "", app));
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveUser(0, 0, "x", "", "", "", 99999));
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveUser(99999, 0, "x", "", "", "", app));
        // The same name is allowed in another application, so this creates a separate row.
        const int twin = s.SaveUser(0, 0, "ana", "", "", "", other);
        QVERIFY(twin > 0 && twin != id);
        // Renaming a user to its own name in another case is not a collision. Since this updates
        // the existing row, the application still has exactly one user.
        QCOMPARE(s.SaveUser(id, 78, "Ana", "Ana", "Popescu", "new", app), id); // its own name, other case
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdApp = %1").arg(app)), 1);
        // Twins left by older data can still be edited as long as they keep their name.
        const int legacy = addUser(db, other, "ANA", "", "");
        QCOMPARE(s.SaveUser(legacy, 5, "ANA", "", "", "pw", other), legacy);
        // Saving legacy under its own name, or under a name nobody has, succeeds even though a
        // case-twin exists.
        QCOMPARE(s.SaveUser(legacy, 5, "bob", "", "", "pw", other), legacy);
        // Moving legacy to "Ana" would collide with twin, so it throws.
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveUser(legacy, 5, "Ana", "", "", "pw", other)); // back onto the twin

        // Deleting a user takes its roles and releases its reports.
        const int role = s.AddRole("R");
        QVERIFY(s.SaveUserRoles(id, {role}));
        const int held = addReport(db, "held", 1, id);
        const int kept = addReport(db, "kept", 1, twin);
        // The deletion removes the user's role rows and releases the report it held. The report
        // held by twin, a user of another application, keeps its holder.
        QVERIFY(s.DeleteUser(id));
        QVERIFY(!s.DeleteUser(id));
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdUserApp = %1").arg(id)), 0);
        QCOMPARE(holderOf(db, held), 0);
        QCOMPARE(holderOf(db, kept), twin);
        QVERIFY(!s.GetUserRow(id).next());
    }

    // Builds the data table explicitly for sqlite and postgres: every case below on each back-end,
    // 12 rows, each named "backend: case".
    void passwords_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("typed");
        const QString key = UserPasswordKey;
        // Some cases are built from UserPasswordKey: the key itself, text placed to match key
        // characters at their positions, and text that runs past the key's length. These are where
        // the scrambling of the typed text interacts with the key most directly.
        const QList<QPair<const char *, QString>> cases{
            {"plain", QStringLiteral("secret")},
            {"empty", QString("")},
            {"the key itself", key},
            {"key chars at their places", QStringLiteral("VexoxTar")},
            {"longer than the key", key + QStringLiteral("Vemo!") + key.left(3)},
            {"quotes, percent, unicode", QStringLiteral("o'r%\"ă€日本")},
        };
        for (const char *backend : {"sqlite", "postgres"})
            for (const auto &[name, typed] : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(backend, name))) << QString(backend) << typed;
    }
    // A stored password must read back, through TypedPassword, as exactly what was typed. Saving
    // that read-back value again must reproduce the same stored text, so opening and saving a user
    // never changes a password.
    void passwords()
    {
        QFETCH(QString, backend);
        QFETCH(QString, typed);
        RepositorySession s;
        TestDb::freshRepository(s, backend);
        const int app = s.AddApplication("App");
        const int id = s.SaveUser(0, 1, "u", "F", "L", typed, app);
        // If the row is missing the lambda returns a marker string instead of reading an invalid
        // query, so the comparison fails with a visible value.
        auto stored = [&] {
            QSqlQuery q = s.GetUserRow(id);
            return q.next() ? Sql::text(q, "Password") : QStringLiteral("<no row>");
        };
        const QString first = stored();
        QCOMPARE(TypedPassword(first), typed);
        // A load followed by a save leaves the stored value as it was.
        s.SaveUser(id, 1, "u", "F", "L", TypedPassword(first), app);
        QCOMPARE(stored(), first);
    }

    // ---- frmUserConfig

    void userDialog_data() { TestDb::addBackends(); }
    // Drives frmUserConfig on its own, outside frmDrepturi, through FillFields and its buttons.
    // Here the test itself writes the dialog's fields back with SaveUser, to show that a load
    // followed by a save keeps the stored password.
    void userDialog()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        ScriptedPrompter p;
        const int app = s.AddApplication("App");
        // Part of the key plus a non-ASCII letter, so the round trip goes through key-related and
        // non-Latin-1 characters together.
        const QString password = UserPasswordKey.left(6) + QStringLiteral("ș");
        const int id = s.SaveUser(0, 12, "ana", "Ana", "Pop", password, app);
        const QString before = Sql::scalar(db, QStringLiteral("Select Password From ZAT_UserApp Where IdUserApp = %1").arg(id)).toString();

        frmUserConfig d;
        QCOMPARE(d.windowTitle(), QStringLiteral(" User"));
        // FillFields loads the stored password unscrambled into both password boxes, along with
        // the external id and the user name.
        d.FillFields(id);
        QCOMPARE(d.txtPass->text(), password);
        QCOMPARE(d.txtPass1->text(), password);
        QCOMPARE(d.txtExternalID->value(), 12);
        QCOMPARE(d.txtUser->text(), QStringLiteral("ana"));

        // Mismatched boxes (case counts) keep the dialog open.
        d.txtPass1->setText(password.toUpper());
        d.cmdSave->click();
        QCOMPARE(p.messages(), QStringList{"Password don't match!"});
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        // A refused save leaves Cancel true and the dialog's result Rejected, so a caller reading
        // either sees that nothing was accepted.
        QVERIFY(d.Cancel);
        QCOMPARE(d.result(), int(QDialog::Rejected));

        d.txtPass1->setText(password);
        d.cmdSave->click();
        QVERIFY(!d.Cancel);
        s.SaveUser(id, d.txtExternalID->value(), d.txtUser->text(), d.txtFName->text(), d.txtLName->text(), d.txtPass->text(), app);
        // The text shown in the boxes, saved again, gives the exact stored value read before the
        // dialog opened.
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select Password From ZAT_UserApp Where IdUserApp = %1").arg(id)).toString(), before);

        // Both boxes empty is a match; a new user starts empty.
        frmUserConfig fresh;
        // FillFields(0) prepares a new user with empty fields; with both password boxes empty the
        // boxes match and saving succeeds.
        fresh.FillFields(0);
        QCOMPARE(fresh.txtUser->text(), QString());
        fresh.txtUser->setText("new one");
        fresh.cmdSave->click();
        QVERIFY(!fresh.Cancel);
        // Still one message: the empty-password save showed nothing.
        QCOMPARE(p.messages().size(), 1);

        frmUserConfig cancelled;
        cancelled.cmdCancel->click();
        QVERIFY(cancelled.Cancel);
    }

    // ---- frmDrepturi

    void rightsWithoutApplications()
    {
        // Deletes every application, including the console's own, so that frmDrepturi opens with
        // an empty combo, an empty user list and a blank id label.
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        QSqlDatabase db = s.Connection();
        QList<int> apps;
        // The ids are collected before any deletion, so the listing query is not read while its
        // rows are being deleted.
        for (QSqlQuery q = s.GetApplicationRows(); q.next();)
            apps << Sql::integer(q, "IdApp");
        for (int app : apps)
            QVERIFY(s.DeleteApplication(app));
        QCOMPARE(count(db, "Select Count(*) From ZAT_App"), 0);
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("  Drepturi"));
        QCOMPARE(w.SSTab1->tabText(0), QStringLiteral("   User rights"));
        QCOMPARE(w.SSTab1->tabText(1), QStringLiteral("   Roles"));
        QCOMPARE(w.cmbCliApp->count(), 0);
        QCOMPARE(w.lstUsers->topLevelItemCount(), 0);
        QCOMPARE(w.lblAppID->text(), QString());
        // With no application selected, adding a user only warns; no modal dialog opens.
        w.cmdAddUser->click();
        QCOMPARE(p.messages(), QStringList{"Select client application!"});
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void rightsApplicationsAndUsers_data() { TestDb::addBackends(); }
    // Covers the rights tab of frmDrepturi. The console's application is deleted first so that
    // only Alpha and Beta fill the combo and Alpha comes first.
    void rightsApplicationsAndUsers()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int console = Sql::scalar(db, "Select IdApp From ZAT_App").toInt();
        QVERIFY(s.DeleteApplication(console));
        const int a = s.AddApplication("Alpha");
        const int b = s.AddApplication("Beta");
        // A user with both names NULL; its full-name column shows " ", so the column is first
        // name, a space and last name, with each NULL treated as empty.
        const int nameless = addUser(db, a, "nobody", QVariant(), QVariant());
        const int ana = addUser(db, a, "ana", "Ana", "Pop");
        addUser(db, b, "bob", "Bob", QVariant());
        const int readers = s.AddRole("Readers");
        s.AddRole("Writers");
        QVERIFY(s.SaveUserRoles(ana, {readers}));
        QVERIFY(s.SaveUserRoles(nameless, {}));

        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        QCOMPARE(w.cmbCliApp->currentText(), QStringLiteral("Alpha"));
        QCOMPARE(w.lblAppID->text(), QString::number(a));
        // Users are listed by user name, so "ana" precedes "nobody" even though it was added
        // second; the first user becomes current and its roles are ticked.
        QCOMPARE(texts(w.lstUsers), (QStringList{"ana", "nobody"}));
        QCOMPARE(texts(w.lstUsers, 1), (QStringList{"Ana Pop", " "}));
        QCOMPARE(w.lstUsers->currentItem()->text(0), QStringLiteral("ana"));
        QCOMPARE(ticked(w.lstRoles), QStringList{"Readers"});
        QCOMPARE(texts(w.lstConfigRoles), (QStringList{"Readers", "Writers"}));

        // Choosing another user shows that user's roles; ticks are written only by the save button.
        w.lstUsers->setCurrentItem(w.lstUsers->topLevelItem(1));
        QCOMPARE(ticked(w.lstRoles), QStringList{});
        QTreeWidgetItem *writers = byText(w.lstRoles, "Writers");
        writers->setCheckState(0, Qt::Checked);
        QCOMPARE(w.lstRoles->currentItem(), writers); // ticking also selects
        // Leaving the user and coming back reloads its ticks from the database, so an unsaved tick
        // is lost.
        w.lstUsers->setCurrentItem(w.lstUsers->topLevelItem(0));
        w.lstUsers->setCurrentItem(w.lstUsers->topLevelItem(1));
        QCOMPARE(ticked(w.lstRoles), QStringList{}); // the tick was dropped
        byText(w.lstRoles, "Writers")->setCheckState(0, Qt::Checked);
        byText(w.lstRoles, "Readers")->setCheckState(0, Qt::Checked);
        // The save button writes the ticks for the current user only: nameless now holds two roles
        // and ana still holds her one.
        w.cmdSaveUsrRole->click();
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdUserApp = %1").arg(nameless)), 2);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdUserApp = %1").arg(ana)), 1);

        // Another application: its users, no stale ticks.
        w.cmbCliApp->setCurrentIndex(1);
        QCOMPARE(w.lblAppID->text(), QString::number(b));
        // Bob's last name is NULL, which gives "Bob " with the trailing space.
        QCOMPARE(texts(w.lstUsers, 1), QStringList{"Bob "});
        QCOMPARE(ticked(w.lstRoles), QStringList{});

        // New application: cancelled, then a name; a taken name shows the application that has it.
        p.inputs.enqueue(QString());
        w.cmdAddApp->click();
        QCOMPARE(p.last().kind, QStringLiteral("input"));
        QCOMPARE(p.last().text, QStringLiteral("Enter application name :"));
        QCOMPARE(p.last().title, QStringLiteral("ZAT"));
        QCOMPARE(w.cmbCliApp->count(), 2);
        // The name carries quotes and a percent sign. After the add, the new application is
        // selected, its id is shown in the label, and its user list is empty.
        p.inputs.enqueue(QStringLiteral("Gamma 'g' 100%"));
        w.cmdAddApp->click();
        QCOMPARE(w.cmbCliApp->count(), 3);
        QCOMPARE(w.cmbCliApp->currentText(), QStringLiteral("Gamma 'g' 100%"));
        const int gamma = w.cmbCliApp->currentData(ItemData::TagRole).toInt();
        QCOMPARE(w.lblAppID->text(), QString::number(gamma));
        QCOMPARE(w.lstUsers->topLevelItemCount(), 0);
        // "alpha" matches Alpha case-insensitively, so nothing is added and the existing
        // application is selected instead.
        p.inputs.enqueue(QStringLiteral("alpha"));
        w.cmdAddApp->click();
        QCOMPARE(w.cmbCliApp->count(), 3);
        QCOMPARE(w.cmbCliApp->currentText(), QStringLiteral("Alpha"));

        // Deleting: No keeps it; Yes removes it and chooses the first remaining application.
        w.cmbCliApp->setCurrentIndex(1);
        p.clear();
        p.answers.enqueue(Prompter::Answer::No);
        w.cmdDelApp->click();
        QCOMPARE(p.last().text, QStringLiteral("Are you sure you want to delete client application 'Beta'\r\n and all associated users?"));
        QCOMPARE(p.last().title, QStringLiteral("ZAT"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(w.cmbCliApp->count(), 3);
        // The answers queue is empty now, and the second click deletes Beta, so an empty queue
        // answers Yes. After the deletion the first remaining application, Alpha, is selected.
        w.cmdDelApp->click();
        QCOMPARE(w.cmbCliApp->count(), 2);
        QCOMPARE(w.cmbCliApp->currentIndex(), 0);
        QCOMPARE(w.cmbCliApp->currentText(), QStringLiteral("Alpha"));
        QCOMPARE(w.lblAppID->text(), QString::number(a));
        QCOMPARE(texts(w.lstUsers), (QStringList{"ana", "nobody"}));
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdApp = %1").arg(b)), 0);

        // Deleting the last one empties the combo, the label and the users.
        w.cmdDelApp->click();
        w.cmdDelApp->click();
        QCOMPARE(w.cmbCliApp->count(), 0);
        QCOMPARE(w.cmbCliApp->currentIndex(), -1);
        QCOMPARE(w.cmbCliApp->currentText(), QString());
        QCOMPARE(w.lblAppID->text(), QString());
        QCOMPARE(w.lstUsers->topLevelItemCount(), 0);
        QCOMPARE(ticked(w.lstRoles), QStringList{});
        // Every user's role rows were removed together with their applications, so the assignment
        // table is empty.
        QCOMPARE(count(db, "Select Count(*) From ZAT_UserApp_Role"), 0);
        // No prompt during the whole sequence contained the text "Number :".
        QVERIFY(p.messages().filter("Number :").isEmpty());
    }

    // Adds, edits and deletes users of the selected application through frmUserConfig dialogs
    // opened from frmDrepturi. The session's own application is also present, so "App" is selected
    // by name.
    void rightsUserDialogs()
    {
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        QSqlDatabase db = s.Connection();
        const int app = s.AddApplication("App");
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText("App"));
        QCOMPARE(w.lstUsers->topLevelItemCount(), 0);

        // New user through the dialog.
        bool done = false;
        // The callback runs while the dialog opened by the next click is on screen; it fills the
        // fields and presses Save, and the window then stores the user.
        whenModal<frmUserConfig>(&done, [](frmUserConfig *d) {
            QCOMPARE(d->txtUser->text(), QString());
            fillUser(d, "Ion", "Ionescu", "ion", "Vemo x", "Vemo x", 41);
            d->cmdSave->click();
        });
        w.cmdAddUser->click();
        QTRY_VERIFY(done);
        QCOMPARE(texts(w.lstUsers), QStringList{"ion"});
        QCOMPARE(texts(w.lstUsers, 1), QStringList{"Ion Ionescu"});
        QCOMPARE(w.lstUsers->currentItem()->text(0), QStringLiteral("ion"));
        // The list item's tag holds the IdUserApp, which is used to read back the stored row.
        const int id = ItemData::tag(w.lstUsers->currentItem()).toInt();
        QSqlQuery q = s.GetUserRow(id);
        QVERIFY(q.next());
        QCOMPARE(Sql::integer(q, "IdUser"), 41);
        // The stored password reads back through TypedPassword as what was typed, and the row
        // belongs to the selected application.
        QCOMPARE(TypedPassword(Sql::text(q, "Password")), QStringLiteral("Vemo x"));
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select IdApp From ZAT_UserApp Where IdUserApp = %1").arg(id)).toInt(), app);

        // A cancelled new user stores nothing.
        done = false;
        // Cancel leaves the list and the table unchanged even though every field was filled.
        whenModal<frmUserConfig>(&done, [](frmUserConfig *d) {
            fillUser(d, "X", "Y", "xy", "", "", 0);
            d->cmdCancel->click();
        });
        w.cmdAddUser->click();
        QTRY_VERIFY(done);
        QCOMPARE(w.lstUsers->topLevelItemCount(), 1);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdApp = %1").arg(app)), 1);

        // Editing by double-click shows the unscrambled password in both boxes.
        done = false;
        whenModal<frmUserConfig>(&done, [](frmUserConfig *d) {
            QCOMPARE(d->txtPass->text(), QStringLiteral("Vemo x"));
            QCOMPARE(d->txtPass1->text(), QStringLiteral("Vemo x"));
            QCOMPARE(d->txtFName->text(), QStringLiteral("Ion"));
            d->txtLName->setText("Popa");
            d->cmdSave->click();
        });
        // The signal is emitted directly, so no mouse position is involved; the window opens the
        // current user in the edit dialog.
        emit w.lstUsers->itemDoubleClicked(w.lstUsers->currentItem(), 0);
        QTRY_VERIFY(done);
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select UserLName From ZAT_UserApp Where IdUserApp = %1").arg(id)).toString(),
                 QStringLiteral("Popa"));
        // Only the last name was changed; saving the password shown in the boxes keeps it reading
        // as before.
        QCOMPARE(TypedPassword(Sql::scalar(db, QStringLiteral("Select Password From ZAT_UserApp Where IdUserApp = %1").arg(id)).toString()),
                 QStringLiteral("Vemo x"));

        // A second user with the same name is refused by the dialog itself, which stays open with
        // what was typed; no row appears.
        done = false;
        bool stayed = false;
        // stayed is computed inside the callback, after Save and before Cancel, because the dialog
        // closes once Cancel is pressed.
        whenModal<frmUserConfig>(&done, [&](frmUserConfig *d) {
            fillUser(d, "", "", "ION", "", "", 0);
            d->cmdSave->click();
            stayed = d->isVisible() && d->txtUser->text() == QStringLiteral("ION");
            d->cmdCancel->click();
        });
        p.clear();
        w.cmdAddUser->click();
        QTRY_VERIFY(done);
        QVERIFY(stayed);
        QCOMPARE(w.lstUsers->topLevelItemCount(), 1);
        // The dialog reports the clash using the name as typed ('ION'), not the stored 'ion'.
        QCOMPARE(p.messages(), QStringList{"The client application already has a user named 'ION'."});
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);

        // Deleting a user.
        p.clear();
        // The first question is answered No and the user stays. The second click finds an empty
        // queue, which answers Yes, so the user is deleted.
        p.answers.enqueue(Prompter::Answer::No);
        w.cmdDelUser->click();
        QCOMPARE(p.last().text, QStringLiteral("Are you sure you want to delete user 'ion'?"));
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        // Deleting a user asks with the Question icon, while deleting applications and roles uses
        // Exclamation.
        QCOMPARE(p.last().icon, Prompter::Icon::Question);
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(w.lstUsers->topLevelItemCount(), 1);
        w.cmdDelUser->click();
        QCOMPARE(w.lstUsers->topLevelItemCount(), 0);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdUserApp = %1").arg(id)), 0);
    }

    void rightsRoles_data() { TestDb::addBackends(); }
    // Covers the roles tab: the first role is selected in both role lists on opening, lstReports
    // shows the grants of the role selected on the roles tab, and roles can be added and deleted.
    void rightsRoles()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int a = s.AddRole("A");
        const int b = s.AddRole("B");
        const int r1 = addReport(db, "First", 1);
        addReport(db, "Second", 1);
        QVERIFY(s.SaveRoleReports(a, {r1}));
        const int user = addUser(db, 1, "u", "U", "V");
        QVERIFY(s.SaveUserRoles(user, {a, b}));

        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        QCOMPARE(w.lstConfigRoles->currentItem()->text(0), QStringLiteral("A"));
        QCOMPARE(w.lstRoles->currentItem()->text(0), QStringLiteral("A"));
        QCOMPARE(texts(w.lstReports), QStringList{"First"});
        // B has no grants, so choosing it empties the report list.
        w.lstConfigRoles->setCurrentItem(byText(w.lstConfigRoles, "B"));
        QCOMPARE(texts(w.lstReports), QStringList{});

        // New role: added to both lists, selected, no reports yet.
        p.inputs.enqueue(QStringLiteral("Čitatelji"));
        w.cmdAddRole->click();
        QCOMPARE(p.last().text, QStringLiteral("Enter role name :"));
        QCOMPARE(p.last().title, QStringLiteral("ZAT"));
        QCOMPARE(w.lstConfigRoles->currentItem()->text(0), QStringLiteral("Čitatelji"));
        QCOMPARE(w.lstRoles->currentItem()->text(0), QStringLiteral("Čitatelji"));
        QCOMPARE(w.lstRoles->topLevelItemCount(), 3);
        QCOMPARE(w.lstReports->topLevelItemCount(), 0);
        // "a" matches A case-insensitively, so no role is added and A is selected again with its
        // report.
        p.inputs.enqueue(QStringLiteral("a"));
        w.cmdAddRole->click();
        QCOMPARE(w.lstConfigRoles->topLevelItemCount(), 3);
        QCOMPARE(w.lstConfigRoles->currentItem()->text(0), QStringLiteral("A"));
        QCOMPARE(texts(w.lstReports), QStringList{"First"});

        // Deleting a role selected on the roles tab while another is selected on the rights tab.
        w.lstRoles->setCurrentItem(byText(w.lstRoles, "B"));
        p.clear();
        w.cmdDeleteRole->click();
        QCOMPARE(p.last().text, QStringLiteral("Are you sure you want to delete role 'A'?"));
        QCOMPARE(p.last().title, QStringLiteral("ZAT"));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(texts(w.lstRoles), (QStringList{"B", "Čitatelji"}));
        QCOMPARE(texts(w.lstConfigRoles), (QStringList{"B", "Čitatelji"}));
        QCOMPARE(w.lstConfigRoles->currentItem()->text(0), QStringLiteral("B"));
        QCOMPARE(w.lstReports->topLevelItemCount(), 0);
        QCOMPARE(grantsOf(db, a), QList<int>{});
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp_Role Where IdRole = %1").arg(a)), 0);
        // Two more deletions, each answered Yes by the empty queue, remove B and then Čitatelji.
        w.cmdDeleteRole->click();
        w.cmdDeleteRole->click();
        QCOMPARE(w.lstRoles->topLevelItemCount(), 0);
        QVERIFY(!w.lstConfigRoles->currentItem());
        w.cmdDeleteRole->click(); // nothing selected: nothing asked
        // Three questions were asked since the clear; the click with nothing selected asked none.
        QCOMPARE(p.calls.size(), 3);

        // Header clicks sort and flip the direction.
        w.lstUsers->clear();
        for (const char *name : {"b", "c", "a"})
            new QTreeWidgetItem(w.lstUsers, QStringList{name, ""});
        emit w.lstUsers->header()->sectionClicked(0);
        QCOMPARE(texts(w.lstUsers), (QStringList{"a", "b", "c"}));
        emit w.lstUsers->header()->sectionClicked(0);
        QCOMPARE(texts(w.lstUsers), (QStringList{"c", "b", "a"}));
    }

    // Checks that both the add-report button and a double-click on a role open frmReports for role
    // grants (ViewFor 0), and that the menu entry ShowUserRights opens frmDrepturi modally.
    void rightsOpensReportGrants()
    {
        RepositorySession &s = TestDb::freshAppSession("sqlite");
        QSqlDatabase db = s.Connection();
        const int role = s.AddRole("Role");
        const int r1 = addReport(db, "One", 1);
        const int r2 = addReport(db, "Two", 1);
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        bool done = false;
        whenModal<frmReports>(&done, [](frmReports *r) {
            QCOMPARE(r->ViewFor, 0);
            // Double-clicking a report flips its tick; Save then stores Two as the role's only
            // grant and the window lists it.
            emit r->twRep->itemDoubleClicked(byText(r->twRep, "Two"), 0);
            r->cmdSave->click();
        });
        w.cmdAddReport->click();
        QTRY_VERIFY(done);
        QCOMPARE(grantsOf(db, role), QList<int>{r2});
        QCOMPARE(texts(w.lstReports), QStringList{"Two"});
        // Focus returns to the button that opened the grants window.
        QCOMPARE(w.focusWidget(), w.cmdAddReport);

        done = false;
        whenModal<frmReports>(&done, [](frmReports *r) {
            QCOMPARE(frmReports::tickState(byText(r->twRep, "Two")), int(frmReports::Ticked));
            // Select All followed by Close stores nothing, so the grants are still just Two.
            r->cmdSelectAll->click();
            r->cmdClose->click();
        });
        emit w.lstConfigRoles->itemDoubleClicked(w.lstConfigRoles->currentItem(), 0);
        QTRY_VERIFY(done);
        QCOMPARE(grantsOf(db, role), QList<int>{r2});
        Q_UNUSED(r1);

        // The menu entry opens the window loaded, modally.
        done = false;
        whenModal<frmDrepturi>(&done, [](frmDrepturi *d) {
            QCOMPARE(texts(d->lstConfigRoles), QStringList{"Role"});
            d->cmdClose->click();
        });
        ShowUserRights(nullptr);
        QTRY_VERIFY(done);
    }

    // ---- frmReports

    void holderText_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nobody") << QString() << QString() << "Sales";
        QTest::newRow("both") << "Ana" << "Pop" << "Sales  [AnaPop]";
        QTest::newRow("first only") << "Ana" << QString() << "Sales  [Ana";
        QTest::newRow("last only") << QString() << "Pop" << "SalesPop]";
    }
    // HolderText is static, so the label format is checked without a database or window; the
    // expected strings are compared character for character.
    void holderText()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        QCOMPARE(frmReports::HolderText("Sales", first, last), expected);
    }

    void grantsView_data() { TestDb::addBackends(); }
    // Checks how frmReports builds its tree for role grants. Keys are "c" plus IdCateg for
    // categories and "r" plus IdReport for reports. Category 2 (the recycle bin) never appears,
    // nor do its contents or reports marked deleted.
    void grantsView()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int sub = addCategory(db, "Finance", 1);
        const int inBin = addCategory(db, "Old stuff", 2);
        const int a = addReport(db, "Top", 1);
        const int b = addReport(db, "Budget", sub);
        addReport(db, "Lost", inBin);
        addReport(db, "Binned", 2, 0, 1);
        const int role = s.AddRole("R");
        ScriptedPrompter p;

        // A role with no grants: everything unticked; the recycle bin and what is in it never appear.
        {
            frmReports w;
            QCOMPARE(w.windowTitle(), QStringLiteral("  Reports"));
            w.BuildTree(role);
            QVERIFY(!ItemData::findByKey(w.twRep, "c2"));
            QVERIFY(!byText(w.twRep, "Old stuff"));
            QVERIFY(!byText(w.twRep, "Lost"));
            QVERIFY(!byText(w.twRep, "Binned"));
            // The root category c1 is the current item after BuildTree.
            QCOMPARE(ItemData::key(w.twRep->currentItem()), QStringLiteral("c1"));
            QTreeWidgetItem *budget = byText(w.twRep, "Budget");
            QCOMPARE(ItemData::key(budget->parent()), QStringLiteral("c%1").arg(sub));
            QCOMPARE(frmReports::tickState(budget), int(frmReports::Unticked));
            QCOMPARE(frmReports::tickState(byText(w.twRep, "Top")), int(frmReports::Unticked));
            // Categories carry NoTick; double-clicking one changes nothing, while double-clicking
            // a report flips Unticked and Ticked.
            QCOMPARE(frmReports::tickState(budget->parent()), int(frmReports::NoTick));
            emit w.twRep->itemDoubleClicked(budget->parent(), 0); // a category has no tick
            emit w.twRep->itemDoubleClicked(budget, 0);
            QCOMPARE(frmReports::tickState(budget), int(frmReports::Ticked));
            emit w.twRep->itemDoubleClicked(budget, 0);
            QCOMPARE(frmReports::tickState(budget), int(frmReports::Unticked));
            w.cmdSelectAll->click();
            // TickedReports walks the tree: in c1 the Finance sub-category comes before the report
            // Top, so b is returned before a.
            QCOMPARE(w.TickedReports(), (QList<int>{b, a})); // tree order: the sub-category comes first
            w.cmdClose->click();
            QVERIFY(w.Cancel);
            QCOMPARE(grantsOf(db, role), QList<int>{}); // Close stores nothing
        }
        {
            frmReports w;
            w.BuildTree(role);
            w.cmdSelectAll->click();
            w.cmdSave->click();
            QVERIFY(!w.Cancel);
            // Save stores the ticks; grantsOf returns them in id order, a before b.
            QCOMPARE(grantsOf(db, role), (QList<int>{a, b}));
        }
        {
            frmReports w;
            w.BuildTree(role);
            // A new window loads the stored grants ticked.
            QCOMPARE(w.TickedReports(), (QList<int>{b, a}));
            w.cmdDeselectAll->click();
            QCOMPARE(w.TickedReports(), QList<int>{});
            w.cmdSave->click();
            QCOMPARE(grantsOf(db, role), QList<int>{});
        }
        {
            // The role went away meanwhile: the library refuses and the window stays open.
            frmReports w;
            // The role is deleted after the tree is built. Saving is then refused: Cancel stays
            // true, the window stays visible, and no message is shown.
            w.BuildTree(role);
            QVERIFY(s.DeleteRole(role));
            w.show();
            w.cmdSave->click();
            QVERIFY(w.Cancel);
            QVERIFY(w.isVisible());
        }
        QVERIFY(p.messages().isEmpty());
    }

    void workingFiles_data() { TestDb::addBackends(); }
    // Checks frmReports in check-out mode (ViewFor 1), where ticks mean reports the current user
    // holds. Reports held by other users are labelled with the holder's names and cannot be
    // changed.
    void workingFiles()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int me = s.CurrentUserId();
        const int firstOnly = addUser(db, 1, "f", "Ana", QVariant());
        const int lastOnly = addUser(db, 1, "l", QVariant(), "Pop");
        const int mine = addReport(db, "Mine", 1, me);
        const int free = addReport(db, "Free", 1);
        const int heldF = addReport(db, "HeldF", 1, firstOnly);
        const int heldL = addReport(db, "HeldL", 1, lastOnly);
        // Gives the current user names, so that its own held report gets a label from HolderText
        // as well.
        Sql::exec(db, QStringLiteral("Update ZAT_UserApp Set UserFName = 'Me', UserLName = 'Myself' Where IdUserApp = %1").arg(me));
        ScriptedPrompter p;

        frmReports w;
        w.ViewFor = 1;
        w.BuildTree(0);
        QTreeWidgetItem *itemMine = ItemData::findByKey(w.twRep, QStringLiteral("r%1").arg(mine));
        QTreeWidgetItem *itemFree = ItemData::findByKey(w.twRep, QStringLiteral("r%1").arg(free));
        QTreeWidgetItem *itemF = ItemData::findByKey(w.twRep, QStringLiteral("r%1").arg(heldF));
        QTreeWidgetItem *itemL = ItemData::findByKey(w.twRep, QStringLiteral("r%1").arg(heldL));
        // Labels follow HolderText: the holder's first and last name after the report name, shaped
        // the same way as in the holderText rows.
        QCOMPARE(itemMine->text(0), QStringLiteral("Mine  [MeMyself]"));
        QCOMPARE(itemFree->text(0), QStringLiteral("Free"));
        QCOMPARE(itemF->text(0), QStringLiteral("HeldF  [Ana"));
        QCOMPARE(itemL->text(0), QStringLiteral("HeldLPop]"));
        QCOMPARE(frmReports::tickState(itemMine), int(frmReports::Ticked));
        QCOMPARE(frmReports::tickState(itemFree), int(frmReports::Unticked));
        QCOMPARE(frmReports::tickState(itemF), int(frmReports::HeldByOther));
        QCOMPARE(frmReports::tickState(itemL), int(frmReports::HeldByOther));

        // Held by another user: untouched by every way of ticking, never sent.
        emit w.twRep->itemDoubleClicked(itemF, 0);
        QCOMPARE(frmReports::tickState(itemF), int(frmReports::HeldByOther));
        w.cmdDeselectAll->click();
        QCOMPARE(frmReports::tickState(itemL), int(frmReports::HeldByOther));
        QCOMPARE(frmReports::tickState(itemMine), int(frmReports::Unticked));
        w.cmdSelectAll->click();
        QCOMPARE(frmReports::tickState(itemF), int(frmReports::HeldByOther));
        // Select All ticks only mine and free. The double-click then unticks mine, so the save
        // releases mine and checks out free.
        QCOMPARE(w.TickedReports(), (QList<int>{mine, free}));
        emit w.twRep->itemDoubleClicked(itemMine, 0);
        w.cmdSave->click();
        QVERIFY(!w.Cancel);
        QCOMPARE(holderOf(db, mine), 0);
        QCOMPARE(holderOf(db, free), me);
        QCOMPARE(holderOf(db, heldF), firstOnly);
        QCOMPARE(holderOf(db, heldL), lastOnly);

        // The entry point for the main window: Close reports nothing saved and changes nothing.
        bool done = false;
        // ShowWorkingFiles opens the window modally and returns whether it was saved: Close
        // returns false and leaves free checked out.
        whenModal<frmReports>(&done, [](frmReports *r) {
            QCOMPARE(r->ViewFor, 1);
            r->cmdDeselectAll->click();
            r->cmdClose->click();
        });
        QVERIFY(!ShowWorkingFiles(nullptr));
        QTRY_VERIFY(done);
        QCOMPARE(holderOf(db, free), me);

        done = false;
        whenModal<frmReports>(&done, [](frmReports *r) {
            r->cmdDeselectAll->click();
            r->cmdSave->click();
        });
        // Save returns true; Deselect All released free, while heldF, held by another user, is
        // untouched.
        QVERIFY(ShowWorkingFiles(nullptr));
        QTRY_VERIFY(done);
        QCOMPARE(holderOf(db, free), 0);
        QCOMPARE(holderOf(db, heldF), firstOnly);
        QVERIFY(p.messages().isEmpty());

        // A report another console takes while the window is open is named, not skipped unsaid.
        frmReports again;
        again.ViewFor = 1;
        again.BuildTree(0);
        emit again.twRep->itemDoubleClicked(ItemData::findByKey(again.twRep, QStringLiteral("r%1").arg(free)), 0);
        // Another user takes free between the tick and the save. The save leaves that holder in
        // place and reports the report together with the holder's user name and last name.
        Sql::exec(db, QStringLiteral("Update ZAT_Report Set IdUserAppCheckOut = %1 Where IdReport = %2").arg(lastOnly).arg(free));
        again.cmdSave->click();
        QCOMPARE(p.messages(), QStringList{"These reports were not checked out:\r'Free' is checked out by l (Pop)."});
        QCOMPARE(holderOf(db, free), lastOnly);
    }

    // ---- what an administrator does with the windows, on both back-ends

    void userDialogKeepsWhatWasTyped_data() { TestDb::addBackends(); }
    // Covers the add and edit dialogs as the administrator uses them with real mouse clicks: a
    // refused save keeps the dialog open with what was typed, and only a valid save closes it.
    void userDialogKeepsWhatWasTyped()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int app = s.AddApplication("App");
        const int ion = s.SaveUser(0, 1, "ion", "Ion", "I", "", app);
        s.SaveUser(0, 2, "maria", "Maria", "M", "", app);
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        // The id label is hidden from the administrator, yet other tests read its text to check
        // which application is selected.
        QVERIFY(!w.lblAppID->isVisible()); // an id means nothing to the user
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText("App"));

        bool done = false;
        QStringList seen;
        whenModal<frmUserConfig>(&done, [&](frmUserConfig *d) {
            // An empty user name is refused first; the dialog stays open and the first name typed
            // is still there.
            fillUser(d, "Ana", "Pop", "", "pw", "pw", 7);
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            seen << (d->isVisible() ? "open" : "closed") << d->txtFName->text();
            // " ION " matches "ion" after trimming and ignoring case, so this save is refused as
            // well; "ana" then saves and closes the dialog.
            d->txtUser->setText(" ION ");
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            seen << (d->isVisible() ? "open" : "closed");
            d->txtUser->setText("ana");
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            seen << (d->isVisible() ? "open" : "closed");
        });
        QTest::mouseClick(w.cmdAddUser, Qt::LeftButton);
        QTRY_VERIFY(done);
        QCOMPARE(seen, (QStringList{"open", "Ana", "open", "closed"}));
        QCOMPARE(p.messages(), (QStringList{"The user name cannot be empty.",
                                            "The client application already has a user named 'ION'."}));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(p.last().title, QStringLiteral("Velmora"));
        // The new user is added at the end of the list, not in sorted order.
        QCOMPARE(texts(w.lstUsers), (QStringList{"ion", "maria", "ana"}));
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdApp = %1").arg(app)), 3);

        // Renaming a user onto another's name: refused in the dialog too; keeping one's own name is fine.
        p.clear();
        done = false;
        seen.clear();
        whenModal<frmUserConfig>(&done, [&](frmUserConfig *d) {
            // Renaming ion to "Maria" clashes with maria and is refused. "ION" is ion's own name
            // in another case, so that save closes the dialog and stores the new spelling.
            d->txtUser->setText("Maria");
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            seen << (d->isVisible() ? "open" : "closed");
            d->txtUser->setText("ION");
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            seen << (d->isVisible() ? "open" : "closed");
        });
        QTreeWidgetItem *row = byText(w.lstUsers, "ion");
        // A real double-click at the row's centre, through the press and release sequence of the
        // helper, opens the editor.
        doubleClick(w.lstUsers->viewport(), w.lstUsers->visualItemRect(row).center());
        QTRY_VERIFY(done);
        QCOMPARE(seen, (QStringList{"open", "closed"}));
        QCOMPARE(p.messages(), QStringList{"The client application already has a user named 'Maria'."});
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select %1 From ZAT_UserApp Where IdUserApp = %2").arg(Sql::userColumn()).arg(ion)).toString(),
                 QStringLiteral("ION"));
    }

    void typedPasswordsReadBack_data() { TestDb::addBackends(); }
    // A password inserted directly in the stored form that older data have — ScrambleText applied
    // in place, then each NUL replaced with U+E000 — must show in the dialog as its plain text,
    // and a load followed by a save must leave it unchanged.
    void typedPasswordsReadBack()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int app = s.AddApplication("App");
        // Stored before: the form that reads as "parolaxxxxxxÝ" keeps reading so.
        QString earlier = QStringLiteral("parolaxxxxxxÝ");
        ScrambleText(earlier, UserPasswordKey);
        earlier.replace(QChar(0), QChar(0xE000));
        const int old = Sql::insert(db, "ZAT_UserApp", "IdUserApp",
                                    {{"IdApp", app}, {"IdUser", 0}, {"User", "old"}, {"Password", earlier}});
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText("App"));

        // The new user's password mixes non-ASCII letters, symbols and a tail of UserPasswordKey,
        // and must read back exactly as typed.
        const QString typed = QStringLiteral("parolaxxxxxxă") + QStringLiteral("ŠžœŸ€…") + UserPasswordKey.mid(19);
        bool done = false;
        whenModal<frmUserConfig>(&done, [&](frmUserConfig *d) {
            fillUser(d, "", "", "new", typed, typed, 0);
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        });
        QTest::mouseClick(w.cmdAddUser, Qt::LeftButton);
        QTRY_VERIFY(done);
        // Adding the user showed no prompt.
        QVERIFY(p.calls.isEmpty());
        QStringList shown;
        // Opens new and then old, and each dialog saves right away, so the second assertion checks
        // that this load and save left old's stored text as inserted.
        for (const QString &name : {QStringLiteral("new"), QStringLiteral("old")}) {
            done = false;
            whenModal<frmUserConfig>(&done, [&](frmUserConfig *d) {
                shown << d->txtPass->text();
                QTest::mouseClick(d->cmdSave, Qt::LeftButton); // a load and a save
            });
            QTreeWidgetItem *row = byText(w.lstUsers, name);
            doubleClick(w.lstUsers->viewport(), w.lstUsers->visualItemRect(row).center());
            QTRY_VERIFY(done);
        }
        QCOMPARE(shown, (QStringList{typed, QStringLiteral("parolaxxxxxxÝ")}));
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select Password From ZAT_UserApp Where IdUserApp = %1").arg(old)).toString(), earlier);
    }

    void deletingTheConsolesApplicationWarns_data() { TestDb::addBackends(); }
    // Deleting the console's own client application shows a longer warning naming the logged-in
    // user; answering No keeps that user's row.
    void deletingTheConsolesApplicationWarns()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int me = s.CurrentUserId();
        s.AddApplication("Other");
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        // The console's application is found in the combo by its name from Schema::ConsoleAppName.
        const QString own = QString::fromLatin1(Schema::ConsoleAppName);
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText(own));
        p.answers.enqueue(Prompter::Answer::No);
        QTest::mouseClick(w.cmdDelApp, Qt::LeftButton);
        QCOMPARE(p.last().text,
                 QStringLiteral("'%1' is the console's own client application: deleting it also deletes the administrators' "
                                "users, among them the one you are logged in as ('%2').\r\n"
                                "Are you sure you want to delete client application '%1'\r\n and all associated users?")
                     .arg(own, s.LoginName()));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(p.last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(count(db, QStringLiteral("Select Count(*) From ZAT_UserApp Where IdUserApp = %1").arg(me)), 1);

        // Any other application gets the plain question.
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText("Other"));
        p.answers.enqueue(Prompter::Answer::No);
        QTest::mouseClick(w.cmdDelApp, Qt::LeftButton);
        QCOMPARE(p.last().text, QStringLiteral("Are you sure you want to delete client application 'Other'\r\n and all associated users?"));
    }

    void renamingApplicationsAndRoles_data() { TestDb::addBackends(); }
    // Covers renaming an application and a role: the input box offers the current name, the combo
    // or lists show the new name, and a name that clashes case-insensitively after trimming is
    // refused with a message.
    void renamingApplicationsAndRoles()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int a = s.AddApplication("Alpha");
        s.AddApplication("Beta");
        const int r1 = s.AddRole("Readers");
        s.AddRole("Writers");
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText("Alpha"));
        p.inputs.enqueue("Gamma");
        QTest::mouseClick(w.cmdRenameApp, Qt::LeftButton);
        QCOMPARE(p.last().text, QStringLiteral("Modify application name :"));
        QCOMPARE(p.last().defaultText, QStringLiteral("Alpha"));
        QCOMPARE(w.cmbCliApp->currentText(), QStringLiteral("Gamma"));
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select AppName From ZAT_App Where IdApp = %1").arg(a)).toString(), QStringLiteral("Gamma"));
        // " beta" trims and compares equal to Beta, so it is refused; the message quotes the
        // trimmed name and the combo still shows Gamma.
        p.inputs.enqueue(" beta");
        QTest::mouseClick(w.cmdRenameApp, Qt::LeftButton);
        QCOMPARE(p.last().text, QStringLiteral("Another client application is already named 'beta'."));
        QCOMPARE(p.last().icon, Prompter::Icon::Exclamation);
        QCOMPARE(w.cmbCliApp->currentText(), QStringLiteral("Gamma"));

        w.SSTab1->setCurrentIndex(1);
        QTreeWidgetItem *readers = byText(w.lstConfigRoles, "Readers");
        // A real click selects Readers on the roles tab; renaming then updates both role lists and
        // the stored row.
        QTest::mouseClick(w.lstConfigRoles->viewport(), Qt::LeftButton, {}, w.lstConfigRoles->visualItemRect(readers).center());
        p.inputs.enqueue("Viewers");
        QTest::mouseClick(w.cmdRenameRole, Qt::LeftButton);
        QCOMPARE(texts(w.lstConfigRoles), (QStringList{"Viewers", "Writers"}));
        QCOMPARE(texts(w.lstRoles), (QStringList{"Viewers", "Writers"}));
        QCOMPARE(Sql::scalar(db, QStringLiteral("Select Role From ZAT_Role Where IdRole = %1").arg(r1)).toString(), QStringLiteral("Viewers"));
        p.inputs.enqueue("WRITERS");
        QTest::mouseClick(w.cmdRenameRole, Qt::LeftButton);
        QCOMPARE(p.last().text, QStringLiteral("Another role is already named 'WRITERS'."));
        QCOMPARE(texts(w.lstConfigRoles), (QStringList{"Viewers", "Writers"}));
    }

    void sortingByHeaderClicks_data() { TestDb::addBackends(); }
    // Header clicks with the mouse sort the user list: clicking the same column reverses the
    // order, and a different column starts ascending.
    void sortingByHeaderClicks()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int app = s.AddApplication("App");
        addUser(db, app, "b", "Zed", "");
        addUser(db, app, "c", "Abe", "");
        addUser(db, app, "a", "Max", "");
        frmDrepturi w;
        w.show();
        w.cmbCliApp->setCurrentIndex(w.cmbCliApp->findText("App"));
        QHeaderView *h = w.lstUsers->header();
        // Clicks the middle of a header section, with x from the section's viewport position plus
        // half its width.
        auto clickHeader = [h](int col) {
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2));
        };
        clickHeader(0);
        QCOMPARE(texts(w.lstUsers), (QStringList{"a", "b", "c"}));
        clickHeader(0);
        QCOMPARE(texts(w.lstUsers), (QStringList{"c", "b", "a"}));
        // Column 1 holds full names Zed, Abe and Max for b, c and a, so ascending gives c, a, b
        // and descending b, a, c.
        clickHeader(1); // a new column starts ascending
        QCOMPARE(texts(w.lstUsers), (QStringList{"c", "a", "b"}));
        clickHeader(1);
        QCOMPARE(texts(w.lstUsers), (QStringList{"b", "a", "c"}));
        clickHeader(0);
        QCOMPARE(texts(w.lstUsers), (QStringList{"a", "b", "c"}));
    }

    void reportTicksAnswerClickAndSpace_data() { TestDb::addBackends(); }
    // Checks how ticks respond in the grants window opened from the roles tab for the only role,
    // Auditors. A click on the tick flips it, a click on the name does not, Space flips the
    // current item, and a double-click on the name flips it once.
    void reportTicksAnswerClickAndSpace()
    {
        QFETCH(QString, backend);
        RepositorySession &s = TestDb::freshAppSession(backend);
        QSqlDatabase db = s.Connection();
        const int role = s.AddRole("Auditors");
        const int one = addReport(db, "One", 1);
        const int two = addReport(db, "Two", 1);
        addReport(db, "Three", 1);
        ScriptedPrompter p;
        frmDrepturi w;
        w.show();
        w.SSTab1->setCurrentIndex(1);
        bool done = false;
        QString label;
        QList<int> ticks;
        whenModal<frmReports>(&done, [&](frmReports *r) {
            // The label is read only if visible, so a hidden label gives an empty string and fails
            // the comparison.
            label = r->lblRole->isVisible() ? r->lblRole->text() : QString();
            QTreeWidgetItem *itemOne = byText(r->twRep, "One");
            const QRect rect = r->twRep->visualItemRect(itemOne);
            QTest::mouseClick(r->twRep->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 8, rect.center().y())); // the tick
            QTest::mouseClick(r->twRep->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 60, rect.center().y())); // the name
            QTreeWidgetItem *itemTwo = byText(r->twRep, "Two");
            r->twRep->setCurrentItem(itemTwo);
            // Three presses flip Two three times, Unticked to Ticked to Unticked to Ticked, so Two
            // ends granted.
            QTest::keyClick(r->twRep, Qt::Key_Space);
            QTest::keyClick(r->twRep, Qt::Key_Space);
            QTest::keyClick(r->twRep, Qt::Key_Space);
            // A double-click on the name flips it once, as it always did; a click on the tick flips it back.
            QTreeWidgetItem *itemThree = byText(r->twRep, "Three");
            const QRect three = r->twRep->visualItemRect(itemThree);
            doubleClick(r->twRep->viewport(), QPoint(three.left() + 60, three.center().y()));
            ticks << frmReports::tickState(itemThree);
            // Three was ticked by the double-click, as the recorded state shows; this click on its
            // tick unticks it, so only One and Two are granted.
            QTest::mouseClick(r->twRep->viewport(), Qt::LeftButton, {}, QPoint(three.left() + 8, three.center().y()));
            QTest::mouseClick(r->cmdSave, Qt::LeftButton);
        });
        QTest::mouseClick(w.cmdAddReport, Qt::LeftButton);
        QTRY_VERIFY(done);
        QCOMPARE(label, QStringLiteral("Reports of the role 'Auditors'"));
        QCOMPARE(ticks, QList<int>{frmReports::Ticked});
        QCOMPARE(grantsOf(db, role), (QList<int>{one, two}));
    }
};

// QTEST_MAIN makes the application object and runs every slot. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSecurity)
#include "test_security.moc"
