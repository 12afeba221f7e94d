/*
 * Helpers that keep a string key and a tag on tree and combo items in KeyRole and TagRole (column
 * 0 for tree items), find items by key with linear scans, and shape names, dates and column widths
 * for display.
 */
#include "ItemData.h"

#include "repository/RepositorySession.h"

#include <QHeaderView>
#include <QLocale>

#include <QTreeWidgetItemIterator>

namespace ItemData {

IdAndName splitIdAndName(const QString &text)
{
    // Text without the separator is read wholly as the id, with an empty name; toInt gives 0 for
    // text that is not a number.
    const qsizetype at = text.indexOf(IdNameSeparator);
    if (at < 0)
        return {text.toInt(), QString()};
    return {text.left(at).toInt(), text.mid(at + IdNameSeparator.size())};
}

void boundColumns(QTreeWidget *tree, int maxWidth)
{
    // Tooltips are set before widths are capped, so a cell cut short by the cap still shows its
    // full text on hover.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        for (int c = 0; c < (*it)->columnCount(); ++c)
            if (!(*it)->text(c).isEmpty() && (*it)->toolTip(c).isEmpty())
                (*it)->setToolTip(c, (*it)->text(c));
    QHeaderView *header = tree->header();
    // Interactive sections and no stretched last section let the widths set below stand, and let
    // the user drag them.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    for (int c = 0; c < tree->columnCount(); ++c) {
        tree->resizeColumnToContents(c);
        if (tree->columnWidth(c) > maxWidth)
            tree->setColumnWidth(c, maxWidth);
    }
}

QString visibleBlanks(const QString &name)
{
    qsizetype end = name.size();
    // Example: "ab  " gives "ab" followed by two U+2423 signs; an all-blank name becomes only
    // signs, and inner blanks stay as they are.
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    return name.left(end) + QString(name.size() - end, QChar(0x2423));
}

QTreeWidgetItem *findByKey(QTreeWidget *tree, const QString &key)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

void addComboItem(QComboBox *combo, const QString &key, const QString &text, const QVariant &tag)
{
    combo->addItem(text);
    const int i = combo->count() - 1;
    combo->setItemData(i, key, KeyRole);
    combo->setItemData(i, tag, TagRole);
}

int findComboKey(const QComboBox *combo, const QString &key)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i, KeyRole).toString() == key)
            return i;
    return -1;
}

QString dateText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    // QLocale() is the application's default locale, so the date and time follow it.
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Short formats often give the year in two digits; a list of reports kept for years needs four.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(value, format + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat));
}

} // namespace ItemData
