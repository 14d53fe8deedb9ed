/*
 * Declares the read-only user list dialog, which borrows the UserRegistry by reference and uses it
 * up to its destructor, so the registry must outlive the dialog.
 */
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

    void closeList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showUsers();
    void fitColumns();

    QLabel* m_userCount;
    QTableView* m_userGrid;
    UserRegistry& m_registry;
};
