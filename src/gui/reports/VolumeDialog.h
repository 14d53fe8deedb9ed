#pragma once

#include "core/Session.h"
#include "reports/ArchiveVolume.h"

#include <QDialog>
#include <memory>

class DataSet;
class DateRangeBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class DiaryReports;

// Asks what goes into an archive volume of the diary (the dates, or the days
// listed now; the paper; cover, contents, credit line; the first page number),
// says how many days it holds and how many of its range have no entry, and
// previews the volume or saves it as a PDF file.
class VolumeDialog : public QDialog {
    Q_OBJECT
public:
    // `days` is the diary's days as the main window lists them; the paper and
    // the credit line start as the report options have them.
    VolumeDialog(DataSet& days, DiaryReports& reports, ArchiveVolume::Owner owner, const ReportOptions& reportOptions,
                 QWidget* parent = nullptr);

    void preview();
    void saveAsPdf();

private:
    // The days chosen now; raises DataError when the choice holds none.
    VolumeDays chosenDays() const;
    ArchiveVolume::Options options() const;
    std::unique_ptr<ArchiveVolume> makeVolume();
    void updateSummary();

    DataSet& m_days;
    DiaryReports& m_reports;
    ArchiveVolume::Owner m_owner;

    DateRangeBox* m_range;
    QRadioButton* m_a4;
    QRadioButton* m_a3;
    QCheckBox* m_cover;
    QCheckBox* m_contents;
    QCheckBox* m_credit;
    QSpinBox* m_firstPage;
    QLabel* m_summary;
    QPushButton* m_preview;
    QPushButton* m_save;
};
