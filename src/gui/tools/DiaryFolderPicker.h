#pragma once

#include <QDialog>
#include <QString>

class FolderTreeModel;
class QLabel;
class QPushButton;
class QTreeView;

// The folder picker of diary import and export. One instance lives as long as
// the program, so the tree keeps its open branches and its selection from one
// use to the next. Each showing starts with an empty result; Start puts the
// selected folder's path in it, Cancel and the close box leave it empty.
class DiaryFolderPicker : public QDialog {
    Q_OBJECT
public:
    explicit DiaryFolderPicker(QWidget* parent = nullptr);
    ~DiaryFolderPicker() override;

    // The folder chosen at the last showing, or empty.
    const QString& hint() const { return m_hint; }
    void setStartCaption(const QString& caption);
    // Opens the branches down to path and selects it; returns whether it is
    // there to select.
    bool selectFolder(const QString& path);
    // The path of the folder selected in the tree, or empty.
    QString selectedFolder() const;

    void start();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshOpenFolders();

    QString m_hint;
    FolderTreeModel* m_folders;
    QLabel* m_note;
    QTreeView* m_folderTree;
    QPushButton* m_start;
    QPushButton* m_cancel;
};
