#include "frmMain.h"
#include "NavigatorInternal.h"

#include "SlowClickRename.h"

#include "ImageList1.h"
#include "WorkbookCommands.h"
#include "repository/NameRule.h"
#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/ItemData.h"
#include "shell/Prompter.h"
#include "shell/Settings.h"
#include "shell/Startup.h"
#include "transfer/ui/frmTransferLog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

static frmMain *theMain = nullptr;

using namespace Navigator;

// Label editing with the outcome decided by the window: a refused edit leaves the old text.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    LabelEditDelegate(frmMain *main, QTreeWidget *view) : QStyledItemDelegate(view), m_main(main), m_view(view) {}

    // The window is going away: an edit still open then is dropped, not saved.
    void detach() { m_main = nullptr; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the name is edited in place; the other columns are facts of the report.
        if (index.column() != 0)
            return nullptr;
        if (m_main)
            ++m_main->m_editing;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_main)
            --m_main->m_editing;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || !m_main)
            return;
        QTreeWidgetItem *item = m_view->itemFromIndex(index);
        // An editor closed without a change writes nothing (and leaves Modified alone).
        if (!item || line->text() == item->text(0))
            return;
        const bool accepted = m_view == m_main->lstRep ? m_main->lstRep_AfterLabelEdit(item, line->text())
                                                       : m_main->twRep_AfterLabelEdit(item, line->text());
        if (accepted)
            QStyledItemDelegate::setModelData(editor, model, index);
    }

    bool eventFilter(QObject *editor, QEvent *event) override
    {
        // The clipboard marker of cut or copied items is not a name: Ctrl+V in the editor pastes
        // only plain text.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)
            && RepositorySession::IsClipboardMarker(QGuiApplication::clipboard()->text()))
            return true;
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    frmMain *m_main;
    QTreeWidget *m_view;
};

frmMain *frmMain::instance()
{
    if (!theMain) {
        theMain = new frmMain;
        theMain->Form_Load();
    }
    return theMain;
}

bool frmMain::exists() { return theMain != nullptr; }

void frmMain::destroyInstance()
{
    delete theMain;
    theMain = nullptr;
}

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("  Document Management System"));
    resize(1180, 720); // room for all five list columns

    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(4, 4, 4, 4);
    txtRep = new QLineEdit(central);
    txtRep->setObjectName(QStringLiteral("txtRep"));
    txtRep->setReadOnly(true);
    auto *split = new QSplitter(Qt::Horizontal, central);
    twRep = new QTreeWidget(split);
    twRep->setObjectName(QStringLiteral("twRep"));
    twRep->setHeaderHidden(true);
    twRep->setColumnCount(1);
    // F2 and a slow second click (SlowClickRename) start a rename; Qt's own click trigger would
    // also fire after a double-click or while a question the click led to is open.
    twRep->setEditTriggers(QAbstractItemView::EditKeyPressed);
    twRep->setItemDelegate(new LabelEditDelegate(this, twRep));
    lstRep = new QTreeWidget(split);
    lstRep->setObjectName(QStringLiteral("lstRep"));
    lstRep->setRootIsDecorated(false);
    lstRep->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstRep->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lstRep->setItemDelegate(new LabelEditDelegate(this, lstRep));
    lstRep->setHeaderLabels({QStringLiteral("Report Name"), QStringLiteral("Destination file"), QStringLiteral("Type"),
                             QStringLiteral("Modified"), QStringLiteral("Check Out")});
    lstRep->header()->setSectionsClickable(true);
    lstRep->setColumnWidth(0, 220);
    lstRep->setColumnWidth(1, 200);
    // A deep tree scrolls sideways instead of cutting its lowest names off.
    twRep->header()->setStretchLastSection(false);
    twRep->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A rename, a Properties save or any other change of a row refits the columns once.
    auto *fit = new QTimer(this);
    fit->setSingleShot(true);
    fit->setInterval(0);
    connect(fit, &QTimer::timeout, this, &frmMain::fitListColumns);
    connect(lstRep->model(), &QAbstractItemModel::dataChanged, fit, qOverload<>(&QTimer::start));
    connect(lstRep->model(), &QAbstractItemModel::rowsInserted, fit, qOverload<>(&QTimer::start));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    grid->addWidget(txtRep, 0, 0);
    grid->addWidget(split, 1, 0);
    setCentralWidget(central);

    new SlowClickRename(twRep, [this](QTreeWidgetItem *node) { twRep->editItem(node, 0); });
    new SlowClickRename(lstRep, [this](QTreeWidgetItem *item) { lstRep->editItem(item, 0); });

    connect(twRep, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { twRep_NodeClick(node); });
    // Moving through the tree with the keyboard lists the node too.
    connect(twRep, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        if (m_programmaticSelect == 0 && node && QApplication::mouseButtons() == Qt::NoButton)
            twRep_NodeClick(node);
    });
    connect(lstRep, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { lstRep_DblClick(item); });
    connect(lstRep->header(), &QHeaderView::sectionClicked, this, &frmMain::lstRep_ColumnClick);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(twRep), static_cast<QAbstractItemView *>(lstRep)}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // The menus pop up on the right button's release, not on the platform's request.
        view->setContextMenuPolicy(Qt::PreventContextMenu);
        view->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == lstRep || now == twRep)
            m_focusView = now;
    });

    buildMenus();
    buildToolbar();

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    lblOutput = new QLabel(bar);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    lblOutput->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long path never widens the window
    lblOutput->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(lblOutput, 1);
    WorkbookCommands::setOutputReporter([this](const QString &text) {
        lblOutput->setText(text);
        lblOutput->setToolTip(text);
    });
    for (int i = 1; i <= 5; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setMinimumWidth(i <= 2 ? 160 : 80);
        bar->addPermanentWidget(panel, i == 2 ? 1 : 0);
        m_panels << panel;
    }
    // Other consoles' changes: a file repository is looked at every few seconds (one cheap read),
    // a server tells (listenForChanges).
    auto *changes = new QTimer(this);
    connect(changes, &QTimer::timeout, this, &frmMain::checkForChanges);
    changes->start(3000);

    auto *clock = new QTimer(this);
    auto tick = [this] {
        m_panels[3]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
        m_panels[4]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    };
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
    tick();
}

