#pragma once

#include "reports/PreparedReport.h"
#include "reports/ReportTemplate.h"

#include <QHash>
#include <QString>
#include <functional>

class DataSet;

// Feeds the data bands of a report from a data set. The range says which rows:
// from the first row or from the row current when preparing begins, to the last
// row or just that one row.
class ReportDataBinding {
public:
    enum RangeBegin { rbFirst, rbCurrent };
    enum RangeEnd { reLast, reCurrent };

    // dataSetName is "Module.dataSet", resolved by the report when it prepares.
    ReportDataBinding(QString name, QString dataSetName) : m_name(std::move(name)), m_dataSet(std::move(dataSetName)) {}

    const QString& name() const { return m_name; }
    const QString& dataSetName() const { return m_dataSet; }

    RangeBegin RangeBegin = rbFirst;
    RangeEnd RangeEnd = reLast;

private:
    QString m_name;
    QString m_dataSet;
};

// A report: a template, its variables and the bindings and data sets its bands
// and texts name. prepare() lays it out into pages.
//
// Texts print [expressions]: a variable, a field "Module.dataSet."field"" of a
// data set's current row, or PAGE#, the page number. A variable's value is
// itself an expression of one of three forms only: a text in single quotes is a
// constant (everything between the outer quotes, printed as it stands), a text
// in square brackets is a field reference, and the empty text prints nothing.
// Values taken from the data are printed, never evaluated.
class Report {
public:
    using DataSetResolver = std::function<DataSet*(const QString& dataSetName)>;
    // Called with the number of pages laid out so far; returning false stops.
    using Progress = std::function<bool(int pages)>;

    Report(QString name, ReportTemplate layout);

    const QString& name() const { return m_name; }
    const ReportPageSetup& pageSetup() const { return m_template.page; }

    void setVariable(const QString& name, const QString& value);

    // Raised at the start of every preparation, before any page is laid out.
    std::function<void(Report&)> onBeginDoc;
    // Raised when every page is laid out (not when progress stopped it); it may
    // add pages of its own after them.
    std::function<void(Report&)> onEndDoc;
    void appendPages(std::vector<PreparedPage> pages);

    void addBinding(ReportDataBinding* binding);
    ReportDataBinding* binding(const QString& name) const;
    void setDataSetResolver(DataSetResolver resolver) { m_resolver = std::move(resolver); }

    // Lays out every page, and lists the boxes whose text did not all fit
    // (prepared().cuts) with the caption of their master row and their own.
    // Raises DataError when a text names an unknown variable or field, or a
    // band an unknown binding. Returns false when progress stopped it; the
    // pages laid out so far are kept.
    bool prepare(const Progress& progress = {});
    const PreparedReport& prepared() const { return m_prepared; }

private:
    friend class ReportLayoutRun;
    QString m_name;
    ReportTemplate m_template;
    QHash<QString, QString> m_variables;
    QHash<QString, ReportDataBinding*> m_bindings;
    DataSetResolver m_resolver;
    PreparedReport m_prepared;
};
