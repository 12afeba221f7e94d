/*
 * Gives a QTableWidget the row-numbered interface of a variables editor: rows are 1-based in
 * TextMatrix and the other methods, and table row n-1 holds row n. setFormatString builds the
 * columns from a '|'-separated format, and setColumnKind and setColumnList mark drop-down columns
 * whose cells keep a key (KeyRole) beside the shown text. The first cell of each row holds the
 * stored value (RowValueRole) and a changed flag (ChangedRole) that onItemChanged sets on user
 * edits, and a blank last row takes new variables. m_quiet is a counter that mutes onItemChanged
 * while the grid writes cells itself. GetChanges and HasChanges look at new or changed rows, and
 * DeleteRow records removed values in m_deleted.
 */
#include "VariablesGrid.h"

#include "repository/RepositorySession.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace {
// RowValueRole and ChangedRole live on a row's first cell; KeyRole lives on each drop-down cell.
constexpr int RowValueRole = Qt::UserRole + 10;
constexpr int ChangedRole = Qt::UserRole + 11;
constexpr int KeyRole = Qt::UserRole + 12;

// The drop-down list of a column: shows the entry texts, stores the key beside the text.
class DropDownDelegate : public QStyledItemDelegate {
public:
    // entries points into the grid's m_lists, so an editor created after setColumnList shows the
    // new list.
    DropDownDelegate(const QList<QPair<QString, QString>> *entries, QObject *parent)
        : QStyledItemDelegate(parent), m_entries(entries) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        for (const auto &[key, text] : *m_entries)
            combo->addItem(text, key);
        // A choice made in the list is the cell's value at once, whatever is clicked next.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // createEditor is const and commitData is a signal, so the const has to be cast away
            // to emit it.
            emit const_cast<DropDownDelegate *>(this)->commitData(combo);
        });
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        // findData gives -1 for an empty or unknown key, and qMax turns that into the first entry.
        combo->setCurrentIndex(qMax(0, combo->findData(index.data(KeyRole).toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        // An empty list leaves the index at -1, and then the cell is left as it was.
        if (combo->currentIndex() < 0)
            return;
        // Key and text in one change: a change of one without the other would look like a
        // cleared cell to the grid, which then forgets the key.
        model->setItemData(index, {{Qt::DisplayRole, combo->currentText()}, {Qt::EditRole, combo->currentText()},
                                   {KeyRole, combo->currentData().toString()}});
    }

private:
    const QList<QPair<QString, QString>> *m_entries;
};
} // namespace

VariablesGrid::VariablesGrid(QWidget *parent) : QTableWidget(parent)
{
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Column 0 carries the variable's number: a second column of row numbers would repeat it.
    verticalHeader()->hide();
    // No horizontal scroll bar is needed because fitColumns sizes the columns to the viewport
    // width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are the font height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(this, &QTableWidget::itemChanged, this, &VariablesGrid::onItemChanged);
    // A double click is passed on as cellActivated, whatever the cell.
    connect(this, &QTableWidget::cellDoubleClicked, this, [this] { emit cellActivated(); });
}

void VariablesGrid::setFormatString(const QString &format)
{
    // A leading '<', '>' or '^' sets left, right or centred alignment, so "<No|>Name|^Query" gives
    // three columns aligned left, right and centre.
    const QStringList cells = format.split(QLatin1Char('|'));
    setColumnCount(int(cells.size()));
    // The kinds and lists are reset to one plain entry per column, so setColumnKind and
    // setColumnList must come after this call.
    m_dropDown = QList<bool>(cells.size(), false);
    m_inPlace = QList<bool>(cells.size(), false);
    m_lists = QList<QList<QPair<QString, QString>>>(cells.size());
    m_formatWidths.clear();
    for (int c = 0; c < cells.size(); ++c) {
        QString cell = cells.at(c);
        Qt::Alignment align = Qt::AlignLeft;
        if (cell.startsWith(QLatin1Char('<')) || cell.startsWith(QLatin1Char('>')) || cell.startsWith(QLatin1Char('^'))) {
            align = cell.startsWith(QLatin1Char('>')) ? Qt::AlignRight
                  : cell.startsWith(QLatin1Char('^')) ? Qt::AlignHCenter : Qt::AlignLeft;
            cell = cell.mid(1);
        }
        // The header is trimmed unless the text is only blanks. The width below is measured on the
        // untrimmed text, so padding blanks in the format widen a column.
        auto *h = new QTableWidgetItem(cell.trimmed().isEmpty() ? cell : cell.trimmed());
        h->setTextAlignment(align | Qt::AlignVCenter);
        setHorizontalHeaderItem(c, h);
        m_formatWidths << fontMetrics().horizontalAdvance(cell) + 8;
        setColumnWidth(c, m_formatWidths.last());
    }
    fitColumns();
}

