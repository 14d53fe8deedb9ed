#pragma once

#include <QString>
#include <functional>

class Diary;
class DiaryFolderPicker;
class QWidget;

// The commands that copy the whole diary of the user signed in: 导入 replaces
// it with a copy from a folder, 导出 writes a copy to a folder, 恢复以前的日记
// brings back a diary an import or restore replaced. What the window does
// around them is given as functions: settling pending edits before the diary
// is touched, and reading the diary again afterwards, also after a failure.
class DiaryCopyCommands {
public:
    struct Window {
        QWidget* owner = nullptr;
        std::function<bool()> settlePendingChanges;
        std::function<void()> reopenDiary;
    };

    DiaryCopyCommands(Diary& diary, DiaryFolderPicker& picker, Window window);

    // Each raises DataError when a file refused is no diary to take.
    void importDiary();
    void exportDiary();
    void restoreDiary();

private:
    // The diary file's place in the folder the user picks, empty when he picks none.
    QString pickDiaryPath(const QString& title, const QString& startCaption);
    // Says that the diary was replaced, where the backup of the old one is and
    // how to get it back.
    void tellReplaced(const QString& done, const QString& backup, const QString& caption) const;

    Diary& m_diary;
    DiaryFolderPicker& m_picker;
    Window m_window;
};
