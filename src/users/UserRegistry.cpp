#include "users/UserRegistry.h"

#include "core/DataError.h"
#include "core/FileStamp.h"
#include "core/TextLines.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "store/Storage.h"
#include "store/VanishingFile.h"
#include "users/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

const QString AllUsers = QStringLiteral("SELECT * FROM \"JrnlUsers\"");
// Names are found whatever their letter case, as users type them. Both engines
// fold the same letters; the registry is small enough to be read whole.
const QString UserByName = QStringLiteral("SELECT * FROM \"JrnlUsers\" WHERE lower(hd_name)=lower(?1)");
const QString OtherUserByName =
    QStringLiteral("SELECT * FROM \"JrnlUsers\" WHERE lower(hd_name)=lower(?1) AND lower(hd_name)<>lower(?2)");

// Runs an operation and leaves the data set closed if it fails.
template <typename Fn> auto closingOnError(UserRegistry& module, Fn fn) {
    try {
        return fn();
    } catch (...) {
        module.closeUsers();
        throw;
    }
}

} // namespace

UserRegistry::UserRegistry(const DataFolder& folder, QObject* parent)
    : QObject(parent), m_users(new DataSet(QStringLiteral("users"), this)), m_folder(folder) {
    setObjectName(QStringLiteral("UserRegistry"));
    users()->addDataFields(Schema::JrnlUsers());
    users()->setUpdateTable(Schema::JrnlUsers());
    locateRegistry();
}

UserRegistry::~UserRegistry() = default;

void UserRegistry::locateRegistry() {
    m_registryPath = m_folder.registryPath();
}

void UserRegistry::connectRegistry() {
    if (m_connection)
        return;
    users()->setConnection(nullptr);
    m_connection = Storage(m_folder).openRegistry();
    users()->setConnection(m_connection.get());
}

void UserRegistry::openUsers(const QString& sql, const QVariantList& params) {
    closeUsers();
    connectRegistry();
    users()->setCommandText(sql, params);
    users()->open();
}

bool UserRegistry::userExists(const QString& name) {
    return closingOnError(*this, [&] {
        openUsers(UserByName, {name});
        const bool found = !users()->isEmpty();
        closeUsers();
        return found;
    });
}

void UserRegistry::storeUser(const UserProfile& user, const QString& passwordHash) {
    users()->fieldByName(QStringLiteral("hd_name"))->setValue(user.name);
    if (!passwordHash.isEmpty())
        users()->fieldByName(QStringLiteral("hd_pass"))->setValue(passwordHash);
    users()->fieldByName(QStringLiteral("hd_position"))->setValue(user.position);
    users()->fieldByName(QStringLiteral("hd_project"))->setValue(user.project);
    users()->fieldByName(QStringLiteral("hd_note"))->setValue(joinTextLines(user.notes));
}

