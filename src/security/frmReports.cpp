/*
 * Shows a modal tree of categories with their reports, each report carrying a tick image. It
 * serves two uses chosen by ViewFor: with 1 it shows check-outs, where a tick means the current
 * user holds the report and a grey bar means another user holds it; otherwise it shows which
 * reports are granted to the role m_idItem. LoadMe builds the tree, LoadCateg first and then one
 * of the report loaders, and runs the dialog. Ticks change by click, Space, double-click or the
 * select buttons. Save sends the ticked ids to CheckOutReports or SaveRoleReports, and Cancel
 * stays true unless Save succeeds.
 */
#include "frmReports.h"
#include "shell/Controls.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/ItemData.h"
#include "shell/Prompter.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// The three tick images: an empty box, a ticked box, and a greyed box with a bar for a report
// that another user holds.
QIcon stateIcon(int state)
{
    // Each icon is painted once, on first use, and cached in this static array; state must be one
    // of the three painted states, since it indexes the array directly.
    static QIcon icons[3];
    if (icons[state].isNull()) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(state == frmReports::HeldByOther ? QColor(200, 200, 200) : QColor(Qt::white));
        // The half-pixel offsets put the 1-pixel pen on whole pixels, so the box edges stay sharp.
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        if (state == frmReports::Ticked) {
            p.setPen(QPen(QColor(0, 110, 0), 2));
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
        } else if (state == frmReports::HeldByOther) {
            p.setPen(QPen(QColor(150, 0, 0), 2));
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
        }
        p.end();
        icons[state] = QIcon(pm);
    }
    return icons[state];
}

// Report items carry keys "r<id>" and category items "c<id>", so the first letter tells them
// apart.
bool isReport(const QTreeWidgetItem *item) { return ItemData::key(item).startsWith(QLatin1Char('r')); }

} // namespace

frmReports::frmReports(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReports"));
    setWindowTitle(QStringLiteral("  Reports"));
    twRep = new QTreeWidget(this);
    twRep->setObjectName(QStringLiteral("twRep"));
    twRep->setHeaderHidden(true);
    twRep->setColumnCount(1);
    // Mouse presses reach the viewport and keys reach the tree itself, so the filter is installed
    // on both.
    twRep->viewport()->installEventFilter(this);
    twRep->installEventFilter(this);
    lblRole = new QLabel(this);
    lblRole->setObjectName(QStringLiteral("lblRole"));
    lblRole->hide();
    cmdSelectAll = NamedButton(this, "cmdSelectAll", QStringLiteral("&Select All"), false);
    cmdDeselectAll = NamedButton(this, "cmdDeselectAll", QStringLiteral("&Deselect All"), false);
    cmdSave = NamedButton(this, "cmdSave", QStringLiteral("&Save"), false);
    cmdClose = NamedButton(this, "cmdClose", QStringLiteral("&Close"), false);
    auto *strip = new QHBoxLayout;
    strip->addWidget(cmdSelectAll);
    strip->addWidget(cmdDeselectAll);
    strip->addStretch();
    strip->addWidget(cmdSave);
    strip->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRole);
    layout->addWidget(twRep);
    layout->addLayout(strip);
    resize(420, 520);

    connect(twRep, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { twRep_DblClick(item); });
    connect(twRep, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // Reports never get a folder icon, and category 1 keeps the home icon that LoadCateg gave
        // it.
        if (!isReport(item) && ItemData::key(item) != QLatin1String("c1"))
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(twRep, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!isReport(item) && ItemData::key(item) != QLatin1String("c1"))
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });
    connect(cmdSelectAll, &QPushButton::clicked, this, &frmReports::cmdSelectAll_Click);
    connect(cmdDeselectAll, &QPushButton::clicked, this, &frmReports::cmdDeselectAll_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmReports::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmReports::cmdClose_Click);
}

int frmReports::tickState(const QTreeWidgetItem *item)
{
    // Categories always answer NoTick, so tickAll and TickedReports pass over them.
    return isReport(item) ? item->data(0, StateRole).toInt() : NoTick;
}

void frmReports::setTickState(QTreeWidgetItem *item, int state)
{
    item->setData(0, StateRole, state);
    item->setIcon(0, stateIcon(state));
}

QString frmReports::HolderText(const QString &name, const QString &firstName, const QString &lastName)
{
    // The layout other tools of the repository show and users know: "  [" before a first name,
    // "]" after a last name, the two names joined without a blank.
    QString text = name;
    // isNull, not isEmpty, decides: an empty first name still adds "  [". With "Sales", "First"
    // and "Last" the text is "Sales  [FirstLast]".
    if (!firstName.isNull())
        text += QStringLiteral("  [") + firstName;
    if (!lastName.isNull())
        text += lastName + QLatin1Char(']');
    return text;
}

