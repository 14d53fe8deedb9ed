#include "users/DMJrnlUsers.h"

#include "shell/MessageBox.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DataError.h"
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

TJrnlUsersDataModule* JrnlUsersDataModule = nullptr;

namespace {

const QString AllUsers = QStringLiteral("SELECT * FROM \"JrnlUsers\"");
// Names are found whatever their letter case, as users type them. Both engines
// fold the same letters; the registry is small enough to be read whole.
const QString UserByName = QStringLiteral("SELECT * FROM \"JrnlUsers\" WHERE lower(hd_name)=lower(?1)");
const QString OtherUserByName =
    QStringLiteral("SELECT * FROM \"JrnlUsers\" WHERE lower(hd_name)=lower(?1) AND lower(hd_name)<>lower(?2)");

void warnNameTaken() {
    MessageBox::warning(QStringLiteral("该用户已经存在，请重新取名！"), QStringLiteral("Quillon"));
}

// Runs an operation and leaves the data set closed if it fails.
template <typename Fn> auto closingOnError(TJrnlUsersDataModule& module, Fn fn) {
    try {
        return fn();
    } catch (...) {
        module.CloseUsers();
        throw;
    }
}

} // namespace

TJrnlUsersDataModule::TJrnlUsersDataModule(const DataFolder& folder, QObject* parent)
    : QObject(parent), adodsUsers(new DataSet(QStringLiteral("adodsUsers"), this)), m_folder(folder) {
    setObjectName(QStringLiteral("JrnlUsersDataModule"));
    adodsUsers->addDataFields(Schema::JrnlUsers());
    adodsUsers->setUpdateTable(Schema::JrnlUsers());
    DataModuleCreate();
}

TJrnlUsersDataModule::~TJrnlUsersDataModule() {
    if (JrnlUsersDataModule == this)
        JrnlUsersDataModule = nullptr;
}

void TJrnlUsersDataModule::DataModuleCreate() {
    UsersDbPath = m_folder.registryPath();
}

void TJrnlUsersDataModule::connectRegistry() {
    if (adoconUsers)
        return;
    adodsUsers->setConnection(nullptr);
    adoconUsers = Storage(m_folder).openRegistry();
    adodsUsers->setConnection(adoconUsers.get());
}

void TJrnlUsersDataModule::openUsers(const QString& sql, const QVariantList& params) {
    CloseUsers();
    connectRegistry();
    adodsUsers->setCommandText(sql, params);
    adodsUsers->open();
}

bool TJrnlUsersDataModule::UserExists() {
    return closingOnError(*this, [this] {
        openUsers(UserByName, {CurUser.Name});
        const bool found = !adodsUsers->isEmpty();
        CloseUsers();
        return found;
    });
}

void TJrnlUsersDataModule::storeCurUser(const QString& passwordHash) {
    adodsUsers->fieldByName(QStringLiteral("hd_name"))->setValue(CurUser.Name);
    if (!passwordHash.isEmpty())
        adodsUsers->fieldByName(QStringLiteral("hd_pass"))->setValue(passwordHash);
    adodsUsers->fieldByName(QStringLiteral("hd_position"))->setValue(CurUser.Position);
    adodsUsers->fieldByName(QStringLiteral("hd_project"))->setValue(CurUser.Project);
    adodsUsers->fieldByName(QStringLiteral("hd_note"))->setValue(JoinTextLines(CurUser.UserNotes));
}

