/*
 * Streams the rows of an executed query into either an .xlsx workbook, through libxlsxwriter, or a
 * tab-separated text file. Both writers first call planColumns to pair each query column with a
 * definition column. They then convert each value with toCell, which applies a column's forced
 * type before falling back to the value's own type. The workbook path writes title, header, data
 * rows and totals strictly in row order, because the workbook runs in constant-memory mode and a
 * row cannot be revisited once a later one is written. The text path batches its output in its own
 * 64 KiB buffer over an unbuffered file.
 */
#include "ReportWriter.h"

#include "TextFields.h"
#include "WallDateTime.h"
#include "repository/AppError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace {

// Text longer than this is cut to this many UTF-16 units before it goes into a workbook cell; the
// text file writer does not cut.
constexpr int MaxCellText = 32767; // what one cell holds

enum class CellKind { Blank, Number, Date, DateTime, Text, Bool };

// The converted form of one value: kind picks which of number, when or text is meaningful, and a
// Bool keeps 1 or 0 in number.
struct Cell {
    CellKind kind = CellKind::Blank;
    double number = 0;
    WallDateTime when;
    QString text; // a Text cell's text; for a date read from text, that text
};

// One query column as it is written: header is always the query's field name, and def is the
// matched definition column, or a default-constructed one when none applies.
struct ColumnPlan {
    QString header;
    ReportColumnDef def;
};

// Matches by name first, case-insensitively, then by position. Example: query columns ID and Amt
// with definition columns Code and Amt. Amt matches by name. ID, at position 0, finds no name;
// definition 0 is Code, which no query column carries, so ID takes Code's settings.
QList<ColumnPlan> planColumns(const ReportDefinition &def, const QSqlRecord &record)
{
    QList<ColumnPlan> plan;
    // Names are gathered first so that the positional check below can search all of them.
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    for (int i = 0; i < record.count(); ++i) {
        ColumnPlan p;
        p.header = names[i];
        bool found = false;
        for (const ReportColumnDef &c : def.columns) {
            if (c.name.compare(names[i], Qt::CaseInsensitive) == 0) {
                p.def = c;
                found = true;
                break;
            }
        }
        // A definition column whose name matches no query column applies by its position.
        if (!found && i < def.columns.size()) {
            const QString &n = def.columns[i].name;
            bool named = false;
            for (const QString &q : names)
                named = named || q.compare(n, Qt::CaseInsensitive) == 0;
            if (!named)
                p.def = def.columns[i];
        }
        plan << p;
    }
    return plan;
}

// Null is always Blank, whatever the type. When a forced conversion fails (a Number column given
// 'n/a', a Date column given unparsable text), the break falls to the second switch. That switch
// picks the kind from the value's own type, so 'n/a' ends up a Text cell.
Cell toCell(const QVariant &v, int forced)
{
    Cell c;
    if (v.isNull())
        return c;
    const int id = v.typeId();
    switch (forced) {
    case ReportColumnDef::Text:
        c.kind = CellKind::Text;
        // Doubles are printed with 15 significant digits, so 0.1+0.2 shows as 0.3 rather than a
        // longer form.
        c.text = id == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
        return c;
    case ReportColumnDef::Number:
    case ReportColumnDef::Amount: {
        bool ok = false;
        const double d = id == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        if (ok) {
            c.kind = CellKind::Number;
            c.number = d;
            return c;
        }
        break; // not a number: kept as the text it is
    }
    case ReportColumnDef::Date: {
        bool ok = false;
        if (id == QMetaType::QDate) {
            c.when = WallDateTime::fromDate(v.toDate());
            ok = c.when.valid;
        } else if (id == QMetaType::QDateTime) {
            c.when = WallDateTime::fromDateTime(v.toDateTime());
            ok = c.when.valid;
        } else {
            // The source text is kept so that appendCellText can copy it unchanged when it is
            // already in the written form.
            c.text = v.toString();
            ok = ParseWallDateTime(c.text, c.when);
        }
        if (ok) {
            c.kind = c.when.hasTime() ? CellKind::DateTime : CellKind::Date;
            return c;
        }
        // Cleared so that the fallback below carries no text left from the failed parse.
        c.text.clear();
        break;
    }
    default:
        break;
    }
    // The value's own type decides when no forced type applied or the forced conversion failed;
    // any type not listed becomes text.
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        c.kind = CellKind::Number;
        c.number = v.toDouble();
        return c;
    case QMetaType::Bool:
        c.kind = CellKind::Bool;
        c.number = v.toBool() ? 1 : 0;
        return c;
    case QMetaType::QDate:
        c.kind = CellKind::Date;
        c.when = WallDateTime::fromDate(v.toDate());
        return c;
    case QMetaType::QDateTime:
        c.when = WallDateTime::fromDateTime(v.toDateTime());
        // Date or DateTime follows hasTime, as in the forced Date case.
        c.kind = c.when.hasTime() ? CellKind::DateTime : CellKind::Date;
        return c;
    default:
        c.kind = CellKind::Text;
        c.text = v.toString();
        return c;
    }
}