frmMain::~frmMain()
{
    // QWidget's destructor closes the window, which moves the focus: the focus handler and an
    // open label edit's commit would then run on a window that is already half gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    WorkbookCommands::setOutputReporter(nullptr);
    for (QTreeWidget *view : {twRep, lstRep})
        if (auto *delegate = dynamic_cast<LabelEditDelegate *>(view->itemDelegate()))
            delegate->detach();
}

void frmMain::Form_Load()
{
    mnuQSearch->menuAction()->setVisible(false);
    mnuImportDocs->setVisible(true);
    sepImportDocs->setVisible(true);
    RunCommand(QStringLiteral("modMain.Form_Load()"), [this] {
        const int mode = GetSetting(QStringLiteral("DB"), QStringLiteral("ExistingReport"), QStringLiteral("0")).toInt();
        App::OpenInExistingWorkbook = mode == 1;
        mnuOpExRep->setChecked(App::OpenInExistingWorkbook);
        mnuOpNewRep->setChecked(!App::OpenInExistingWorkbook);
        LoadCateg(RootKey);
        if (QTreeWidgetItem *node = selectedNode())
            twRep_NodeClick(node);
    });
}

// ---- panels, focus, selection helpers

void frmMain::setPanelText(int panel, const QString &text)
{
    if (panel >= 1 && panel <= m_panels.size())
        m_panels[panel - 1]->setText(text);
}

QString frmMain::panelText(int panel) const
{
    return panel >= 1 && panel <= m_panels.size() ? m_panels[panel - 1]->text() : QString();
}

bool frmMain::listHasFocus() const { return m_focusView == lstRep; }
bool frmMain::treeHasFocus() const { return m_focusView == twRep; }

QTreeWidgetItem *frmMain::selectedNode() const
{
    QTreeWidgetItem *node = twRep->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

QString frmMain::selectedNodeKey() const { return ItemData::key(selectedNode()); }

QTreeWidgetItem *frmMain::selectedListItem() const
{
    QTreeWidgetItem *item = lstRep->currentItem();
    if (item && item->isSelected())
        return item;
    const auto selected = lstRep->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int frmMain::selectedReportId() const
{
    const QString key = ItemData::key(selectedListItem());
    return kindOf(key) == QLatin1Char('r') ? ItemData::idOfKey(key) : 0;
}

QString frmMain::fullPath(QTreeWidgetItem *node) const
{
    QStringList parts;
    for (; node; node = node->parent())
        parts.prepend(node->text(0));
    return parts.join(QLatin1Char('\\'));
}

void frmMain::selectNode(QTreeWidgetItem *node)
{
    ++m_programmaticSelect;
    twRep->setCurrentItem(node);
    if (node)
        node->setSelected(true);
    --m_programmaticSelect;
}

void frmMain::setNodeImages(QTreeWidgetItem *node, int image, int selectedImage)
{
    node->setData(0, ImageRole, image);
    node->setData(0, SelectedImageRole, selectedImage);
    QIcon icon = ImageList1::icon(image);
    if (selectedImage != image)
        icon.addPixmap(ImageList1::icon(selectedImage).pixmap(16, 16), QIcon::Selected);
    node->setIcon(0, icon);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    try {
        SaveWindowPlacement(this);
    } catch (...) {
    }
    event->accept();
}

void frmMain::mnuNewDB_Click() { NewDatabaseCommand(this); }
void frmMain::mnuNewSampleDB_Click() { NewSampleDatabaseCommand(this); }
void frmMain::mnuOpen45_Click() { OpenDatabaseCommand(this); }
void frmMain::mnuExit_Click() { ExitCommand(this); }
void frmMain::mnuAboutUs_Click() { AboutCommand(); }

