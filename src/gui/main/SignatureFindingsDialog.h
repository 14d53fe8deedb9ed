#pragma once

#include "users/SignatureChain.h"

#include <QDialog>

class Diary;
class QListWidget;
class QLabel;

// Lists the days whose signatures do not hold, as the check after opening
// found them; a day still in the diary is gone to with a double click or
// Enter. The window stays open beside the main window until closed.
class SignatureFindingsDialog : public QDialog {
    Q_OBJECT
public:
    SignatureFindingsDialog(Diary& diary, QWidget* parent = nullptr);

    void showFindings(const QList<SignatureChain::Finding>& findings);
    // Makes the day of the list's row the diary's current day.
    void goToDay(int row);

private:
    Diary& m_diary;
    QLabel* m_text;
    QListWidget* m_list;
};
