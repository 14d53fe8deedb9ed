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
class UserRegistry : public QObject {
    Q_OBJECT
public:
    explicit UserRegistry(const DataFolder& folder, QObject* parent = nullptr);
    ~UserRegistry() override;

    DataSet* users() const { return m_users; }

    void locateRegistry();
    // Registers CurUser with a diary of his own. The diary file is made first,
    // without a name; it is named and on disk before the registry row that
    // names it is stored, both while the registry is held, so registrations
    // from several programs never collide and hold each other up only briefly.
    // On a server the row and the diary's schema are stored in one transaction.
    // False, with nothing stored, when the name is taken.
    [[nodiscard]] bool addUser();
    int userCount();
    void openUserList();
    bool checkLogin(const QString& name, const QString& password);
    void updateUser(const QString& oldName);

    // The same without the slow hashing and checking of the password, which a
    // window runs on another thread meanwhile (PasswordHash's functions).
    // addUser: CurUser registered with the hash of his password.
    [[nodiscard]] bool addHashedUser(const QString& passwordHash);
    // updateUser: the stored hash replaced by passwordHash unless it is empty.
    void updateHashedUser(const QString& oldName, const QString& passwordHash);
    // checkLogin: the stored hash of the user called name, empty when there is
    // none; once the password matched it, completeLogin signs him in. That
    // fails when his hash has changed meanwhile (or he is gone).
    QString storedPasswordHash(const QString& name);
    bool completeLogin(const QString& name, const QString& checkedHash);
    bool userExists();
    void closeUsers();

    // Whether a user other than the one named ownName goes by name, letter case
    // ignored as in every lookup by name; a user may change the case of his own.
    bool nameTakenByOther(const QString& name, const QString& ownName);

    const QString& registryPath() const { return m_registryPath; }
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

    DataSet* m_users;
    DataFolder m_folder;
    QString m_registryPath;
    std::unique_ptr<Connection> m_connection;
};
