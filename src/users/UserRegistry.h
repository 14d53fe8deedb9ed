#pragma once

#include "store/DataFolder.h"
#include "store/DataSet.h"

#include "core/Session.h"
#include "users/PasswordHash.h"
#include "users/SigningKey.h"

#include <QObject>
#include <QSet>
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
    // newPassword as his new one unless it is empty: currentPassword must be
    // his password then (DataError), and his signing key is sealed anew with
    // the new one. Nothing when he is gone.
    void updateUser(const QString& oldName, const UserProfile& user, QString currentPassword, QString newPassword);

    // What is stored of a password: its hash and the user's signing key sealed
    // with it. Making them is slow, so a window does it on another thread.
    struct Credentials {
        QString passwordHash;
        SigningKey::KeyPair keys;
    };
    // For a new user: the hash of password and a new key pair.
    static Credentials newCredentials(const QString& password, const PasswordHash::Cost& cost);
    // For a change of password: the hash of newPassword and the signing key
    // sealed anew with it, opened with oldPassword (a new key pair when the user
    // has none yet). Raises DataError when oldPassword does not open it.
    static Credentials changedCredentials(const std::optional<SigningKey::KeyPair>& keys, const QString& oldPassword,
                                          const QString& newPassword, const PasswordHash::Cost& cost);

    // The same without the slow work on the password, which a window runs on
    // another thread meanwhile. addUser: user registered with credentials.
    [[nodiscard]] std::optional<UserProfile> addHashedUser(const UserProfile& user, const Credentials& credentials);
    // updateUser: the stored hash and key replaced by credentials unless their
    // hash is empty.
    void updateHashedUser(const QString& oldName, const UserProfile& user, const Credentials& credentials);
    // checkLogin: the stored hash of the user called name, empty when there is
    // none; once the password matched it, completeLogin signs him in. That
    // fails when his hash has changed meanwhile (or he is gone).
    QString storedPasswordHash(const QString& name);
    std::optional<UserProfile> completeLogin(const QString& name, const QString& checkedHash);
    bool userExists(const QString& name);
    void closeUsers();

    // The signing key of the user whose diary is fileName; nothing when he has
    // none yet (registered before keys were made, or the registry cannot keep
    // them).
    std::optional<SigningKey::KeyPair> signingKey(const QString& fileName);
    // Stores keys as the signing key of the user whose diary is fileName.
    void storeSigningKey(const QString& fileName, const SigningKey::KeyPair& keys);
    // The public keys of every registered user.
    QSet<QByteArray> publicKeys();
    // Whether the registry has room for signing keys: not one made before
    // there were any and read on a read-only medium.
    bool keepsSigningKeys();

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
    void writeSigningKey(const QString& fileName, const SigningKey::KeyPair& keys);
    QString fileNameOf(const QString& name);
    // server null: the registry file's data folder.
    QString freeFileName(PgConnection* server);
    std::optional<UserProfile> registerInTransaction(UserProfile user, const Credentials& credentials);
    std::optional<UserProfile> registerOnServer(PgConnection& server, UserProfile user, const Credentials& credentials);
    bool stampTaken(PgConnection& server, const QString& fileName);

    static constexpr int MaxRegistrationAttempts = 20;

    DataSet* m_users;
    DataFolder m_folder;
    QString m_registryPath;
    std::unique_ptr<Connection> m_connection;
};