void frmReports::LoadMe(int IdItem)
{
    RunCommand(QStringLiteral("LoadMe()"), [&] {
        BuildTree(IdItem);
    });
    exec();
}

void frmReports::BuildTree(int IdItem)
{
    BusyCursor busy;
    m_idItem = IdItem;
    // Cancel starts true, so closing without a successful Save reports a cancel.
    Cancel = true;
    lblRole->setText(QStringLiteral("Reports of the role '%1'").arg(RoleName));
    lblRole->setVisible(ViewFor == 0 && !RoleName.isEmpty());
    // Categories must be loaded first, because both report loaders find each report's parent among
    // the items already in the tree.
    RunCommand(QStringLiteral("frmMain.LoadCateg()"), [this] { LoadCateg(); });
    if (ViewFor == 1)
        RunCommand(QStringLiteral("frmMain.LoadReportsCheckOut()"), [this] { LoadReportsCheckOut(); });
    else
        RunCommand(QStringLiteral("frmMain.LoadReports()"), [this] { LoadReports(); });
}

void frmReports::LoadCateg()
{
    twRep->clear();
    const CategoryRows rows = App::session().GetSubCategoryRows(-1);
    QHash<int, QTreeWidgetItem *> byId;
    byId.reserve(rows.size());
    for (const CategoryRow &r : rows) {
        // A row whose parent has not been added yet, or whose IdParent is 0 or less, becomes a
        // top-level item, so the rows must list parents before children.
        QTreeWidgetItem *parent = r.IdParent > 0 ? byId.value(r.IdParent) : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(twRep);
        item->setText(0, r.Name.isNull() ? QStringLiteral("Unknown") : r.Name);
        ItemData::setKey(item, QStringLiteral("c") + QString::number(r.IdCateg));
        ItemData::setTag(item, r.IdCateg);
        item->setIcon(0, style()->standardIcon(r.IdCateg == 1 ? QStyle::SP_DirHomeIcon : QStyle::SP_DirOpenIcon));
        byId.insert(r.IdCateg, item);
    }
    for (QTreeWidgetItem *item : std::as_const(byId))
        item->setExpanded(true);
    if (QTreeWidgetItem *root = byId.value(1)) {
        twRep->setCurrentItem(root);
        twRep->scrollToItem(root);
    }
    // Deleting the item also deletes everything under it, so nothing in category 2 can be ticked;
    // if there is no category 2, the delete does nothing.
    delete byId.value(2); // the recycle bin, with everything under it
}

void frmReports::LoadReports()
{
    RepositorySession &session = App::session();
    QHash<int, QTreeWidgetItem *> categories;
    for (QTreeWidgetItemIterator it(twRep); *it; ++it)
        categories.insert(ItemData::idOfKey(ItemData::key(*it)), *it);
    QHash<int, QTreeWidgetItem *> reports;
    const ReportRows rows = session.GetReportRows(-1, 0);
    for (const ReportRow &r : rows) {
        QTreeWidgetItem *parent = categories.value(r.IdCateg);
        if (!parent)
            continue;
        auto *item = new QTreeWidgetItem(parent);
        item->setText(0, r.Name);
        ItemData::setKey(item, QStringLiteral("r") + QString::number(r.IdReport));
        ItemData::setTag(item, r.IdReport);
        setTickState(item, Unticked);
        reports.insert(r.IdReport, item);
    }
    // With no role id, every report stays unticked; otherwise the rows returned for m_idItem are
    // ticked.
    if (m_idItem <= 0)
        return;
    for (const ReportRow &r : session.GetReportRows(-1, m_idItem))
        if (QTreeWidgetItem *item = reports.value(r.IdReport))
            setTickState(item, Ticked);
}

void frmReports::LoadReportsCheckOut()
{
    RepositorySession &session = App::session();
    QHash<int, QTreeWidgetItem *> categories;
    for (QTreeWidgetItemIterator it(twRep); *it; ++it)
        categories.insert(ItemData::idOfKey(ItemData::key(*it)), *it);
    const int me = session.CurrentUserId();
    for (const ReportRow &r : session.GetReportRows(-1, 0)) {
        QTreeWidgetItem *parent = categories.value(r.IdCateg);
        if (!parent)
            continue;
        auto *item = new QTreeWidgetItem(parent);
        item->setText(0, HolderText(r.Name, r.UserFName, r.UserLName));
        ItemData::setKey(item, QStringLiteral("r") + QString::number(r.IdReport));
        ItemData::setTag(item, r.IdReport);
        const int holder = r.IdUserAppCheckOut;
        // A report held by the current user shows ticked, a report with holder 0 shows unticked,
        // and any other holder greys it out; HolderText adds the holder's names to the text.
        setTickState(item, holder == me ? Ticked : holder == 0 ? Unticked : HeldByOther);
    }
}

