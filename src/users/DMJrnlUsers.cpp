#include "users/DMJrnlUsers.h"

#include "shell/MessageBox.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DataError.h"
#include "store/DiaryFiles.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "users/PasswordHash.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

TJrnlUsersDataModule* JrnlUsersDataModule = nullptr;

namespace {

const QString AllUsers = QStringLiteral("SELECT * FROM JrnlUsers");
// Names are found whatever their letter case, as users type them.
const QString UserByName = QStringLiteral("SELECT * FROM JrnlUsers WHERE hd_name=?1 COLLATE NOCASE");
const QString OtherUserByName =
    QStringLiteral("SELECT * FROM JrnlUsers WHERE hd_name=?1 COLLATE NOCASE AND hd_name<>?2 COLLATE NOCASE");
const QString UserByFileName = QStringLiteral("SELECT * FROM JrnlUsers WHERE hd_filename=?1");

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
    if (adoconUsers && adoconUsers->path() == UsersDbPath)
        return;
    adodsUsers->setConnection(nullptr);
    adoconUsers.reset();
    adoconUsers = SqlCipherConnection::open(UsersDbPath, m_folder.settings().databasePassword());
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

// A stamp that no registry row and no file in UsersData has yet; a taken stamp
// gives way to the next one.
QString TJrnlUsersDataModule::freeFileName() {
    const Field* fileName = adodsUsers->fieldByName(QStringLiteral("hd_filename"));
    QSet<QString> taken;
    for (int row = 0; row < adodsUsers->recordCount(); ++row)
        taken.insert(adodsUsers->valueAt(row, fileName).toString().toLower());
    const QString folder = m_folder.usersDataPath();
    qlonglong stamp = MakeFileStamp().toLongLong();
    for (;;) {
        const QString base = QStringLiteral("%1").arg(stamp, 8, 10, QLatin1Char('0'));
        const QString name = base + QStringLiteral(".mdb");
        if (!taken.contains(name) && !QFileInfo::exists(folder + name) &&
            !QFileInfo::exists(folder + base + QStringLiteral(".kwd")))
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

// False when another program registered the name first. The registry stays
// held from the choice of the diary's stamp to the stored row: the stamp of a
// diary file made here is never handed out twice, and a crash between the file
// and the row leaves only a file that no row names and no later stamp reuses.
bool TJrnlUsersDataModule::registerInTransaction(const QString& passwordHash) {
    CloseUsers();
    connectRegistry();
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
        const QString fileName = freeFileName();
        DiaryFiles::CreateUserDiary(m_folder, fileName);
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
