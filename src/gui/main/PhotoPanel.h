#pragma once

#include "store/PhotoStore.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QToolButton;
class Diary;

// The photos of the current day as a grid of thumbnails with their captions.
// Photos are added through 添加照片 (several files at once), by dropping files
// or by pasting a picture or files; a caption is edited in place (F2); a photo
// moves before or after its neighbour, is deleted after a question, and opens
// in the viewer on a double click or Enter. Thumbnails are read for the day
// shown only, and only while the panel is in sight.
class PhotoPanel : public QWidget {
    Q_OBJECT
public:
    explicit PhotoPanel(Diary& diary, QWidget* parent = nullptr);

    QListWidget* grid() const { return m_grid; }

    // The day shown may have changed: read its thumbnails now when in sight,
    // else when the panel is next shown.
    void dayChanged();

    void addFromFiles();
    // Reads the pictures of the files, with progress and 取消, and stores those
    // that are pictures with the day; says which files were refused and why.
    void addFiles(const QStringList& paths);
    void paste();
    void removeCurrent();
    // Moves the current photo one place back (-1) or on (+1).
    void moveCurrent(int step);
    void viewCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Source {
        QString path;      // a file, or
        QByteArray bytes;  // the bytes of a pasted picture
        QString shownName; // how messages name it
    };
    void addSources(const QList<Source>& sources);
    void reload(qint64 selectKey = 0);
    qint64 currentKey() const;
    void captionEdited(QListWidgetItem* item);
    void updateButtons();

    Diary& m_diary;
    QListWidget* m_grid;
    QPushButton* m_add;
    QPushButton* m_remove;
    QToolButton* m_back;
    QToolButton* m_on;
    QPushButton* m_view;
    qint64 m_day = 0;
    bool m_stale = true;
    bool m_loading = false;
};

// One photo of a day at a time, whole: zoom to fit or in and out, the previous
// and the next photo of the day; the picture is read when it is shown.
class PhotoViewer : public QDialog {
    Q_OBJECT
public:
    PhotoViewer(const PhotoStore& store, QList<PhotoInfo> photos, int current, QWidget* parent = nullptr);

    int current() const { return m_current; }
    // The scale of the picture shown: 1 is its own size.
    double scale() const { return m_scale; }
    void showPhoto(int index);
    void zoom(double factor);
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    const PhotoStore& m_store;
    QList<PhotoInfo> m_photos;
    int m_current = -1;
    QImage m_image;
    QString m_problem; // why m_image could not be read
    double m_scale = 1;
    bool m_fitting = true;
    QScrollArea* m_area;
    QLabel* m_picture;
    QLabel* m_caption;
    QPushButton* m_prev;
    QPushButton* m_next;
};