// A stamp that no registry row (the open data set holds them all) and no diary
// has yet: no file in UsersData locally, no schema on the server, of the diary
// or a backup of one. A taken stamp gives way to the next one.
QString UserRegistry::freeFileName(PgConnection* server) {
    const Field* fileName = users()->fieldByName(QStringLiteral("hd_filename"));
    QSet<QString> taken;
    for (int row = 0; row < users()->recordCount(); ++row)
        taken.insert(users()->valueAt(row, fileName).toString().toLower());
    QSet<QString> serverStamps;
    if (server)
        for (const SqlRow& row :
             server->select(QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname LIKE 'diary%'"))
                 .rows)
            serverStamps.insert(ServerSchema::stampOfSchema(QString::fromUtf8(row.at(0).toByteArray())));
    const QString folder = m_folder.usersDataPath();
    qlonglong stamp = makeFileStamp().toLongLong();
    for (;;) {
        const QString base = QStringLiteral("%1").arg(stamp, 8, 10, QLatin1Char('0'));
        const QString name = base + QStringLiteral(".mdb");
        const bool diaryThere =
            server ? serverStamps.contains(base)
                   : QFileInfo::exists(folder + name) || QFileInfo::exists(folder + base + QStringLiteral(".kwd"));
        if (!taken.contains(name) && !diaryThere)
            return name;
        stamp = (stamp + 1) % 100000000;
    }
}

std::optional<UserProfile> UserRegistry::addUser(const UserProfile& user, QString password) {
    if (userExists(user.name)) {
        PasswordHash::wipe(password);
        return std::nullopt;
    }
    // The slow work is done before the registry is held, so that other programs wait only for the write.
    const Credentials credentials = newCredentials(password, PasswordHash::costOf(m_folder.settings()));
    PasswordHash::wipe(password);
    return addHashedUser(user, credentials);
}

UserRegistry::Credentials UserRegistry::newCredentials(const QString& password, const PasswordHash::Cost& cost) {
    return {PasswordHash::hash(password, cost), SigningKey::generate(password, cost)};
}

UserRegistry::Credentials UserRegistry::changedCredentials(const std::optional<SigningKey::KeyPair>& keys,
                                                           const QString& oldPassword, const QString& newPassword,
                                                           const PasswordHash::Cost& cost) {
    if (!keys)
        return newCredentials(newPassword, cost);
    const SigningKey::OpenedKey opened(keys->sealedKey, oldPassword);
    return {PasswordHash::hash(newPassword, cost), {keys->publicKey, opened.seal(newPassword, cost)}};
}

std::optional<UserProfile> UserRegistry::addHashedUser(const UserProfile& user, const Credentials& credentials) {
    return closingOnError(*this, [&] { return registerInTransaction(user, credentials); });
}

// Nothing when another program registered the name first. The diary is made
// before the registry is held, without a name, as keying it takes a while;
// the registry is held only from the choice of the diary's stamp to the stored
// row, so that registrations from several programs wait for each other briefly
// and a stamp is never handed out twice. A crash before the diary is named
// leaves nothing; one between its name and the row leaves an empty diary that
// no row names, which the next start removes (DataFolder::prepare).
std::optional<UserProfile> UserRegistry::registerInTransaction(UserProfile user, const Credentials& credentials) {
    closeUsers();
    connectRegistry();
    if (auto* server = dynamic_cast<PgConnection*>(m_connection.get()))
        return registerOnServer(*server, std::move(user), credentials);
    if (m_folder.isReadOnly())
        throw DataError(QStringLiteral("数据文件夹 %1 在只读的存储介质上，不能登记新用户。")
                            .arg(QDir::toNativeSeparators(m_folder.root())));
    const std::unique_ptr<VanishingFile> diary = DiaryFiles::newUserDiary(m_folder);
    m_connection->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    QString madeDiary;
    try {
        openUsers(UserByName, {user.name});
        if (!users()->isEmpty()) {
            closeUsers();
            m_connection->executeScript(QStringLiteral("ROLLBACK"));
            return std::nullopt;
        }
        openUsers(AllUsers);
        const QString fileName = freeFileName(nullptr);
        DiaryFiles::placeUserDiary(*diary, m_folder, fileName);
        madeDiary = m_folder.diaryPath(fileName);
        users()->append();
        storeUser(user, credentials.passwordHash);
        users()->fieldByName(QStringLiteral("hd_filename"))->setValue(fileName);
        users()->post();
        closeUsers();
        if (keepsSigningKeys())
            writeSigningKey(fileName, credentials.keys);
        m_connection->executeScript(QStringLiteral("COMMIT"));
        user.fileName = fileName;
        return user;
    } catch (...) {
        closeUsers();
        try {
            m_connection->executeScript(QStringLiteral("ROLLBACK"));
        } catch (const DataError&) {
            // The engine has already rolled back after the failure.
        }
        // Nobody can name the new, empty diary once the row is gone.
        if (!madeDiary.isEmpty())
            QFile::remove(madeDiary);
        throw;
    }
}

// The same on the server, where the registry row and the diary's schema are
// stored in one transaction. Writers are not held off while the stamp is
// chosen; the registry's keys catch a collision instead: a registration that
// loses the race for a name is refused as the name is taken, and one that
// loses the race for a stamp is tried again with the next free stamp.
std::optional<UserProfile> UserRegistry::registerOnServer(PgConnection& server, UserProfile user,
                                                          const Credentials& credentials) {
    for (int attempt = 1;; ++attempt) {
        QString fileName;
        bool nameTaken = false;
        try {
            server.transaction([&] {
                openUsers(UserByName, {user.name});
                nameTaken = !users()->isEmpty();
                if (nameTaken)
                    return;
                openUsers(AllUsers);
                fileName = freeFileName(&server);
                users()->append();
                storeUser(user, credentials.passwordHash);
                users()->fieldByName(QStringLiteral("hd_filename"))->setValue(fileName);
                users()->post();
                if (keepsSigningKeys())
                    writeSigningKey(fileName, credentials.keys);
                ServerSchema::createDiarySchema(server, fileName);
            });
        } catch (const DataError&) {
            closeUsers();
            if (userExists(user.name))
                return std::nullopt;
            // Anything but a stamp taken meanwhile, or the same again and again, goes to the caller.
            if (fileName.isEmpty() || attempt >= MaxRegistrationAttempts || !stampTaken(server, fileName))
                throw;
            continue;
        }
        closeUsers();
        if (nameTaken)
            return std::nullopt;
        user.fileName = fileName;
        return user;
    }
}

// Whether the server has a registry row, a diary or a diary's backup for the
// stamp of fileName.
bool UserRegistry::stampTaken(PgConnection& server, const QString& fileName) {
    return !server
                .select(QStringLiteral("SELECT 1 FROM \"JrnlUsers\" WHERE hd_filename=?1 UNION ALL "
                                       "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname=?2"),
                        {fileName, ServerSchema::diarySchemaName(fileName)})
                .rows.empty() ||
           !ServerSchema::backupSchemas(server, fileName).isEmpty();
}

int UserRegistry::userCount() {
    return closingOnError(*this, [this] {
        openUsers(AllUsers);
        int count = 0;
        for (users()->first(); !users()->eof(); users()->next())
            ++count;
        closeUsers();
        return count;
    });
}

void UserRegistry::openUserList() {
    closingOnError(*this, [this] { openUsers(AllUsers); });
}

std::optional<UserProfile> UserRegistry::checkLogin(const QString& name, QString password) {
    const QString stored = storedPasswordHash(name);
    const bool matches = !stored.isEmpty() && PasswordHash::verify(stored, password);
    std::optional<UserProfile> user = matches ? completeLogin(name, stored) : std::nullopt;
    // A user registered before there were signing keys gets his now.
    if (user && keepsSigningKeys() && !signingKey(user->fileName))
        storeSigningKey(user->fileName, SigningKey::generate(password, PasswordHash::costOf(m_folder.settings())));
    PasswordHash::wipe(password);
    return user;
}

QString UserRegistry::storedPasswordHash(const QString& name) {
    return closingOnError(*this, [&] {
        openUsers(UserByName, {name});
        const QString stored =
            users()->isEmpty() ? QString() : users()->fieldByName(QStringLiteral("hd_pass"))->asString();
        closeUsers();
        return stored;
    });
}

std::optional<UserProfile> UserRegistry::completeLogin(const QString& name, const QString& checkedHash) {
    return closingOnError(*this, [&]() -> std::optional<UserProfile> {
        openUsers(UserByName, {name});
        const bool found = !checkedHash.isEmpty() && !users()->isEmpty() &&
                           users()->fieldByName(QStringLiteral("hd_pass"))->asString() == checkedHash;
        if (!found) {
            closeUsers();
            return std::nullopt;
        }
        UserProfile user;
        user.name = name;
        user.position = users()->fieldByName(QStringLiteral("hd_position"))->asString();
        user.project = users()->fieldByName(QStringLiteral("hd_project"))->asString();
        user.fileName = users()->fieldByName(QStringLiteral("hd_filename"))->asString();
        user.notes = splitTextLines(users()->fieldByName(QStringLiteral("hd_note"))->asString());
        closeUsers();
        return user;
    });
}

void UserRegistry::updateUser(const QString& oldName, const UserProfile& user, QString currentPassword,
                              QString newPassword) {
    // An empty password keeps the one stored, and the key sealed with it.
    Credentials credentials;
    if (!newPassword.isEmpty()) {
        const QString stored = storedPasswordHash(oldName);
        if (!stored.isEmpty()) {
            const bool matches = PasswordHash::verify(stored, currentPassword);
            if (matches) {
                const std::optional<SigningKey::KeyPair> keys = signingKey(fileNameOf(oldName));
                credentials =
                    changedCredentials(keys, currentPassword, newPassword, PasswordHash::costOf(m_folder.settings()));
            }
            PasswordHash::wipe(currentPassword);
            PasswordHash::wipe(newPassword);
            if (!matches)
                throw DataError(QStringLiteral("原密码错误，密码没有修改。"));
        }
    }
    updateHashedUser(oldName, user, credentials);
}

void UserRegistry::updateHashedUser(const QString& oldName, const UserProfile& user, const Credentials& credentials) {
    closingOnError(*this, [&] {
        const auto write = [&] {
            openUsers(UserByName, {oldName});
            if (!users()->isEmpty()) {
                const QString fileName = users()->fieldByName(QStringLiteral("hd_filename"))->asString();
                users()->edit();
                storeUser(user, credentials.passwordHash);
                users()->post();
                if (!credentials.passwordHash.isEmpty() && keepsSigningKeys())
                    writeSigningKey(fileName, credentials.keys);
            }
            closeUsers();
        };
        connectRegistry();
        // The new hash and the key sealed with the new password are stored together.
        m_connection->transaction(write);
    });
}

QString UserRegistry::fileNameOf(const QString& name) {
    return closingOnError(*this, [&] {
        openUsers(UserByName, {name});
        const QString fileName =
            users()->isEmpty() ? QString() : users()->fieldByName(QStringLiteral("hd_filename"))->asString();
        closeUsers();
        return fileName;
    });
}

bool UserRegistry::keepsSigningKeys() {
    connectRegistry();
    return m_connection->hasTable(Schema::JrnlUserKeys().name);
}

// In a transaction: a user has one key.
void UserRegistry::writeSigningKey(const QString& fileName, const SigningKey::KeyPair& keys) {
    m_connection->execute(QStringLiteral("DELETE FROM \"JrnlUserKeys\" WHERE hd_filename = ?1"), {fileName});
    m_connection->execute(
        QStringLiteral("INSERT INTO \"JrnlUserKeys\" (hd_filename, hd_signkey, hd_sealkey) VALUES (?1, ?2, ?3)"),
        {fileName, QString::fromLatin1(keys.publicKey.toHex()), QString::fromLatin1(keys.sealedKey.toBase64())});
}

std::optional<SigningKey::KeyPair> UserRegistry::signingKey(const QString& fileName) {
    return closingOnError(*this, [&]() -> std::optional<SigningKey::KeyPair> {
        if (!keepsSigningKeys())
            return std::nullopt;
        const QueryResult found = m_connection->select(
            QStringLiteral("SELECT hd_signkey, hd_sealkey FROM \"JrnlUserKeys\" WHERE hd_filename = ?1"), {fileName});
        if (found.rows.empty())
            return std::nullopt;
        const auto text = [](const QVariant& value) { return value.toString().toLatin1(); };
        return SigningKey::KeyPair{QByteArray::fromHex(text(found.rows.front().at(0))),
                                   QByteArray::fromBase64(text(found.rows.front().at(1)))};
    });
}

void UserRegistry::storeSigningKey(const QString& fileName, const SigningKey::KeyPair& keys) {
    closingOnError(*this, [&] {
        if (!keepsSigningKeys())
            throw DataError(QStringLiteral("用户登记表“%1”不能保存签认密钥（可能在只读的存储介质上）。")
                                .arg(QDir::toNativeSeparators(m_registryPath)));
        m_connection->transaction([&] { writeSigningKey(fileName, keys); });
    });
}

QSet<QByteArray> UserRegistry::publicKeys() {
    return closingOnError(*this, [&] {
        QSet<QByteArray> keys;
        if (keepsSigningKeys())
            for (const SqlRow& row :
                 m_connection->select(QStringLiteral("SELECT hd_signkey FROM \"JrnlUserKeys\"")).rows)
                keys.insert(QByteArray::fromHex(row.at(0).toString().toLatin1()));
        return keys;
    });
}

bool UserRegistry::nameTakenByOther(const QString& name, const QString& ownName) {
    return closingOnError(*this, [&] {
        openUsers(OtherUserByName, {name, ownName});
        const bool found = !users()->isEmpty();
        closeUsers();
        return found;
    });
}

void UserRegistry::closeUsers() {
    users()->close();
}
