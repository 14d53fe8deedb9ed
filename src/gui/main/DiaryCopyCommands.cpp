#include "gui/main/DiaryCopyCommands.h"

#include "core/DataError.h"
#include "gui/tools/DiaryFolderPicker.h"
#include "gui/tools/RestoreDialog.h"
#include "gui/widgets/MessageBox.h"
#include "store/Diary.h"
#include "store/DiaryCopies.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

DiaryCopyCommands::DiaryCopyCommands(Diary& diary, DiaryFolderPicker& picker, Window window)
    : m_diary(diary), m_picker(picker), m_window(std::move(window)) {}

QString DiaryCopyCommands::pickDiaryPath(const QString& title, const QString& startCaption) {
    m_picker.setWindowTitle(title);
    m_picker.setStartCaption(startCaption);
    m_picker.exec();
    if (m_picker.hint().isEmpty())
        return {};
    return QDir(m_picker.hint()).filePath(m_diary.fileName());
}

void DiaryCopyCommands::importDiary() {
    const QString source = pickDiaryPath(QStringLiteral("导入日记"), QStringLiteral("导入(&I)"));
    if (source.isEmpty())
        return;
    if (!QFileInfo::exists(source)) {
        MessageBox::show(QStringLiteral("日记数据不存在，请重新选择目录。"), QStringLiteral("导入"),
                         MessageBox::Warning);
        return;
    }
    // A file that is no diary of ours is refused before the open diary is touched.
    const DiaryCopies copies(m_diary.dataFolder(), m_diary.fileName());
    copies.checkImport(source);
    if (!m_window.settlePendingChanges())
        return;
    m_diary.closeDiary();
    // The diary comes back open whatever happens: the imported one, or the old
    // one when the import failed.
    QString backup;
    {
        const auto reopen = qScopeGuard([this] { m_window.reopenDiary(); });
        backup = copies.importFrom(source);
    }
    tellReplaced(QStringLiteral("日记已由导入的数据替换。"), backup, QStringLiteral("导入日记"));
}

// After an import or a restore: the diary replaced is not lost, and how to get it back.
void DiaryCopyCommands::tellReplaced(const QString& done, const QString& backup, const QString& caption) const {
    QString text = done;
    if (!backup.isEmpty())
        text +=
            QStringLiteral("\n原来的日记已保存为备份：%1\n需要时可以用“用户 → 恢复以前的日记”把它恢复。").arg(backup);
    MessageBox::show(text, caption, MessageBox::Information);
}

void DiaryCopyCommands::exportDiary() {
    const QString target = pickDiaryPath(QStringLiteral("导出日记"), QStringLiteral("导出(&X)"));
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target) &&
        MessageBox::show(QStringLiteral("该目录已经有保存的日记数据，是否覆盖(Y/N)?"), QStringLiteral("保存数据"),
                         MessageBox::Warning, MessageBox::Yes | MessageBox::No) != MessageBox::Yes)
        return;
    // The copy holds what is on the screen, or what is stored when the user drops his edits.
    if (!m_window.settlePendingChanges())
        return;
    try {
        DiaryCopies(m_diary.dataFolder(), m_diary.fileName()).exportTo(target);
    } catch (const DataError& e) {
        MessageBox::warning(e.message(), QStringLiteral("导出日记"));
    }
}

// Restoring works as an import of the backup chosen: checked first, and the
// diary it replaces becomes a backup itself.
void DiaryCopyCommands::restoreDiary() {
    const DiaryCopies copies(m_diary.dataFolder(), m_diary.fileName());
    RestoreDialog picker(copies.backups(), m_window.owner);
    if (picker.exec() != QDialog::Accepted)
        return;
    copies.checkBackup(picker.chosenPath());
    if (!m_window.settlePendingChanges())
        return;
    m_diary.closeDiary();
    QString backup;
    {
        const auto reopen = qScopeGuard([this] { m_window.reopenDiary(); });
        backup = copies.restore(picker.chosenPath());
    }
    tellReplaced(QStringLiteral("已恢复以前的日记。"), backup, QStringLiteral("恢复以前的日记"));
}
