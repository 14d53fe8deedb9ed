#pragma once

#include "gui/users/NewUserDialog.h"

#include <QDialog>

class Session;
class UserRegistry;

// Changes the signed-in user's name, password, position, project and notes. His
// diary file stays his: the registry keeps the file name when the name changes.
class EditUserDialog : public QDialog {
    Q_OBJECT
public:
    EditUserDialog(UserRegistry& registry, Session& session, QWidget* parent = nullptr);

    void saveUser();
    void cancel();

private:
    void showUser();

    UserFields m_fields;
    UserRegistry& m_registry;
    Session& m_session;
};
