#pragma once

#include <QDialog>

class QLabel;
class QTableView;
class UserRegistry;

// Lists every registered user with position and project, read-only.
class UserListDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserListDialog(UserRegistry& registry, QWidget* parent = nullptr);
    ~UserListDialog() override;

    void btnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    QLabel* lblUsersCount;
    QTableView* m_userGrid;
    UserRegistry& m_registry;
};
