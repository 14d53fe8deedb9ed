#pragma once

#include "store/DataSet.h"

#include <QObject>
#include <memory>

class Connection;

// The user registry: adds, counts, lists, checks and updates the registered
// users. Input and output go through the sign-in state (CurUser).
class TJrnlUsersDataModule : public QObject {
    Q_OBJECT
public:
    explicit TJrnlUsersDataModule(QObject* parent = nullptr);
    ~TJrnlUsersDataModule() override;

    DataSet* adodsUsers;

    void DataModuleCreate();
    void AddUser();
    int UserCount();
    void OpenUserList();
    bool CheckLogin(const QString& name, const QString& password);
    void UpdateUser(const QString& oldName);
    bool UserExists();
    void CloseUsers();

    // Whether a user other than the one named ownName goes by name, letter case
    // ignored as in every lookup by name; a user may change the case of his own.
    bool NameTakenByOther(const QString& name, const QString& ownName);
    // Takes back a registration whose diary file could not be made, so that no
    // row names a diary that is not there.
    void RemoveUser(const QString& fileName);

    const QString& registryPath() const { return UsersDbPath; }

private:
    void openUsers(const QString& sql, const QVariantList& params = {});
    void storeCurUser();
    QString freeFileName();

    QString UsersDbPath;
    std::unique_ptr<Connection> adoconUsers;
};

extern TJrnlUsersDataModule* JrnlUsersDataModule;