void VariablesGrid::showEvent(QShowEvent *event)
{
    QTableWidget::showEvent(event);
    fitColumns();
}

bool VariablesGrid::viewportEvent(QEvent *event)
{
    const bool handled = QTableWidget::viewportEvent(event);
    if (event->type() == QEvent::Resize) // also when a vertical scroll bar comes or goes
        fitColumns();
    return handled;
}

// The columns fill the width in the proportions of the format text; the last one (the lookup
// query, the longest text of a variable) is kept the widest.
void VariablesGrid::fitColumns()
{
    // The scheme needs a first, at least one middle and a last column, and widths that still match
    // the columns.
    const int n = int(m_formatWidths.size());
    if (n < 3 || columnCount() != n)
        return;
    // Example with format widths 40, 60, 200 and 100 in a 640-pixel viewport: first is 40 and
    // width is 600.
    const int first = qMax(m_formatWidths.first(), horizontalHeader()->minimumSectionSize());
    const int width = viewport()->width() - first;
    if (width <= 0)
        return;
    int middle = 0;
    for (int c = 1; c < n - 1; ++c)
        middle += m_formatWidths.at(c);
    const int total = middle + m_formatWidths.last();
    // For the example: middle is 260, total is 360, last is 600*100/360 = 166, and widest is
    // 600*200/360 = 333.
    int last = width * m_formatWidths.last() / total;
    int widest = 0;
    for (int c = 1; c < n - 1; ++c)
        widest = qMax(widest, width * m_formatWidths.at(c) / total);
    // For the example, last is not wider than 333, so it becomes min(300, 416) = 300.
    if (last <= widest)
        last = qMin(width / 2, widest * 5 / 4);
    const int rest = width - last;
    setColumnWidth(0, first);
    int used = 0;
    for (int c = 1; c < n - 1; ++c) {
        // For the example, rest is 300, column 1 gets 300*60/260 = 69 and column 2 gets
        // 300*200/260 = 230.
        const int w = rest * m_formatWidths.at(c) / middle;
        setColumnWidth(c, w);
        used += w;
    }
    // The last column takes what the integer division left over, 600 - 299 = 301 in the example,
    // so the columns add up to exactly the width.
    setColumnWidth(n - 1, width - used);
}

void VariablesGrid::setColumnKind(int col, bool dropDown, bool editInPlace)
{
    // col must lie within the columns of the last setFormatString call; any other column is
    // ignored.
    if (col < 0 || col >= m_dropDown.size())
        return;
    m_dropDown[col] = dropDown;
    m_inPlace[col] = editInPlace;
    // The delegate is parented to the grid and reads m_lists[col] when it opens an editor.
    if (dropDown)
        setItemDelegateForColumn(col, new DropDownDelegate(&m_lists[col], this));
}

void VariablesGrid::setColumnList(int col, const QStringList &entries)
{
    if (col < 0 || col >= m_lists.size())
        return;
    m_lists[col].clear();
    for (const QString &e : entries) {
        // The text before IdNameSeparator is the key and the text after it is shown; an entry
        // without the separator is both key and text.
        const qsizetype at = e.indexOf(IdNameSeparator);
        if (at < 0)
            m_lists[col] << qMakePair(e, e);
        else
            m_lists[col] << qMakePair(e.left(at), e.mid(at + IdNameSeparator.size()));
    }
}