// Two decimals, as an amount is shown; -0.00 is 0.00.
double cents(double value) { return std::round(value * 100) / 100 + 0.0; }

// The field of a text report; a date read from text that is already in the written form is
// copied as it is.
void appendCellText(QByteArray &out, const Cell &c, int type)
{
    switch (c.kind) {
    case CellKind::Blank:
        return;
    case CellKind::Number:
        // Amount columns always show two decimals through cents: 12.5 becomes 12.50 and -0.001
        // becomes 0.00.
        if (type == ReportColumnDef::Amount)
            out += QByteArray::number(cents(c.number), 'f', 2);
        else
            AppendNumberText(out, c.number);
        return;
    case CellKind::Bool:
        // Truth values are written as 1 or 0.
        out += c.number != 0 ? '1' : '0';
        return;
    case CellKind::Date:
    case CellKind::DateTime: {
        // Trimmed so that blanks around the source text do not stop the copy check; the trimmed
        // text is what gets copied.
        const QStringView source = QStringView(c.text).trimmed();
        if (IsWallDateTimeText(source, c.when))
            AppendFieldText(out, source);
        else
            c.when.appendText(out);
        return;
    }
    case CellKind::Text:
        AppendFieldText(out, c.text);
        return;
    }
}

// Called after the row loop, because next() returning false does not tell the end of the rows from
// a failed fetch; an error becomes a Database AppError.
void checkQuery(const QSqlQuery &query)
{
    if (query.lastError().isValid())
        throw AppError(ErrorNumber::Database,
                       QStringLiteral("Reading the report's rows failed: %1").arg(query.lastError().text()));
}

// Zero-based column index to letters in bijective base 26. Col 0 gives A and col 25 gives Z. Col
// 27 starts with n=28, which prepends 'B', then n=1 prepends 'A', giving AB.
QString columnLetters(int col)
{
    QString s;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar('A' + (n - 1) % 26));
    return s;
}

// The frozen cell: none, under the header (a truth value), or the cell given ("B3").
bool freezeCell(const QString &stored, int headerRow, int &row, int &col)
{
    // Up to three letters and seven digits, with blanks allowed around them; anything else is read
    // as a truth value.
    static const QRegularExpression cellRef(QStringLiteral("^\\s*([A-Za-z]{1,3})([0-9]{1,7})\\s*$"));
    const QRegularExpressionMatch m = cellRef.match(stored);
    if (m.hasMatch()) {
        int c = 0;
        // Letters are read as base 26 with A=1: 'B3' gives c=2, so col 1 and row 2, both
        // zero-based.
        for (QChar ch : m.captured(1).toUpper())
            c = c * 26 + (ch.unicode() - 'A' + 1);
        row = m.captured(2).toInt() - 1;
        col = c - 1;
        // A cell outside the sheet would be written as given, into a file that cannot be opened.
        if (row < 0 || row >= int(LXW_ROW_MAX) || col >= LXW_COL_MAX)
            return false;
        // A1 freezes nothing, so it reports no freeze.
        return row > 0 || col > 0;
    }
    // Not a cell reference: a setting SettingIsOn does not read as on, with false as its default,
    // gives no freeze.
    if (!SettingIsOn(stored, false))
        return false;
    // On: freezes just below the header, so with a title the header is on row 2, frow is 3 and
    // rows 0 to 2 stay in view.
    row = headerRow + 1;
    col = 0;
    return true;
}

// Owns the workbook until WriteWorkbook hands it to workbook_close; a throw before that frees it
// here.
struct WorkbookCloser {
    lxw_workbook *wb = nullptr;
    ~WorkbookCloser()
    {
        if (wb)
            lxw_workbook_free(wb); // an abandoned workbook: nothing more is written
    }
};

// `what` names the step or row for the message, and the library's own error text follows it.
[[noreturn]] void fail(lxw_error e, const QString &what)
{
    throw AppError(ErrorNumber::Generic,
                   QStringLiteral("The workbook could not be written (%1): %2").arg(what, QString::fromUtf8(lxw_strerror(e))));
}

