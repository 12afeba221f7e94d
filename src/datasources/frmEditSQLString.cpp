/*
 * Shows a small dialog for editing a block of text in a monospaced editor. Its toolbar can cancel,
 * save, clear, import from a file and export to a file. Toolbar actions are told apart by their
 * object names, and the editor's key filter calls the same handler, so Escape and Ctrl+S take
 * exactly the toolbar's path. Save clears the Cancel flag before accepting, and every way out ends
 * in done, which stores the window placement. Position turns a grid cell's place in twips into a
 * screen point for the dialog.
 */
#include "frmEditSQLString.h"

#include "shell/ErrorBox.h"
#include "shell/ExactText.h"
#include "shell/Prompter.h"
#include "shell/Settings.h"
#include "shell/TextFile.h"
#include "repository/AppError.h"

#include <QAction>
#include <QFont>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

frmEditSQLString::frmEditSQLString(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditSQLString"));
    setWindowTitle(QStringLiteral("<Memo>"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The keys become the actions' object names, which Toolbar1_ButtonClick and eventFilter look
    // up; renaming one here quietly cuts it off from its handler.
    const QList<QPair<QString, QString>> buttons{{"keyCancel", "Cancel"},
                                                 {"keySave", "Save"},
                                                 {"keyNew", "New"},
                                                 {"keyImport", "Import"},
                                                 {"keyExport", "Export"}};
    for (const auto &[key, caption] : buttons) {
        QAction *a = Toolbar1->addAction(caption);
        a->setObjectName(key);
    }
    connect(Toolbar1, &QToolBar::actionTriggered, this, &frmEditSQLString::Toolbar1_ButtonClick);
    txtEdit = new QPlainTextEdit(this);
    txtEdit->setObjectName(QStringLiteral("txtEdit"));
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    txtEdit->setFont(mono);
    // The filter sees key presses before the editor does, so Escape and Ctrl+S never reach the
    // text.
    txtEdit->installEventFilter(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(txtEdit);
    resize(TwipsToPixels(7200), TwipsToPixels(4200));
}

QPoint frmEditSQLString::Position(int windowLeftTwips, int windowTopTwips, const QRect &cellTwips,
                                  int offsetLeftTwips, int offsetTopTwips)
{
    // Every input is in twips and they are summed before a single conversion; for example window
    // top 1000, offset 0, cell top 200 and height 300 give 1000 + 0 + 200 + 300 + 700 = 2200
    // twips, which is below the cell.
    const int top = windowTopTwips + offsetTopTwips + cellTwips.top() + cellTwips.height() + 700;
    const int left = windowLeftTwips + offsetLeftTwips + cellTwips.left() + 180;
    return {TwipsToPixels(left), TwipsToPixels(top)};
}

void frmEditSQLString::Toolbar1_ButtonClick(QAction *button)
{
    const QString key = button->objectName();
    if (key == QLatin1String("keyCancel")) {
        hide();
        reject();
    } else if (key == QLatin1String("keySave")) {
        // Only Save touches Cancel; the Cancel key leaves it as it was, so a caller reading it
        // after the dialog closes sees false only after a save.
        Cancel = false;
        hide();
        accept();
    } else if (key == QLatin1String("keyNew")) {
        txtEdit->clear();
    } else if (key == QLatin1String("keyImport")) {
        // Import and export run inside RunCommand, labelled with this method's name.
        RunCommand(QStringLiteral("Toolbar1_ButtonClick()"), [this] { importFile(); });
    } else if (key == QLatin1String("keyExport")) {
        RunCommand(QStringLiteral("Toolbar1_ButtonClick()"), [this] { exportFile(); });
    }
}

void frmEditSQLString::importFile()
{
    const QString path = prompter().openFile(QStringLiteral("Import"), QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
    if (path.isEmpty())
        return;
    // A file that cannot be read leaves the text as it is.
    try {
        ExactText::show(txtEdit, TextFile::read(path));
    } catch (const AppError &) {
    }
}

void frmEditSQLString::exportFile()
{
    const QString path = prompter().saveFile(QStringLiteral("Export"), QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"),
                                             QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    TextFile::write(path, ExactText::text(txtEdit)); // a failure is shown, as the macro export shows it
}

bool frmEditSQLString::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtEdit && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Escape) {
            Toolbar1_ButtonClick(Toolbar1->findChild<QAction *>(QStringLiteral("keyCancel")));
            return true;
        }
        // Apart from the keypad flag, the modifiers must be exactly Control, so Ctrl+Shift+S or
        // Ctrl+Alt+S fall through to the editor.
        if (ke->key() == Qt::Key_S && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            Toolbar1_ButtonClick(Toolbar1->findChild<QAction *>(QStringLiteral("keySave")));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accept and reject both pass through done, so the placement is stored however the dialog closes.
void frmEditSQLString::done(int result)
{
    SaveWindowPlacement(this);
    QDialog::done(result);
}
