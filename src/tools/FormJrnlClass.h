#pragma once

#include <QDialog>

class DBGridEh;
class DBNavigator;

// Keeps the roster of the project's work crews: their names, sizes and persons
// in charge. It edits the diary's roster data set in place.
class TJrnlClassForm : public QDialog {
    Q_OBJECT
public:
    explicit TJrnlClassForm(QWidget* parent = nullptr);

    void btnDeleteClick();
    void btnCloseClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DBGridEh* dbgdehClass;
    DBNavigator* dbnvClass;
};

extern TJrnlClassForm* JrnlClassForm;
