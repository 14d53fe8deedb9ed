#pragma once

#include "store/DataFolder.h"
#include "store/DataSet.h"

#include "core/Session.h"

#include <QObject>
#include <memory>
#include <optional>

class Connection;
class PgConnection;

// The user registry: adds, counts, lists, checks and updates the registered
// users. A typed password is taken as an argument and wiped as soon as it has
// been hashed or checked; what is stored of a user comes back as his profile.
class UserRegistry : public QObject {
    Q_OBJECT
public:
    explicit UserRegistry(const DataFolder& folder, QObject* parent = nullptr);
    ~UserRegistry() override;

    DataSet* users() const { return m_users; }

    void locateRegistry();
    // Registers user with a diary of his own and returns him as registered,
    // his diary's file named; nothing, with nothing stored, when the name is
    // taken. The diary file is made first, The diary file is made first,
    // without a name; it is named and on disk before the registry row that
    // names it is stored, both while the registry is held, so registrations
    // from several programs never collide and hold each other up only briefly.
    // On a server the row and the diary's schema are stored in one transaction.
    [[nodiscard]] std::optional<UserProfile> addUser(const UserProfile& user, QString password);
    int userCount();
    void openUserList();
    // The user called name when password is his; nothing otherwise.
    std::optional<UserProfile> checkLogin(const QString& name, QString password);
    // Stores the details of the user called oldName (his name may change), and
    // password as his new one unless it is empty; nothing when he is gone.
    void updateUser(const QString& oldName, const UserProfile& user, QString password);

    // The same without the slow hashing and checking of the password, which a
    // window runs on another thread meanwhile (PasswordHash's functions).
    // addUser: user registered with the hash of his password.
    [[nodiscard]] std::optional<UserProfile> addHashedUser(const UserProfile& user, const QString& passwordHash);
    // updateUser: the stored hash replaced by passwordHash unless it is empty.
    void updateHashedUser(const QString& oldName, const UserProfile& user, const QString& passwordHash);
    // checkLogin: the stored hash of the user called name, empty when there is
    // none; once the password matched it, completeLogin signs him in. That
    // fails when his hash has changed meanwhile (or he is gone).
    QString storedPasswordHash(const QString& name);
    std::optional<UserProfile> completeLogin(const QString& name, const QString& checkedHash);
    bool userExists(const QString& name);
    void closeUsers();

    // Whether a user other than the one named ownName goes by name, letter case
    // ignored as in every lookup by name; a user may change the case of his own.
    bool nameTakenByOther(const QString& name, const QString& ownName);

    const QString& registryPath() const { return m_registryPath; }
    const DataFolder& dataFolder() const { return m_folder; }

private:
    void openUsers(const QString& sql, const QVariantList& params = {});
    void connectRegistry();
    // Stores user's details in the current row; the password hash only when one is given.
    void storeUser(const UserProfile& user, const QString& passwordHash);
    // server null: the registry file's data folder.
    QString freeFileName(PgConnection* server);
    std::optional<UserProfile> registerInTransaction(UserProfile user, const QString& passwordHash);
    std::optional<UserProfile> registerOnServer(PgConnection& server, UserProfile user, const QString& passwordHash);
    bool stampTaken(PgConnection& server, const QString& fileName);

    static constexpr int MaxRegistrationAttempts = 20;

    DataSet* m_users;
    DataFolder m_folder;
    QString m_registryPath;
    std::unique_ptr<Connection> m_connection;
};
