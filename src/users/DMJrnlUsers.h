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

    const QString& registryPath() const { return UsersDbPath; }

private:
    void openUsers(const QString& sql, const QVariantList& params = {});
    void storeCurUser();
    QString freeFileName();

    QString UsersDbPath;
    std::unique_ptr<Connection> adoconUsers;
};

extern TJrnlUsersDataModule* JrnlUsersDataModule;