void frmReports::twRep_DblClick(QTreeWidgetItem *item)
{
    if (!item || !isReport(item))
        return;
    // Only Ticked and Unticked flip; a report held by another user stays as it is.
    const int state = tickState(item);
    if (state == Ticked)
        setTickState(item, Unticked);
    else if (state == Unticked)
        setTickState(item, Ticked);
}

bool frmReports::onTickImage(const QTreeWidgetItem *item, const QPoint &viewportPos) const
{
    if (!item || !isReport(item))
        return false;
    const QRect row = twRep->visualItemRect(item);
    const int size = twRep->iconSize().isValid() ? twRep->iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The hit area runs from the row's left edge across the icon width plus 6 pixels; with
    // 16-pixel icons, that is the first 22 pixels.
    return viewportPos.x() >= row.left() && viewportPos.x() < row.left() + size + 6;
}

// A tick image answers a click and Space, as a check box does; a double-click on the name flips it too.
bool frmReports::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == twRep->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *me = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = twRep->itemAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && onTickImage(item, me->position().toPoint())) {
            // Each press flips the tick; the double-click that follows a second press is not a
            // flip of its own.
            if (event->type() == QEvent::MouseButtonDblClick)
                return true;
            twRep_DblClick(item);
        }
    } else if (watched == twRep && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Space with no modifier on a report flips it and is consumed, so the tree does not act on
        // the key itself.
        if (ke->key() == Qt::Key_Space && ke->modifiers() == Qt::NoModifier && isReport(twRep->currentItem())) {
            twRep_DblClick(twRep->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmReports::tickAll(bool ticked)
{
    // Reports held by another user keep their grey state on both Select All and Deselect All.
    for (QTreeWidgetItemIterator it(twRep); *it; ++it)
        if (isReport(*it) && tickState(*it) != HeldByOther)
            setTickState(*it, ticked ? Ticked : Unticked);
}

void frmReports::cmdSelectAll_Click() { tickAll(true); }
void frmReports::cmdDeselectAll_Click() { tickAll(false); }

QList<int> frmReports::TickedReports() const
{
    QList<int> ids;
    // The ids are collected in tree order, taken from each item's tag.
    for (QTreeWidgetItemIterator it(twRep); *it; ++it)
        if (tickState(*it) == Ticked)
            ids.append(ItemData::tag(*it).toInt());
    return ids;
}

void frmReports::cmdSave_Click()
{
    RunCommand(QStringLiteral("cmdSave_Click()"), [this] {
        bool saved = true;
        QString notTaken;
        {
            BusyCursor busy;
            const QList<int> ids = TickedReports();
            if (ViewFor == 1) {
                // Only the ids returned by CheckOutReports were taken; the ticked ids missing from
                // that list are named to the user, and the window still closes.
                const QList<int> takenList = App::session().CheckOutReports(ids, true);
                const QSet<int> taken(takenList.cbegin(), takenList.cend());
                QList<int> missed;
                for (int id : ids)
                    if (!taken.contains(id))
                        missed.append(id);
                if (!missed.isEmpty())
                    notTaken = App::session().NotHeldText(missed);
            } else {
                // A failed role save returns before the window closes, so it stays open and Cancel
                // stays true.
                saved = App::session().SaveRoleReports(m_idItem, ids);
            }
        }
        if (!saved)
            return;
        // Another console may have taken a ticked report while the window was open.
        if (!notTaken.isEmpty())
            prompter().message(QStringLiteral("These reports were not checked out:\r") + notTaken, AppTitle,
                               Prompter::Icon::Exclamation);
        // Hiding before accept runs hideEvent, which saves the placement; processEvents lets the
        // window vanish first.
        hide();
        QCoreApplication::processEvents();
        Cancel = false;
        accept();
    });
}

void frmReports::cmdClose_Click()
{
    hide();
    QCoreApplication::processEvents();
    reject();
}

void frmReports::hideEvent(QHideEvent *event)
{
    try {
        // Runs on every hide, whether after Save, Close or any other way of closing.
        SaveWindowPlacement(this);
    } catch (...) {
        // A placement that cannot be recorded does not keep the window open.
    }
    QDialog::hideEvent(event);
}