void check(lxw_error e, const QString &what)
{
    if (e != LXW_NO_ERROR)
        fail(e, what);
}

// `text` as UTF-8 in `buffer`, which is kept from cell to cell so that a cell costs no allocation.
const char *utf8(QByteArray &buffer, QStringView text)
{
    buffer.resize(0); // keeps its room
    AppendUtf8(buffer, text);
    // The pointer stays valid only until the next call with the same buffer, so it must be used
    // before the next cell is converted.
    return buffer.constData();
}

} // namespace

// Each forbidden or control character becomes '_' and apostrophes at the edges are stripped,
// before trimming and cutting to 31. So 'Q1/Q2' becomes 'Q1_Q2', and a name of blanks only becomes
// Sheet1.
QString SafeSheetName(const QString &name)
{
    QString s = name;
    for (QChar &c : s)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    s = s.trimmed().left(31);
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

// Checks run in a fixed order (blank, length, characters, edge apostrophes), and only the first
// failure is reported.
QString SheetNameProblem(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (name.trimmed().isEmpty())
        return QStringLiteral("it is blank");
    if (name.size() > 31)
        return QStringLiteral("it has %1 characters; a sheet name has at most 31").arg(name.size());
    QString bad;
    // Each bad character is listed once, in first-seen order. A control character is shown as its
    // Unicode control picture, so a tab (9) appears as U+2409.
    for (const QChar c : name)
        if ((QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32) && !bad.contains(c))
            bad += c.unicode() < 32 ? QChar(u'\u2400' + c.unicode()) : c;
    if (!bad.isEmpty())
        return QStringLiteral("it holds %1; a sheet name holds none of [ ] : * ? / \\").arg(bad);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("it begins or ends with an apostrophe");
    return {};
}

qint64 WriteWorkbook(const QString &path, const ReportDefinition &def, QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    const QList<ColumnPlan> plan = planColumns(def, record);
    const int ncols = plan.size();
    // Checked before the file is created, so a result that is too wide leaves no file behind.
    if (ncols > LXW_COL_MAX)
        throw AppError(ErrorNumber::InvalidArgument,
                       QStringLiteral("The report returns %1 columns; a worksheet holds %2.").arg(ncols).arg(LXW_COL_MAX));

    // Declared before closer so that it outlives the workbook, since options.tmpdir points into
    // its bytes.
    QByteArray tmpdir = QDir::tempPath().toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = tmpdir.data();
    // ZIP64 lets the file grow past the 4 GB limit of plain zip.
    options.use_zip64 = LXW_TRUE;
    WorkbookCloser closer;
    closer.wb = workbook_new_opt(path.toUtf8().constData(), &options);
    if (!closer.wb)
        throw AppError(ErrorNumber::Generic, QStringLiteral("The workbook '%1' could not be created.").arg(path));
    lxw_workbook *wb = closer.wb;
    const QByteArray sheetName = SafeSheetName(def.sheet.sheetName.isEmpty() ? def.name : def.sheet.sheetName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
    if (!ws)
        throw AppError(ErrorNumber::Generic, QStringLiteral("The worksheet could not be added to the workbook."));

    const QByteArray fontName = def.sheet.fontName.trimmed().toUtf8();
    // A size of zero or less keeps the library's default size.
    const double fontSize = def.sheet.fontSize > 0 ? def.sheet.fontSize : 0;
    auto newFormat = [&] {
        lxw_format *f = workbook_add_format(wb);
        if (!fontName.isEmpty())
            format_set_font_name(f, fontName.constData());
        if (fontSize > 0)
            format_set_font_size(f, fontSize);
        return f;
    };
    // Cells without a font of their own are written without a format: this writer looks a
    // format up by hashing it on every cell, which is most of its time on large reports.
    lxw_format *plain = fontName.isEmpty() && fontSize <= 0 ? nullptr : newFormat();
    lxw_format *date = newFormat();
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = newFormat();
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *header = newFormat();
    format_set_bold(header);
    lxw_format *total = newFormat();
    format_set_bold(total);
    lxw_format *amount = newFormat();
    format_set_num_format(amount, "#,##0.00");
    lxw_format *amountTotal = newFormat();
    format_set_bold(amountTotal);
    format_set_num_format(amountTotal, "#,##0.00");
    lxw_format *title = newFormat();
    format_set_bold(title);
    // The title is four points larger than the body font, or 15 when no size is set.
    format_set_font_size(title, (fontSize > 0 ? fontSize : 11) + 4);

    if (!SettingIsOn(def.sheet.showGridLines, true))
        worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);

    for (int c = 0; c < ncols; ++c) {
        const ReportColumnDef &d = plan[c].def;
        // Widths are capped at 255; zero or less keeps the library's default width.
        const double width = d.width > 0 ? qMin(d.width, 255) : LXW_DEF_COL_WIDTH;
        lxw_row_col_options opt{};
        opt.hidden = d.hide ? 1 : 0;
        // Hidden columns are still written; only their visibility is set.
        check(worksheet_set_column_opt(ws, c, c, width, plain, &opt), QStringLiteral("column settings"));
    }

    lxw_row_t row = 0;
    const QString titleText = def.sheet.reportTitle.trimmed();
    if (!titleText.isEmpty()) {
        check(worksheet_write_string(ws, row, 0, titleText.toUtf8().constData(), title), QStringLiteral("title"));
        row += 2; // a blank row between the title and the table
    }
    // headerRow is 0 without a title and 2 with one; the sum formulas and the default freeze both
    // count from it.
    const lxw_row_t headerRow = row;
    for (int c = 0; c < ncols; ++c)
        check(worksheet_write_string(ws, headerRow, c, plan[c].header.toUtf8().constData(), header),
              QStringLiteral("header"));
    ++row;

    QList<double> sums(ncols, 0.0);
    bool anySum = false;
    for (const ColumnPlan &p : plan)
        anySum = anySum || p.def.autoSum;
    qint64 rows = 0;
    // Rows are zero-based, so LXW_ROW_MAX-1 is the last index. When any column sums, one more row
    // is kept free for the totals.
    const lxw_row_t lastAllowed = LXW_ROW_MAX - 1 - (anySum ? 1 : 0);
    QByteArray cellBytes;
    while (query.next()) {
        if (row > lastAllowed)
            throw AppError(ErrorNumber::InvalidArgument,
                           QStringLiteral("The report returns more rows than a worksheet holds (%1).").arg(LXW_ROW_MAX));
        for (int c = 0; c < ncols; ++c) {
            const Cell cell = toCell(query.value(c), plan[c].def.type);
            lxw_error e = LXW_NO_ERROR;
            switch (cell.kind) {
            case CellKind::Blank:
                break;
            case CellKind::Number:
                e = worksheet_write_number(ws, row, c, cell.number,
                                           plan[c].def.type == ReportColumnDef::Amount ? amount : plain);
                // The running sum serves only as the cached result of the total's formula, and it
                // adds the unrounded cell values.
                if (plan[c].def.autoSum)
                    sums[c] += cell.number;
                break;
            case CellKind::Bool:
                e = worksheet_write_boolean(ws, row, c, int(cell.number), plain);
                break;
            case CellKind::Date:
            case CellKind::DateTime: {
                const WallDateTime &w = cell.when;
                // Milliseconds become the fraction of the seconds field, so 12:30:05.250 is
                // written as 5.25 seconds.
                lxw_datetime dt{w.year, w.month, w.day, w.hour, w.minute, w.second + w.msec / 1000.0};
                e = worksheet_write_datetime(ws, row, c, &dt, cell.kind == CellKind::Date ? date : dateTime);
                break;
            }
            case CellKind::Text:
                // Text is cut to MaxCellText units, then converted into the shared cellBytes
                // buffer.
                e = worksheet_write_string(ws, row, c, utf8(cellBytes, QStringView(cell.text).left(MaxCellText)), plain);
                break;
            }
            if (e != LXW_NO_ERROR)
                fail(e, QStringLiteral("row %1").arg(rows + 1));
        }
        ++row;
        ++rows;
    }
    checkQuery(query);
    const lxw_row_t lastDataRow = row - 1; // the header row when there is no data
    // Rows are flushed as they go: the filter range must be given while its last row is current.
    if (SettingIsOn(def.sheet.showAutoFilters, false) && ncols > 0)
        check(worksheet_autofilter(ws, headerRow, 0, lastDataRow, ncols - 1), QStringLiteral("auto filter"));

    // The total row sits directly under the last data row, or under the header when there are no
    // rows.
    if (anySum) {
        bool labelled = false;
        for (int c = 0; c < ncols; ++c) {
            if (plan[c].def.autoSum) {
                const QString col = columnLetters(c);
                const bool isAmount = plan[c].def.type == ReportColumnDef::Amount;
                lxw_format *format = isAmount ? amountTotal : total;
                if (rows > 0) {
                    // Formula rows are 1-based: with no title, headerRow 0 and 10 data rows give
                    // =SUM(B2:B11) for column 1.
                    const QString formula = QStringLiteral("=SUM(%1%2:%1%3)").arg(col).arg(headerRow + 2).arg(lastDataRow + 1);
                    // The value shown until the sheet is recalculated: amounts add up to whole cents.
                    check(worksheet_write_formula_num(ws, row, c, formula.toUtf8().constData(), format,
                                                      isAmount ? cents(sums[c]) : sums[c]),
                          QStringLiteral("totals"));
                } else {
                    // With no data the range would start below the header and end on it, so a
                    // plain 0 is written instead.
                    check(worksheet_write_number(ws, row, c, 0, format), QStringLiteral("totals"));
                }
            } else if (!labelled && c == 0) {
                // The 'Total' label goes only in the first column, and only when that column does
                // not sum.
                check(worksheet_write_string(ws, row, c, "Total", total), QStringLiteral("totals"));
                labelled = true;
            }
        }
    }

    int frow = 0, fcol = 0;
    if (freezeCell(def.sheet.freezPanel, int(headerRow), frow, fcol))
        worksheet_freeze_panes(ws, frow, fcol);

    lxw_workbook *toClose = closer.wb;
    closer.wb = nullptr; // workbook_close frees it, also when it fails
    check(workbook_close(toClose), path);
    // Counts data rows only, not the title, header or total rows.
    return rows;
}

qint64 WriteTextFile(const QString &path, const ReportDefinition &def, QSqlQuery &query)
{
    const QList<ColumnPlan> plan = planColumns(def, query.record());
    QFile file(path);
    // Unbuffered because the function batches its own output in `buffer`, so each flush is one
    // write call.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw AppError(ErrorNumber::Generic,
                       QStringLiteral("The file '%1' cannot be written: %2").arg(path, file.errorString()));
    // Hidden columns are dropped from the header and the rows alike, so fields in a line follow
    // `shown`, not the query's positions.
    QList<int> shown;
    for (int c = 0; c < plan.size(); ++c)
        if (!plan[c].def.hide)
            shown << c;
    // Rows gather until the buffer reaches 64 KiB; the 4096 extra bytes reserved let a row cross
    // that mark by up to 4 KiB without a reallocation.
    constexpr qsizetype Chunk = 1 << 16;
    QByteArray buffer;
    buffer.reserve(Chunk + 4096);
    auto flush = [&] {
        // A short write counts as a failure, and the message carries QFile's error text.
        if (file.write(buffer) != buffer.size())
            throw AppError(ErrorNumber::Generic,
                           QStringLiteral("The file '%1' cannot be written: %2").arg(path, file.errorString()));
        buffer.resize(0);
    };
    for (int i = 0; i < shown.size(); ++i) {
        if (i > 0)
            buffer += '\t';
        AppendFieldText(buffer, plan[shown[i]].header);
    }
    buffer += '\n';
    qint64 rows = 0;
    // 24 bytes hold any 64-bit integer: 20 digits for the largest unsigned value, or 19 plus a
    // sign for the smallest signed one.
    char digits[24];
    while (query.next()) {
        for (int i = 0; i < shown.size(); ++i) {
            if (i > 0)
                buffer += '\t';
            const int c = shown[i];
            const QVariant v = query.value(c);
            const int id = v.typeId();
            // Whole numbers keep every digit (a double would round ids beyond 2^53).
            if (plan[c].def.type == ReportColumnDef::Auto && !v.isNull()
                && (id == QMetaType::LongLong || id == QMetaType::ULongLong || id == QMetaType::Int)) {
                // Int is widened through toLongLong; only ULongLong needs the unsigned path to
                // keep values above the signed maximum.
                const auto r = id == QMetaType::ULongLong ? std::to_chars(digits, digits + sizeof digits, v.toULongLong())
                                                          : std::to_chars(digits, digits + sizeof digits, v.toLongLong());
                buffer.append(digits, r.ptr - digits);
            } else {
                // Every other value goes through toCell, so typed columns convert the same way as
                // for the workbook.
                appendCellText(buffer, toCell(v, plan[c].def.type), plan[c].def.type);
            }
        }
        buffer += '\n';
        // Checked only after a whole row, so every write ends at a line end.
        if (buffer.size() >= Chunk)
            flush();
        ++rows;
    }
    checkQuery(query);
    // Writes the tail, which is empty when the buffer was just flushed; an empty write passes the
    // size check.
    flush();
    // Checked once more after the last write, before close, so an error the device recorded still
    // throws.
    if (file.error() != QFileDevice::NoError)
        throw AppError(ErrorNumber::Generic,
                       QStringLiteral("The file '%1' cannot be written: %2").arg(path, file.errorString()));
    file.close();
    return rows;
}
