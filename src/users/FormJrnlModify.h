#pragma once

#include "users/FormJrnlNewUser.h"

#include <QDialog>

// Changes the signed-in user's name, password, position, project and notes. His
// diary file stays his: the registry keeps the file name when the name changes.
class TJrnlModifyForm : public QDialog {
    Q_OBJECT
public:
    explicit TJrnlModifyForm(QWidget* parent = nullptr);

    void btnModifyClick();
    void btnCancelClick();

private:
    void FormCreate();

    UserFields m_fields;
};

extern TJrnlModifyForm* JrnlModifyForm;
