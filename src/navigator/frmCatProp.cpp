/*
 * A properties dialog for one category that shows its name read-only and lets its description be
 * edited and saved. IdCategory and TipLoad must be set before the window is first shown, because
 * showEvent reads them then and, for TipLoad 1, loads the category into m_loadedItem and the
 * fields. Saving compares m_loadedItem with the repository, asks before overwriting a change made
 * elsewhere, then writes the description onto a freshly read category and closes. done stores the
 * window placement whenever the dialog finishes.
 */
#include "frmCatProp.h"

#include "repository/RepositorySession.h"
#include "shell/AppState.h"
#include "shell/ErrorBox.h"
#include "shell/Prompter.h"
#include "shell/Settings.h"

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Asked by cmdSave_Click when the repository copy no longer matches m_loadedItem; its answers are
// Yes, No and Show theirs.
const QString frmCatProp::CategoryChangedText =
    QStringLiteral("The category was changed in the repository since this window loaded it.\rOverwrite those changes with yours?");

frmCatProp::frmCatProp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCatProp"));
    setWindowTitle(QStringLiteral("Properties"));
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Category"), this);
    frame->setObjectName(QStringLiteral("fraCategory"));
    auto *grid = new QGridLayout(frame);
    txtCategoryName = new QLineEdit(frame);
    txtCategoryName->setObjectName(QStringLiteral("txtCategoryName"));
    // Names change by renaming in the tree or the list; an edit here would be lost.
    txtCategoryName->setReadOnly(true);
    txtCategoryDescription = new QPlainTextEdit(frame);
    txtCategoryDescription->setObjectName(QStringLiteral("txtCategoryDescription"));
    grid->addWidget(new QLabel(QStringLiteral("Name :"), frame), 0, 0);
    grid->addWidget(txtCategoryName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Description"), frame), 1, 0, Qt::AlignTop);
    grid->addWidget(txtCategoryDescription, 1, 1);
    outer->addWidget(frame);
    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // No button is a default, so Enter in the name box presses neither Save nor Close.
    for (QPushButton *b : {cmdSave, cmdClose})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    outer->addLayout(buttons);
    resize(420, 260);
    connect(cmdSave, &QPushButton::clicked, this, &frmCatProp::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmCatProp::cmdClose_Click);
}

void frmCatProp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every showing; loading only the first time keeps an unsaved description
    // from being overwritten.
    if (m_loaded)
        return;
    m_loaded = true;
    // With any other TipLoad the fields stay empty, and cmdSave_Click skips the change check
    // unless m_loadedItem's id equals IdCategory.
    if (TipLoad == 1)
        RunCommand(QStringLiteral("frmMain.LoadCategDetails()"), [this] { LoadCategDetails(); });
}

void frmCatProp::LoadCategDetails()
{
    // Kept as the baseline that CategoryChangedSince compares against.
    m_loadedItem = App::session().GetCategory(IdCategory);
    const CategoryItem &c = m_loadedItem;
    // A null name shows "Unknown"; an empty but non-null name shows as empty.
    txtCategoryName->setText(c.Name.isNull() ? QStringLiteral("Unknown") : c.Name);
    txtCategoryDescription->setPlainText(c.Description);
}

void frmCatProp::cmdSave_Click()
{
    RunCommand(QStringLiteral("cmdSave_Click()"), [this] {
        RepositorySession &s = App::session();
        // Nobody checks a category out: another administrator may have saved it meanwhile.
        if (m_loadedItem.IdCategory == IdCategory && s.CategoryChangedSince(m_loadedItem)) {
            const int answer = prompter().choose(CategoryChangedText, QStringLiteral("Confirmation"), Prompter::Icon::Question,
                                                 {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Show theirs")});
            // Answers are indexed 0 Yes, 1 No, 2 Show theirs. Show theirs reloads the fields and
            // m_loadedItem, discarding the edit, so a second Save passes the check unless the
            // category changed yet again.
            if (answer == 2)
                LoadCategDetails();
            if (answer != 0)
                return;
        }
        // Re-read so only Description is written, with every other field as the repository holds
        // it now.
        CategoryItem c = s.GetCategory(IdCategory);
        c.Description = txtCategoryDescription->toPlainText();
        c.Save();
        close();
    });
}

void frmCatProp::cmdClose_Click()
{
    RunCommand(QStringLiteral("cmdClose_Click()"), [this] { close(); });
}

void frmCatProp::done(int result)
{
    // Stored before the base class hides and ends the dialog.
    SaveWindowPlacement(this);
    QDialog::done(result);
}
