#include "users/DMJrnlUsers.h"

#include "shell/AppSettings.h"
#include "shell/MessageBox.h"
#include "shell/UnitGlobal.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DataError.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "users/PasswordHash.h"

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

TJrnlUsersDataModule::TJrnlUsersDataModule(QObject* parent)
    : QObject(parent), adodsUsers(new DataSet(QStringLiteral("adodsUsers"), this)) {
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
    UsersDbPath = ProgramFolder() + Schema::CommDataFolder() + Schema::RegistryFile();
}

void TJrnlUsersDataModule::openUsers(const QString& sql, const QVariantList& params) {
    CloseUsers();
    if (!adoconUsers || adoconUsers->path() != UsersDbPath) {
        adodsUsers->setConnection(nullptr);
        adoconUsers.reset();
        adoconUsers = SqlCipherConnection::open(UsersDbPath, AppSettings::databasePassword());
        adodsUsers->setConnection(adoconUsers.get());
    }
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

void TJrnlUsersDataModule::storeCurUser() {
    adodsUsers->fieldByName(QStringLiteral("hd_name"))->setValue(CurUser.Name);
    adodsUsers->fieldByName(QStringLiteral("hd_pass"))->setValue(PasswordHash::hash(CurUser.Pass));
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
    const QString folder = ProgramFolder() + Schema::UsersDataFolder();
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
        MessageBox::warning(QStringLiteral("该用户已经存在，请重新取名！"), QStringLiteral("Quillon"));
        CloseUsers();
        return;
    }
    closingOnError(*this, [this] {
        openUsers(AllUsers);
        const QString fileName = freeFileName();
        adodsUsers->append();
        storeCurUser();
        adodsUsers->fieldByName(QStringLiteral("hd_filename"))->setValue(fileName);
        adodsUsers->post();
        CurUser.FileName = fileName;
        CurUser.Logined = true;
        CloseUsers();
    });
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
    return closingOnError(*this, [&] {
        openUsers(UserByName, {name});
        const bool found =
            !adodsUsers->isEmpty() &&
            PasswordHash::verify(adodsUsers->fieldByName(QStringLiteral("hd_pass"))->asString(), password);
        if (found) {
            CurUser.Name = name;
            CurUser.Pass = password;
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
    closingOnError(*this, [&] {
        openUsers(UserByName, {oldName});
        if (!adodsUsers->isEmpty()) {
            adodsUsers->edit();
            storeCurUser();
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

void TJrnlUsersDataModule::RemoveUser(const QString& fileName) {
    closingOnError(*this, [&] {
        openUsers(UserByFileName, {fileName});
        if (!adodsUsers->isEmpty())
            adodsUsers->deleteRecord();
        CloseUsers();
    });
}

void TJrnlUsersDataModule::CloseUsers() {
    adodsUsers->close();
}
