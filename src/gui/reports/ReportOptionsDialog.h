#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QKeyEvent;
class Session;

// Chooses the paper of the one-day sheet, whether the report footers carry
// the maker's credit line and whether the day's photos follow its sheets.
// Changes the session's report options only when Apply is pressed, and stays
// open for more changes until Close.
class ReportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportOptionsDialog(Session& session, QWidget* parent = nullptr);

    // The selected item of the output type group: 0 for A4, 1 for A3.
    int paperIndex() const;

    void apply();
    void closeDialog();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showOptions();

    Session& m_session;
    QButtonGroup* m_paper;
    QCheckBox* m_printCredit;
    QCheckBox* m_printPhotos;
};
