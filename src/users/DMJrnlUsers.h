#pragma once

#include "store/DataFolder.h"
#include "store/DataSet.h"

#include <QObject>
#include <memory>

class Connection;
class PgConnection;

// The user registry: adds, counts, lists, checks and updates the registered
// users. Input and output go through the sign-in state (CurUser); the typed
// password (CurUser.Pass) is wiped as soon as it has been hashed or checked.
class TJrnlUsersDataModule : public QObject {
    Q_OBJECT
public:
    explicit TJrnlUsersDataModule(const DataFolder& folder, QObject* parent = nullptr);
    ~TJrnlUsersDataModule() override;

    DataSet* adodsUsers;

    void DataModuleCreate();
    // Registers CurUser with a diary of his own. The diary file is made first,
    // without a name; it is named and on disk before the registry row that
    // names it is stored, both while the registry is held, so registrations
    // from several programs never collide and hold each other up only briefly.
    // On a server the row and the diary's schema are stored in one transaction.
    void AddUser();
    int UserCount();
    void OpenUserList();
    bool CheckLogin(const QString& name, const QString& password);
    void UpdateUser(const QString& oldName);

    // The same without the slow hashing and checking of the password, which a
    // window runs on another thread meanwhile (PasswordHash's functions).
    // AddUser: CurUser registered with the hash of his password.
    void AddHashedUser(const QString& passwordHash);
    // UpdateUser: the stored hash replaced by passwordHash unless it is empty.
    void UpdateHashedUser(const QString& oldName, const QString& passwordHash);
    // CheckLogin: the stored hash of the user called name, empty when there is
    // none; once the password matched it, CompleteLogin signs him in. That
    // fails when his hash has changed meanwhile (or he is gone).
    QString StoredPasswordHash(const QString& name);
    bool CompleteLogin(const QString& name, const QString& checkedHash);
    bool UserExists();
    void CloseUsers();

    // Whether a user other than the one named ownName goes by name, letter case
    // ignored as in every lookup by name; a user may change the case of his own.
    bool NameTakenByOther(const QString& name, const QString& ownName);

    const QString& registryPath() const { return UsersDbPath; }
    const DataFolder& dataFolder() const { return m_folder; }

private:
    void openUsers(const QString& sql, const QVariantList& params = {});
    void connectRegistry();
    // Stores CurUser's details; the password hash only when one is given.
    void storeCurUser(const QString& passwordHash);
    // server null: the registry file's data folder.
    QString freeFileName(PgConnection* server);
    bool registerInTransaction(const QString& passwordHash);
    bool registerOnServer(PgConnection& server, const QString& passwordHash);
    bool stampTaken(PgConnection& server, const QString& fileName);

    static constexpr int MaxRegistrationAttempts = 20;

    DataFolder m_folder;
    QString UsersDbPath;
    std::unique_ptr<Connection> adoconUsers;
};

extern TJrnlUsersDataModule* JrnlUsersDataModule;
