/*
 * Asks for report variables one at a time and handles the report's file prompts. askVariable
 * builds a modal frmReportParameter, fills it through LoadMe, runs it and reads Value back unless
 * Cancel was set. The dialog shows a free-text box, or a combo box when lookup choices exist.
 * askDestinationFile picks the save filter from the suggested file's suffix. openDocument hands a
 * finished file to a replaceable opener and falls back to the desktop.
 */
#include "frmReportParameter.h"

#include "shell/DesktopOpener.h"
#include "shell/Prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The function-local static is built on first use and stays empty until setDocumentOpener assigns
// a function.
static std::function<void(const QString &)> &documentOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

frmReportParameter::frmReportParameter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportParameter"));
    setWindowTitle(QStringLiteral("Report parameters"));
    setModal(true);
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    cmbValue = new QComboBox(this);
    cmbValue->setObjectName(QStringLiteral("cmbValue"));
    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    lblProblem->setWordWrap(true);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(txtValue);
    layout->addWidget(cmbValue);
    layout->addWidget(lblProblem);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(cmdOK, &QPushButton::clicked, this, &frmReportParameter::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmReportParameter::cmdCancel_Click);
}

void frmReportParameter::LoadMe(const ReportVariable &variable, const QList<LookupChoice> &choices,
                                const QString &value, const QString &problem)
{
    // For example, a Date variable labelled "From" gets the caption "From (date, YYYY-MM-DD) :".
    QString hint;
    if (variable.type == ReportVariable::Numeric)
        hint = QStringLiteral(" (number)");
    else if (variable.type == ReportVariable::Date)
        hint = QStringLiteral(" (date, YYYY-MM-DD)");
    lblCaption->setText(variable.label() + hint + QStringLiteral(" :"));
    // An empty choices list means free text; any choice switches to the combo box.
    const bool list = !choices.isEmpty();
    txtValue->setVisible(!list);
    cmbValue->setVisible(list);
    cmbValue->clear();
    for (const LookupChoice &c : choices)
        cmbValue->addItem(c.text, c.value);
    if (list) {
        const int at = cmbValue->findData(value);
        // When no choice carries value, the first entry is preselected instead of leaving the box
        // blank.
        cmbValue->setCurrentIndex(at >= 0 ? at : 0);
    }
    // Filled even when hidden; Value reads only the control LoadMe made visible.
    txtValue->setText(value);
    lblProblem->setText(problem);
    lblProblem->setVisible(!problem.isEmpty());
    (list ? static_cast<QWidget *>(cmbValue) : txtValue)->setFocus();
    txtValue->selectAll();
}

QString frmReportParameter::Value() const
{
    // isVisibleTo asks whether LoadMe made the control visible, which still holds after exec has
    // hidden the dialog, when a plain isVisible check would be false for both controls.
    return cmbValue->isVisibleTo(this) ? cmbValue->currentData().toString() : txtValue->text();
}

void frmReportParameter::cmdOK_Click()
{
    Cancel = false;
    accept();
}

void frmReportParameter::cmdCancel_Click()
{
    Cancel = true;
    reject();
}

bool ConsoleReportPrompter::askVariable(const ReportVariable &variable, const QList<LookupChoice> &choices,
                                        QString &value, const QString &problem)
{
    // The arrow cursor is pushed over the hourglass for the dialog and popped right after exec
    // returns.
    QApplication::setOverrideCursor(Qt::ArrowCursor); // the command runs under the hourglass
    frmReportParameter dialog(QApplication::activeWindow());
    dialog.LoadMe(variable, choices, value, problem);
    dialog.exec();
    QApplication::restoreOverrideCursor();
    if (dialog.Cancel)
        return false;
    value = dialog.Value();
    return true;
}

QString ConsoleReportPrompter::askDestinationFile(const QString &suggestedPath)
{
    // Any suffix but xlsx, in any case, counts as text: "out.XLSX" gets the workbook filter,
    // "out.csv" or a name with no suffix the text filter.
    const bool text = QFileInfo(suggestedPath).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0;
    const QString filter = text ? QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*")
                                : QStringLiteral("Workbooks (*.xlsx)|*.xlsx");
    return prompter().saveFile(QStringLiteral("Save report as"), filter,
                               text ? QStringLiteral("txt") : QStringLiteral("xlsx"), suggestedPath);
}

void ConsoleReportPrompter::openDocument(const QString &path)
{
    // A registered opener takes precedence; otherwise the desktop opens the file, with
    // OfferUnopenedFile(path) given as the callback.
    if (documentOpener()) {
        documentOpener()(path);
        return;
    }
    OpenWithDesktop(path, [path] { OfferUnopenedFile(path); });
}

void ConsoleReportPrompter::setDocumentOpener(std::function<void(const QString &)> opener)
{
    // Passing an empty function restores the desktop fallback, since openDocument checks only
    // whether one is set.
    documentOpener() = std::move(opener);
}
