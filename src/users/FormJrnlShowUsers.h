/*
 * Declares the read-only dialog that lists every registered user, with a label and a table view;
 * showEvent is overridden, and FormCreate and FormShow are private helpers.
 */
#pragma once

#include <QDialog>

class QLabel;
class QTableView;

// Lists every registered user with position and project, read-only.
class TJrnlShowUsersForm : public QDialog {
    Q_OBJECT
public:
    explicit TJrnlShowUsersForm(QWidget* parent = nullptr);
    ~TJrnlShowUsersForm() override;

    void btnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    QLabel* lblUsersCount;
    QTableView* ehdbgdAllUsers;
};

extern TJrnlShowUsersForm* JrnlShowUsersForm;