// A stamp that no registry row (the open data set holds them all) and no diary
// has yet: no file in UsersData locally, no schema on the server, of the diary
// or a backup of one. A taken stamp gives way to the next one.
QString TJrnlUsersDataModule::freeFileName(PgConnection* server) {
    const Field* fileName = adodsUsers->fieldByName(QStringLiteral("hd_filename"));
    QSet<QString> taken;
    for (int row = 0; row < adodsUsers->recordCount(); ++row)
        taken.insert(adodsUsers->valueAt(row, fileName).toString().toLower());
    QSet<QString> serverStamps;
    if (server)
        for (const SqlRow& row :
             server->select(QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname LIKE 'diary%'"))
                 .rows)
            serverStamps.insert(ServerSchema::stampOfSchema(QString::fromUtf8(row.at(0).toByteArray())));
    const QString folder = m_folder.usersDataPath();
    qlonglong stamp = MakeFileStamp().toLongLong();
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

void TJrnlUsersDataModule::AddUser() {
    if (UserExists()) {
        PasswordHash::wipe(CurUser.Pass);
        warnNameTaken();
        CloseUsers();
        return;
    }
    // The slow hash is made before the registry is held, so that other programs wait only for the write.
    AddHashedUser(PasswordHash::hashAndWipe(CurUser.Pass, m_folder.settings()));
}

void TJrnlUsersDataModule::AddHashedUser(const QString& passwordHash) {
    if (!closingOnError(*this, [&] { return registerInTransaction(passwordHash); }))
        warnNameTaken();
}

// False when another program registered the name first. The diary is made
// before the registry is held, without a name, as keying it takes a while;
// the registry is held only from the choice of the diary's stamp to the stored
// row, so that registrations from several programs wait for each other briefly
// and a stamp is never handed out twice. A crash before the diary is named
// leaves nothing; one between its name and the row leaves an empty diary that
// no row names, which the next start removes (DataFolder::prepare).
bool TJrnlUsersDataModule::registerInTransaction(const QString& passwordHash) {
    CloseUsers();
    connectRegistry();
    if (auto* server = dynamic_cast<PgConnection*>(adoconUsers.get()))
        return registerOnServer(*server, passwordHash);
    if (m_folder.isReadOnly())
        throw DataError(QStringLiteral("数据文件夹 %1 在只读的存储介质上，不能登记新用户。")
                            .arg(QDir::toNativeSeparators(m_folder.root())));
    const std::unique_ptr<VanishingFile> diary = DiaryFiles::NewUserDiary(m_folder);
    adoconUsers->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    QString madeDiary;
    try {
        openUsers(UserByName, {CurUser.Name});
        if (!adodsUsers->isEmpty()) {
            CloseUsers();
            adoconUsers->executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        openUsers(AllUsers);
        const QString fileName = freeFileName(nullptr);
        DiaryFiles::PlaceUserDiary(*diary, m_folder, fileName);
        madeDiary = m_folder.diaryPath(fileName);
        adodsUsers->append();
        storeCurUser(passwordHash);
        adodsUsers->fieldByName(QStringLiteral("hd_filename"))->setValue(fileName);
        adodsUsers->post();
        CloseUsers();
        adoconUsers->executeScript(QStringLiteral("COMMIT"));
        CurUser.FileName = fileName;
        CurUser.Logined = true;
        return true;
    } catch (...) {
        CloseUsers();
        try {
            adoconUsers->executeScript(QStringLiteral("ROLLBACK"));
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
bool TJrnlUsersDataModule::registerOnServer(PgConnection& server, const QString& passwordHash) {
    for (int attempt = 1;; ++attempt) {
        QString fileName;
        bool nameTaken = false;
        try {
            server.transaction([&] {
                openUsers(UserByName, {CurUser.Name});
                nameTaken = !adodsUsers->isEmpty();
                if (nameTaken)
                    return;
                openUsers(AllUsers);
                fileName = freeFileName(&server);
                adodsUsers->append();
                storeCurUser(passwordHash);
                adodsUsers->fieldByName(QStringLiteral("hd_filename"))->setValue(fileName);
                adodsUsers->post();
                ServerSchema::createDiarySchema(server, fileName);
            });
        } catch (const DataError&) {
            CloseUsers();
            if (UserExists())
                return false;
            // Anything but a stamp taken meanwhile, or the same again and again, goes to the caller.
            if (fileName.isEmpty() || attempt >= MaxRegistrationAttempts || !stampTaken(server, fileName))
                throw;
            continue;
        }
        CloseUsers();
        if (nameTaken)
            return false;
        CurUser.FileName = fileName;
        CurUser.Logined = true;
        return true;
    }
}

// Whether the server has a registry row, a diary or a diary's backup for the
// stamp of fileName.
bool TJrnlUsersDataModule::stampTaken(PgConnection& server, const QString& fileName) {
    return !server
                .select(QStringLiteral("SELECT 1 FROM \"JrnlUsers\" WHERE hd_filename=?1 UNION ALL "
                                       "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname=?2"),
                        {fileName, ServerSchema::diarySchemaName(fileName)})
                .rows.empty() ||
           !ServerSchema::backupSchemas(server, fileName).isEmpty();
}

int TJrnlUsersDataModule::UserCount() {
    return closingOnError(*this, [this] {
        openUsers(AllUsers);
        int count = 0;
        for (adodsUsers->first(); !adodsUsers->eof(); adodsUsers->next())
            ++count;
        CloseUsers();
        return count;
    });
}

void TJrnlUsersDataModule::OpenUserList() {
    closingOnError(*this, [this] { openUsers(AllUsers); });
}

bool TJrnlUsersDataModule::CheckLogin(const QString& name, const QString& password) {
    const QString stored = StoredPasswordHash(name);
    return !stored.isEmpty() && PasswordHash::verify(stored, password) && CompleteLogin(name, stored);
}

QString TJrnlUsersDataModule::StoredPasswordHash(const QString& name) {
    return closingOnError(*this, [&] {
        openUsers(UserByName, {name});
        const QString stored =
            adodsUsers->isEmpty() ? QString() : adodsUsers->fieldByName(QStringLiteral("hd_pass"))->asString();
        CloseUsers();
        return stored;
    });
}

bool TJrnlUsersDataModule::CompleteLogin(const QString& name, const QString& checkedHash) {
    return closingOnError(*this, [&] {
        openUsers(UserByName, {name});
        const bool found = !checkedHash.isEmpty() && !adodsUsers->isEmpty() &&
                           adodsUsers->fieldByName(QStringLiteral("hd_pass"))->asString() == checkedHash;
        if (found) {
            PasswordHash::wipe(CurUser.Pass);
            CurUser.Name = name;
            CurUser.Position = adodsUsers->fieldByName(QStringLiteral("hd_position"))->asString();
            CurUser.Project = adodsUsers->fieldByName(QStringLiteral("hd_project"))->asString();
            CurUser.FileName = adodsUsers->fieldByName(QStringLiteral("hd_filename"))->asString();
            CurUser.UserNotes = SplitTextLines(adodsUsers->fieldByName(QStringLiteral("hd_note"))->asString());
            CurUser.Logined = true;
        }
        CloseUsers();
        return found;
    });
}

void TJrnlUsersDataModule::UpdateUser(const QString& oldName) {
    // An empty password keeps the one stored.
    UpdateHashedUser(oldName,
                     CurUser.Pass.isEmpty() ? QString() : PasswordHash::hashAndWipe(CurUser.Pass, m_folder.settings()));
}

void TJrnlUsersDataModule::UpdateHashedUser(const QString& oldName, const QString& passwordHash) {
    closingOnError(*this, [&] {
        openUsers(UserByName, {oldName});
        if (!adodsUsers->isEmpty()) {
            adodsUsers->edit();
            storeCurUser(passwordHash);
            adodsUsers->post();
            CurUser.Logined = true;
        }
        CloseUsers();
    });
}

bool TJrnlUsersDataModule::NameTakenByOther(const QString& name, const QString& ownName) {
    return closingOnError(*this, [&] {
        openUsers(OtherUserByName, {name, ownName});
        const bool found = !adodsUsers->isEmpty();
        CloseUsers();
        return found;
    });
}

void TJrnlUsersDataModule::CloseUsers() {
    adodsUsers->close();
}