QTableWidgetItem *VariablesGrid::makeItem(int col, const QString &text) const
{
    auto *item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only in-place columns get the editable flag; the other columns are never edited by the table
    // itself.
    if (col < m_inPlace.size() && m_inPlace.at(col))
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

void VariablesGrid::fillBlankRow(int tableRow)
{
    // Muted so that blanking cells does not mark the row as changed.
    ++m_quiet;
    for (int c = 0; c < columnCount(); ++c)
        setItem(tableRow, c, makeItem(c, QString()));
    // A value of 0 with no change marks the row as new, not yet stored.
    item(tableRow, 0)->setData(RowValueRole, 0);
    item(tableRow, 0)->setData(ChangedRole, false);
    --m_quiet;
}

void VariablesGrid::clearGrid()
{
    ++m_quiet;
    // Rows and pending deletions go together, so a reload forgets the deletions of the rows it
    // replaces.
    setRowCount(0);
    m_deleted.clear();
    --m_quiet;
}

void VariablesGrid::setRows(int rows)
{
    const int old = rowCount();
    ++m_quiet;
    // The table gets rows - 1 rows: setRows(5) gives 4 table rows. Existing rows are kept, and
    // only the added ones are blanked.
    setRowCount(qMax(0, rows - 1));
    for (int r = old; r < rowCount(); ++r)
        fillBlankRow(r);
    --m_quiet;
}

QString VariablesGrid::TextMatrix(int row, int col) const
{
    // Row 1 is table row 0; a row or column out of range gives an empty text.
    const QTableWidgetItem *it = item(row - 1, col);
    return it ? it->text() : QString();
}

void VariablesGrid::setQuietText(int row, int col, const QString &text)
{
    // Muted, so a text set from code does not mark the row as changed.
    ++m_quiet;
    setTextMatrix(row, col, text);
    --m_quiet;
}

void VariablesGrid::setTextMatrix(int row, int col, const QString &text)
{
    QTableWidgetItem *it = item(row - 1, col);
    if (!it) {
        // A missing item is created only inside the table's bounds.
        if (row < 1 || row > rowCount() || col < 0 || col >= columnCount())
            return;
        it = makeItem(col, QString());
        ++m_quiet;
        setItem(row - 1, col, it);
        --m_quiet;
    }
    // In a drop-down column the text may be an entry's key or its shown text. With an entry ("3",
    // "Date"), setting "3" or "Date" stores key "3" and shows "Date"; text that matches no entry
    // is used as both.
    if (col < m_dropDown.size() && m_dropDown.at(col)) {
        QString shown = text;
        QString key = text;
        for (const auto &[k, t] : m_lists.at(col))
            if (k == text || t == text) {
                key = k;
                shown = t;
                break;
            }
        // Only the key is stored muted; the text change still reaches onItemChanged unless the
        // caller mutes it, as setQuietText does.
        ++m_quiet;
        it->setData(KeyRole, key);
        --m_quiet;
        it->setText(shown);
        return;
    }
    it->setText(text);
}

QString VariablesGrid::CellKey(int row, int col) const
{
    const QTableWidgetItem *it = item(row - 1, col);
    if (!it)
        return {};
    const QVariant key = it->data(KeyRole);
    // A stored key wins; otherwise a text that matches an entry gives that entry's key; otherwise
    // the text itself is returned.
    if (key.isValid() && !key.toString().isEmpty())
        return key.toString();
    // A cell whose text names an entry stands for that entry's key.
    if (col < m_lists.size())
        for (const auto &[k, t] : m_lists.at(col))
            if (t == it->text())
                return k;
    return it->text();
}

int VariablesGrid::RowValue(int row) const
{
    const QTableWidgetItem *it = item(row - 1, 0);
    // A row without a first cell reads as 0, the value of a new row.
    return it ? it->data(RowValueRole).toInt() : 0;
}

void VariablesGrid::setRowValue(int row, int value)
{
    if (QTableWidgetItem *it = item(row - 1, 0)) {
        ++m_quiet;
        it->setData(RowValueRole, value);
        --m_quiet;
    }
}

bool VariablesGrid::RowChanged(int row) const
{
    const QTableWidgetItem *it = item(row - 1, 0);
    return it && it->data(ChangedRole).toBool();
}

void VariablesGrid::AddItem(int row, const QStringList &cells)
{
    // qBound clamps the position: a row of 0 or less inserts at the top, and one past the end
    // appends.
    const int at = qBound(0, row - 1, rowCount());
    ++m_quiet;
    insertRow(at);
    fillBlankRow(at);
    for (int c = 0; c < cells.size() && c < columnCount(); ++c)
        setTextMatrix(at + 1, c, cells.at(c));
    --m_quiet;
}

void VariablesGrid::ExchangeRows(int a, int b)
{
    if (a < 1 || b < 1 || a > rowCount() || b > rowCount() || a == b)
        return;
    // An open editor is committed first, so its text lands in the cell before the items move.
    CommitEdit();
    ++m_quiet;
    for (int c = 0; c < columnCount(); ++c) {
        // Whole items are moved, so each row's value, changed flag and keys go with it.
        QTableWidgetItem *ia = takeItem(a - 1, c);
        QTableWidgetItem *ib = takeItem(b - 1, c);
        setItem(a - 1, c, ib);
        setItem(b - 1, c, ia);
    }
    --m_quiet;
}

void VariablesGrid::setEditable(bool on)
{
    m_editable = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

QRect VariablesGrid::CellRect(int row, int col) const
{
    // visualRect is in viewport coordinates; the rectangle is mapped into the grid's own.
    const QRect r = visualRect(model()->index(row - 1, col));
    return QRect(viewport()->mapTo(this, r.topLeft()), r.size());
}

void VariablesGrid::onItemChanged(QTableWidgetItem *changed)
{
    if (m_quiet)
        return;
    // Only edits that arrive unmuted get here, and they mark the row's first cell as changed.
    const int tableRow = changed->row();
    ++m_quiet;
    if (QTableWidgetItem *first = item(tableRow, 0))
        first->setData(ChangedRole, true);
    // A cleared drop-down cell holds no key any more: the row is stored with the default.
    if (changed->text().isEmpty() && changed->column() < m_dropDown.size() && m_dropDown.at(changed->column()))
        changed->setData(KeyRole, QVariant());
    --m_quiet;
    // Typing into the blank last row makes it a variable and opens a new blank row below it.
    if (tableRow == rowCount() - 1 && !changed->text().isEmpty()) {
        ++m_quiet;
        insertRow(rowCount());
        fillBlankRow(rowCount() - 1);
        --m_quiet;
        // rowAdded gets the 1-based number of the row just typed into, which equals its table row
        // + 1.
        emit rowAdded(tableRow + 1);
    }
}

void VariablesGrid::CommitEdit()
{
    // Without an open editor there is nothing to commit.
    if (state() != EditingState)
        return;
    // The open editor is a direct child of the viewport; commitData ignores any other widget.
    const QList<QWidget *> children = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *editor : children) {
        if (!editor->isVisible())
            continue;
        commitData(editor);
        // NoHint closes the editor without moving to another cell.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        break;
    }
}

bool VariablesGrid::GetChanges(QStringList &records, int lastCol, int memoCol)
{
    Q_UNUSED(memoCol);
    CommitEdit();
    records.clear();
    m_refusedRow = 0;
    // The blank last row is left out, and so are stored rows (positive value) that did not change.
    // New rows (value 0) and rows with a negative value are always sent. Each record holds the row
    // number, the value and the texts of cells 1 to lastCol.
    for (int row = 1; row < Rows() - 1; ++row) {
        const int value = RowValue(row);
        if (value > 0 && !RowChanged(row))
            continue;
        QStringList fields{QString::number(row), QString::number(value)};
        for (int c = 1; c <= lastCol && c < columnCount(); ++c) {
            QString cell = TextMatrix(row, c);
            // Drop-down cells give their key, which must be numeric or empty. A typed "Monday"
            // that matches no entry stops the scan, leaves m_refusedRow at that row and keeps only
            // the records of the rows before it.
            if (c < m_dropDown.size() && m_dropDown.at(c)) {
                cell = CellKey(row, c);
                bool numeric = false;
                cell.toInt(&numeric);
                if (!cell.isEmpty() && !numeric) {
                    m_refusedRow = row;
                    return false;
                }
            }
            fields << cell;
        }
        records << ChangeRecord::join(fields);
    }
    return true;
}

bool VariablesGrid::HasChanges()
{
    CommitEdit();
    // A pending deletion is a change even when no remaining row changed.
    if (!m_deleted.isEmpty())
        return true;
    for (int row = 1; row < Rows() - 1; ++row)
        if (RowValue(row) <= 0 || RowChanged(row))
            return true;
    return false;
}

bool VariablesGrid::DeleteRow(int row)
{
    // The blank row is where new variables are typed; it stays.
    if (row < 1 || row >= Rows() - 1)
        return false;
    if (row != Row())
        setCurrentCell(row, qMax(0, Col()));
    bool cancel = false;
    // A connected slot may set cancel to true to keep the row.
    emit beforeDeleteRow(cancel);
    if (cancel)
        return false;
    const int value = RowValue(row);
    // Rows never stored (value 0) leave nothing to delete; a negative value is recorded by its
    // absolute value.
    if (value != 0)
        m_deleted << qAbs(value);
    ++m_quiet;
    removeRow(row - 1);
    --m_quiet;
    return true;
}

void VariablesGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Delete removes the row when the whole row is selected; on an editable cell that is not being
    // edited it clears the text, which onItemChanged then records as a change.
    if (key == Qt::Key_Delete && m_editable && currentRow() >= 0) {
        if (selectionModel()->isRowSelected(currentRow(), QModelIndex())) {
            DeleteRow(Row());
            return;
        }
        QTableWidgetItem *it = currentItem();
        if (it && (it->flags() & Qt::ItemIsEditable) && state() != EditingState) {
            it->setText(QString());
            return;
        }
    }
    // Navigation, Escape, Delete and bare modifier keys go to the table unchanged.
    switch (key) {
    case Qt::Key_Delete: case Qt::Key_Escape:
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
        break;
    default:
        // Shortcuts (Ctrl, Alt) belong to the window, not to the memo editor.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            break;
        // Typing on a cell the table cannot edit is passed on as cellActivated, and the key is not
        // handed to the table.
        if (m_editable && currentColumn() >= 0 && !(currentItem() && (currentItem()->flags() & Qt::ItemIsEditable))) {
            emit cellActivated();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}
