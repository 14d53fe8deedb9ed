/*
 * Lays out a report template as prepared pages by walking each design page band by band.
 * ReportLayoutRun keeps the page cursor, the headers to repeat and the caption of the current
 * master row. For each design page it places the fixed objects and headers, then each master row
 * with its detail rows, then the summary. A new page starts whenever a band does not fit, and each
 * page gets its footer at the bottom. Bracketed expressions in text are replaced by the page
 * number, variables or data-set fields, and boxes whose text was cut are recorded. Report::prepare
 * drives it and returns false when the progress callback stops it.
 */
#include "reports/ReportEngine.h"

#include "core/DataError.h"
#include "core/DateText.h"
#include "reports/ReportText.h"
#include "store/DataSet.h"

#include <QRegularExpression>

namespace {

// [PAGE#] prints the count of pages prepared so far, which is the number of the page being filled.
const QString PageNumber = QStringLiteral("PAGE#");

// Preparation stopped by its progress callback.
struct Stopped {};

// Returns the first band of the kind; any later band of the same kind on the design page is
// ignored.
const ReportBand* bandOf(const ReportDesignPage& page, ReportBandKind kind) {
    for (const ReportBand& band : page.bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

// The text a field prints: text as stored, numbers in plain digits (an empty
// number prints 0), dates in the short date form.
QString fieldText(const Field* field) {
    // Numbers are tested before the null check because a null number prints 0, while any other
    // null field prints empty.
    if (field->type() == FieldType::Integer || field->type() == FieldType::SmallInt ||
        field->type() == FieldType::AutoInc)
        return QString::number(field->isNull() ? 0 : field->asInteger());
    if (field->isNull())
        return {};
    if (field->type() == FieldType::DateTime)
        return shortDateText(field->asDateTime().date());
    return field->asString();
}

} // namespace

// One preparation of a report: the pages so far, the position on the current
// page and the rows being printed.
class ReportLayoutRun {
public:
    // The progress callback is held by reference; prepare keeps it alive for the whole run.
    ReportLayoutRun(Report& report, const Report::Progress& progress) : m_report(report), m_progress(progress) {}

    void run() {
        for (const ReportDesignPage& page : m_report.m_template.designPages)
            runDesignPage(page);
    }

private:
    // A range of record numbers of one data set. An inactive or empty set keeps first 0 and last
    // -1, so loops over the range run zero times.
    struct Rows {
        DataSet* dataSet = nullptr;
        int first = 0;
        int last = -1;
        bool backToCurrent = false; // the range ends on the row current at the start
        int current = -1;
        // moves is false only when the range is the single current row, e.g. first = last =
        // current = 4; then setRecNo is never called at all.
        bool moves() const { return first != last || first != current; }
        void moveTo(int row) const {
            if (moves())
                dataSet->setRecNo(row);
        }
        // A range that ends on the current row puts the data set back there.
        void leave() const {
            // Only a range that ends on the current row restores it; a range ending on the last
            // record leaves the set there.
            if (dataSet && backToCurrent && moves())
                dataSet->setRecNo(current);
        }
    };

    void runDesignPage(const ReportDesignPage& page) {
        m_design = &page;
        m_pageHeader = bandOf(page, ReportBandKind::PageHeader);
        m_masterHeader = bandOf(page, ReportBandKind::MasterHeader);
        m_detailHeader = bandOf(page, ReportBandKind::DetailHeader);
        m_pageFooter = bandOf(page, ReportBandKind::PageFooter);
        // The flags start cleared so that headers from the previous design page are not repeated
        // on this one's pages.
        m_inMaster = false;
        m_inDetail = false;
        const ReportBand* master = bandOf(page, ReportBandKind::MasterData);
        const ReportBand* detail = bandOf(page, ReportBandKind::DetailData);
        const ReportBand* summary = bandOf(page, ReportBandKind::ReportSummary);

        // Each design page opens a fresh page; true places its fixed objects there, and never on
        // overflow pages.
        startPage(true);
        if (master) {
            Rows rows = rowsOf(master->binding);
            for (int row = rows.first; row <= rows.last; ++row) {
                rows.moveTo(row);
                Rows details;
                if (detail)
                    details = rowsOf(detail->binding);
                const bool hasDetails = details.last >= details.first;
                // With a detail band, a master row without details is skipped unless
                // printIfDetailEmpty is set; without a detail band, every master row prints.
                if (detail && !hasDetails && !master->printIfDetailEmpty)
                    continue;
                // Room is asked for the header and the first row together, so the header is never
                // left alone at a page's bottom. On later pages startPage repeats the header while
                // m_inMaster holds.
                if (!m_inMaster && m_masterHeader) {
                    ensureRoom(m_masterHeader->height + master->height);
                    printBand(*m_masterHeader);
                }
                m_inMaster = true;
                // m_row is set before the band prints, so cuts in this row's boxes and in its
                // details' boxes name this caption.
                m_row = substitute(master->caption);
                ensureRoom(master->height);
                printBand(*master);
                if (hasDetails)
                    printDetails(*detail, details);
                // No break follows the last row, so the summary can share its page.
                if (master->newPageAfterEachRow && row < rows.last) {
                    finishPage();
                    startPage(false);
                }
            }
            rows.leave();
            m_inMaster = false;
            m_row.clear();
        }
        if (summary) {
            ensureRoom(summary->height);
            printBand(*summary);
        }
        finishPage();
    }

    void printDetails(const ReportBand& detail, const Rows& rows) {
        // Room for the detail header and the first detail row is asked together, for the same
        // reason as with the master header.
        if (m_detailHeader) {
            ensureRoom(m_detailHeader->height + detail.height);
            printBand(*m_detailHeader);
        }
        m_inDetail = true;
        for (int row = rows.first; row <= rows.last; ++row) {
            rows.moveTo(row);
            ensureRoom(detail.height);
            printBand(detail);
        }
        // Cleared before the master row goes on, so a page break after the details does not repeat
        // the detail header.
        m_inDetail = false;
        rows.leave();
    }

    Rows rowsOf(const QString& bindingName) {
        ReportDataBinding* binding = m_report.binding(bindingName);
        if (!binding)
            throw DataError(QStringLiteral("报表“%1”中没有数据“%2”。").arg(m_report.m_name, bindingName));
        Rows rows;
        rows.dataSet = dataSet(binding->dataSetName());
        // An inactive or empty set returns the empty default range, with current left at -1.
        if (!rows.dataSet->isActive() || rows.dataSet->isEmpty())
            return rows;
        rows.current = rows.dataSet->recNo();
        // Worked example: with rbFirst and reLast on 5 records and current 2, rows run 0..4 and
        // the set stays on record 4. With reCurrent the range is 0..2, and leave puts the set back
        // on 2.
        rows.first = binding->RangeBegin == ReportDataBinding::rbFirst ? 0 : rows.current;
        rows.last = binding->RangeEnd == ReportDataBinding::reLast ? rows.dataSet->recordCount() - 1 : rows.current;
        rows.backToCurrent = binding->RangeEnd == ReportDataBinding::reCurrent;
        return rows;
    }

    DataSet* dataSet(const QString& name) const {
        // A missing resolver and a name the resolver does not know both raise the same error.
        DataSet* found = m_report.m_resolver ? m_report.m_resolver(name) : nullptr;
        if (!found)
            throw DataError(QStringLiteral("报表“%1”找不到数据集“%2”。").arg(m_report.m_name, name));
        return found;
    }

    // ---- pages ----

    double footerTop() const {
        const ReportPageSetup& setup = m_report.m_template.page;
        const double bottom = setup.pageHeight() - setup.marginBottom;
        // Bands must end at or above this line; the footer fills the space below it, down to the
        // bottom margin.
        return m_pageFooter ? bottom - m_pageFooter->height : bottom;
    }

    void startPage(bool firstOfDesignPage) {
        const ReportPageSetup& setup = m_report.m_template.page;
        m_report.m_prepared.pages.push_back(PreparedPage::ofPaper(setup));
        m_cursor = setup.marginTop;
        // Fixed objects are placed with top 0, so their y is measured from the paper's top, not
        // from the margin.
        if (firstOfDesignPage)
            for (const ReportObject& object : m_design->fixed)
                place(object, 0);
        if (m_pageHeader)
            printBand(*m_pageHeader);
        // Continued master and detail sections repeat their headers below the page header, in that
        // order.
        if (m_inMaster && m_masterHeader)
            printBand(*m_masterHeader);
        if (m_inDetail && m_detailHeader)
            printBand(*m_detailHeader);
    }

    void finishPage() {
        if (m_pageFooter) {
            // The footer goes at footerTop whatever the cursor is, so it sits at the same height
            // on every page.
            m_cursor = footerTop();
            printBand(*m_pageFooter);
        }
        // The callback gets the number of pages prepared. If it returns false, Stopped unwinds to
        // prepare, leaving the pages laid out so far.
        if (m_progress && !m_progress(static_cast<int>(m_report.m_prepared.pages.size())))
            throw Stopped();
    }

    // Starts a new page when a band of this height does not fit on this one; a
    // band taller than an empty page is printed anyway.
    void ensureRoom(double height) {
        // Worked example: with footerTop 270, the cursor at 250 and a band of 30, 280 > 270, so a
        // new page starts. If the cursor were still at firstBandTop, a new page would give no more
        // room, so the band prints here.
        if (m_cursor + height <= footerTop() || m_cursor <= firstBandTop())
            return;
        finishPage();
        startPage(false);
    }

    double firstBandTop() const {
        return m_report.m_template.page.marginTop + (m_pageHeader ? m_pageHeader->height : 0);
    }

    void printBand(const ReportBand& band) {
        // The boxes of a row and of its detail rows belong to the row.
        const bool ofRow = band.kind == ReportBandKind::MasterData || band.kind == ReportBandKind::DetailHeader ||
                           band.kind == ReportBandKind::DetailData;
        for (const ReportObject& object : band.objects)
            place(object, m_cursor, ofRow ? m_row : QString());
        m_cursor += band.height;
    }

    // Every object becomes an item, lines included; only text boxes get substitution, layout and
    // cut tracking.
    void place(const ReportObject& object, double top, const QString& row = {}) {
        PreparedItem item;
        item.kind = object.kind;
        item.name = object.name;
        item.rect = QRectF(object.x, top + object.y, object.w, object.h);
        item.frame = object.frame;
        item.fill = object.fill;
        item.font = object.font;
        PreparedReport& prepared = m_report.m_prepared;
        if (object.kind == ReportObject::Kind::Text) {
            item.text = substitute(object.text);
            bool cut = false;
            item.lines = layoutBoxText(object, item.rect, item.text, &cut);
            // The cut records items.size() before the push_back below, which is the index this
            // item is about to take.
            if (cut)
                prepared.cuts.push_back({int(prepared.pages.size()) - 1, int(prepared.pages.back().items.size()), row,
                                         substitute(object.caption)});
        }
        prepared.pages.back().items.push_back(std::move(item));
    }

    // ---- expressions ----

    QString substitute(const QString& text) const {
        QString out;
        qsizetype from = 0;
        // Each [...] is replaced by its trimmed content, evaluated. From an unclosed [ on, the
        // text is copied as it stands. Brackets do not nest: "[a[b]" evaluates "a[b". For example,
        // "第[PAGE#]页" on the third page gives "第3页".
        while (from < text.size()) {
            const qsizetype open = text.indexOf(QLatin1Char('['), from);
            const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
            if (close < 0) {
                out += QStringView(text).mid(from);
                break;
            }
            out += QStringView(text).mid(from, open - from);
            out += evaluate(text.mid(open + 1, close - open - 1).trimmed());
            from = close + 1;
        }
        return out;
    }

    QString evaluate(const QString& expression) const {
        // PAGE# is checked first, then variables, then field references, so a variable named PAGE#
        // is never used.
        if (expression == PageNumber)
            return QString::number(m_report.m_prepared.pages.size());
        const auto variable = m_report.m_variables.constFind(expression);
        if (variable != m_report.m_variables.cend())
            return evaluateValue(expression, *variable);
        return fieldValue(expression);
    }

    // A variable's value: a quoted constant, a bracketed field reference or
    // nothing. The constant is taken as it stands between the outer quotes.
    QString evaluateValue(const QString& name, const QString& value) const {
        if (value.isEmpty())
            return {};
        // For example, 'abc' gives abc; an empty pair of quotes gives an empty string.
        if (value.size() >= 2 && value.front() == QLatin1Char('\'') && value.back() == QLatin1Char('\''))
            return value.mid(1, value.size() - 2);
        if (value.size() >= 2 && value.front() == QLatin1Char('[') && value.back() == QLatin1Char(']'))
            return fieldValue(value.mid(1, value.size() - 2).trimmed());
        throw DataError(QStringLiteral("报表“%1”的变量“%2”的值无法计算：%3").arg(m_report.m_name, name, value));
    }

    QString fieldValue(const QString& reference) const {
        // A reference is two word parts joined by a dot, naming the data set, then a dot and a
        // quoted field name, e.g. A.B."Name" reads field Name of data set A.B.
        static const QRegularExpression pattern(QStringLiteral(R"re(^(\w+\.\w+)\."([^"]+)"$)re"));
        const QRegularExpressionMatch match = pattern.match(reference);
        if (!match.hasMatch())
            throw DataError(QStringLiteral("报表“%1”中的表达式“%2”无法计算。").arg(m_report.m_name, reference));
        DataSet* set = dataSet(match.captured(1));
        const Field* field = set->fieldByName(match.captured(2));
        // An inactive or empty set prints empty rather than reading the field.
        if (!set->isActive() || set->isEmpty())
            return {};
        return fieldText(field);
    }

    Report& m_report;
    const Report::Progress& m_progress;
    const ReportDesignPage* m_design = nullptr;
    const ReportBand* m_pageHeader = nullptr;
    const ReportBand* m_masterHeader = nullptr;
    const ReportBand* m_detailHeader = nullptr;
    const ReportBand* m_pageFooter = nullptr;
    bool m_inMaster = false; // master rows continue: repeat the master header
    bool m_inDetail = false; // detail rows continue: repeat the detail header
    QString m_row;           // the caption of the master row being printed
    // The top of the next band, in report units from the paper's top.
    double m_cursor = 0;
};

Report::Report(QString name, ReportTemplate layout) : m_name(std::move(name)), m_template(std::move(layout)) {}

void Report::setVariable(const QString& name, const QString& value) {
    m_variables.insert(name, value);
}

void Report::addBinding(ReportDataBinding* binding) {
    m_bindings.insert(binding->name(), binding);
}

ReportDataBinding* Report::binding(const QString& name) const {
    return m_bindings.value(name);
}

bool Report::prepare(const Progress& progress) {
    // Every prepare starts from an empty prepared report, dropping pages and cuts from earlier
    // runs.
    m_prepared = PreparedReport();
    if (onBeginDoc)
        onBeginDoc(*this);
    ReportLayoutRun run(*this, progress);
    try {
        run.run();
    } catch (const Stopped&) {
        // When stopped, onEndDoc is not called, and m_prepared keeps the pages laid out until
        // then.
        return false;
    }
    if (onEndDoc)
        onEndDoc(*this);
    return true;
}

void Report::appendPages(std::vector<PreparedPage> pages) {
    // Pages are appended after the prepared ones without adding cuts, so the page indexes of
    // existing cuts stay valid.
    for (PreparedPage& page : pages)
        m_prepared.pages.push_back(std::move(page));
}
