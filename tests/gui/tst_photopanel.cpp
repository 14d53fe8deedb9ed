// The 照片 tab of the main window, driven with keys and clicks.
#include "gui/main/PhotoPanel.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/FileAnswers.h"
#include "util/GuiTestMain.h"
#include "util/HostileJpeg.h"
#include "util/SignedInWindow.h"
#include "util/UserFixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// A picture file of one colour in the test's folder.
QString picture(const QString& folder, const QString& name, const QColor& colour, const char* format,
                const QSize& size = QSize(320, 200)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path, format);
    return path;
}

} // namespace

// The signed-in window with two days, 1 and 2 December, the first current, and
// its 照片 tab shown.
struct PhotoWindow : SignedInWindow {
    PhotoPanel* panel = nullptr;

    PhotoWindow() {
        // Two days are added before first() makes 1 December current. Only then is the last tab
        // (照片) selected, so the panel is visible and shows that day.
        addDay(day(2026, 12, 1), QStringLiteral("一日"));
        addDay(day(2026, 12, 2), QStringLiteral("二日"));
        comm.days()->first();
        // pgJrnl is the main window's tab widget; the photo tab is its last, which
        // photoTabIsInReachAtTheFirstSize also counts on.
        auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("pgJrnl"));
        tabs->setCurrentIndex(tabs->count() - 1);
        panel = form->findChild<PhotoPanel*>();
        // QTest keys reach the focus widget only in an active window. Failing to activate only
        // warns, so such a run fails later at the key checks.
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window did not become active");
        // Answers and boxes left over from the set-up are cleared, so each test sees only its own.
        FileAnswers::clear();
        BoxRecorder::clearShown();
    }

    QListWidget* grid() const { return panel->grid(); }
    // Panel buttons found by object name; null when no child has that name.
    QAbstractButton* button(const char* name) const { return panel->findChild<QAbstractButton*>(QLatin1String(name)); }
    // The current day's key, read from its hd_did field; photos are filed under this key.
    qint64 dayKey() const { return comm.days()->fieldByName(QStringLiteral("hd_did"))->asInteger(); }
    // Reads the photo store for the current day, in its order, without looking at the grid.
    QStringList storedCaptions() const {
        QStringList captions;
        for (const PhotoInfo& photo : comm.photos()->photos(dayKey()))
            captions << photo.caption;
        return captions;
    }
    // Adds the files through 添加照片 as the picker would give them.
    void add(const QStringList& files) {
        // The picker's answer is the files joined by newlines; FileAnswers hands it to the next
        // file dialog that the click opens.
        FileAnswers::setNextFileName(files.join(QLatin1Char('\n')));
        QTest::mouseClick(button("btnAddPhotos"), Qt::LeftButton);
    }
    // The photo keys in grid order, read from each item's Qt::UserRole data. Comparing these lists
    // checks the order as well as which photos are present.
    QList<qint64> shownKeys() const {
        QList<qint64> keys;
        for (int row = 0; row < grid()->count(); ++row)
            keys << grid()->item(row)->data(Qt::UserRole).toLongLong();
        return keys;
    }
};

class TestPhotoPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTabShowsTheCurrentDaysPhotos();
    void refusedFilesAreNamedAndTheRestAdded();
    void captionIsEditedInPlace();
    void photosMoveAndAreDeletedAfterAQuestion();
    void pastedAndDroppedPicturesAreAdded();
    void viewerPagesThroughTheDay();
    void storedPicturesBeyondTheirSizeAreNotDecoded();
    void viewerKeysChangePhotoAtAnyZoom_data();
    void viewerKeysChangePhotoAtAnyZoom();
    void aNewDayIsStoredBeforeItsPhotos();
    void photoTabIsInReachAtTheFirstSize();
    void aRowOfPhotosShowsWholeWithTwoLinesOfCaption();
    void captionEditorOpensInSight_data();
    void captionEditorOpensInSight();
    void sectionsHeightIsMarkedAndKeptPerUser();

private:
    // Picture files written by the tests; the folder goes with the test object.
    QTemporaryDir m_files;
};

void TestPhotoPanel::theTabShowsTheCurrentDaysPhotos() {
    PhotoWindow w;
    auto* tabs = w.form->findChild<QTabWidget*>(QStringLiteral("pgJrnl"));
    QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("照片"));
    QVERIFY(w.panel->isVisible());
    QCOMPARE(w.grid()->count(), 0);
    // One PNG and one JPEG: both formats are accepted, and each becomes a grid item, a stored
    // photo and a non-null thumbnail.
    w.add({picture(m_files.path(), QStringLiteral("红.png"), Qt::red, "PNG"),
           picture(m_files.path(), QStringLiteral("蓝.jpg"), Qt::blue, "JPEG")});
    QCOMPARE(w.grid()->count(), 2);
    QCOMPARE(w.storedCaptions().size(), 2);
    QVERIFY(!w.grid()->item(0)->icon().isNull());
    // Adding files that were all accepted shows no message box.
    QCOMPARE(shownTexts(), QStringList());

    // Another day shows its own photos, none.
    w.comm.days()->next();
    // Moving the day cursor alone refreshes the grid: next() shows 2 December's none, and first()
    // brings back the two.
    QCOMPARE(w.grid()->count(), 0);
    w.comm.days()->first();
    QCOMPARE(w.grid()->count(), 2);
}

void TestPhotoPanel::refusedFilesAreNamedAndTheRestAdded() {
    PhotoWindow w;
    const QString text = m_files.filePath(QStringLiteral("说明.txt"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Content that is no picture, under a .txt name.
    file.write("不是图片");
    file.close();
    // One refused file and one good one: one photo is added, and a single box names the refused
    // file by its full path.
    w.add({text, picture(m_files.path(), QStringLiteral("绿.png"), Qt::green, "PNG")});
    QCOMPARE(w.grid()->count(), 1);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.front().startsWith(QStringLiteral("已添加 1 张照片；以下文件没有添加：")),
             qPrintable(texts.front()));
    QVERIFY2(texts.front().contains(text), qPrintable(texts.front()));

    // Only refused files: nothing is added.
    BoxRecorder::clearShown();
    w.add({text});
    QCOMPARE(w.grid()->count(), 1);
    // With only a refused file the count stays at 1, and the message opens differently, saying
    // that no photo was added.
    QVERIFY(shownTexts().front().startsWith(QStringLiteral("没有添加照片：")));
}

void TestPhotoPanel::captionIsEditedInPlace() {
    PhotoWindow w;
    w.add({picture(m_files.path(), QStringLiteral("红.png"), Qt::red, "PNG")});
    w.grid()->setFocus();
    w.grid()->setCurrentRow(0);
    // F2 opens the grid's in-place editor, a QLineEdit child of the list.
    QTest::keyClick(w.grid(), Qt::Key_F2);
    auto* editor = w.grid()->findChild<QLineEdit*>();
    QVERIFY(editor);
    typeText(editor, QStringLiteral("东立面"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_ because the edit is committed through events after Return; both the store and the item
    // text must change.
    QTRY_COMPARE(w.storedCaptions(), QStringList(QStringLiteral("东立面")));
    QTRY_COMPARE(w.grid()->item(0)->text(), QStringLiteral("东立面"));
}

void TestPhotoPanel::photosMoveAndAreDeletedAfterAQuestion() {
    PhotoWindow w;
    w.add({picture(m_files.path(), QStringLiteral("1.png"), Qt::red, "PNG"),
           picture(m_files.path(), QStringLiteral("2.png"), Qt::green, "PNG"),
           picture(m_files.path(), QStringLiteral("3.png"), Qt::blue, "PNG")});
    const QList<qint64> keys = w.shownKeys();
    QCOMPARE(keys.size(), 3);
    w.grid()->setFocus();
    w.grid()->setCurrentRow(0);
    // Ctrl+Right swaps the current photo with the next: keys [a,b,c] become [b,a,c], and the
    // current row follows the photo to 1.
    QTest::keyClick(w.grid(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(w.shownKeys(), (QList<qint64>{keys[1], keys[0], keys[2]}));
    QCOMPARE(w.grid()->currentRow(), 1);
    // btnPhotoBack moves the current photo, now at row 1, one place back, restoring the first
    // order.
    QTest::mouseClick(w.button("btnPhotoBack"), Qt::LeftButton);
    QCOMPARE(w.shownKeys(), keys);

    w.grid()->setFocus();
    w.grid()->setCurrentRow(1);
    // Delete asks first. Answered No, nothing changes; answered Yes, the current row's photo
    // (keys[1]) is removed.
    BoxRecorder::setNextAnswer(MessageBox::No);
    QTest::keyClick(w.grid(), Qt::Key_Delete);
    QCOMPARE(w.shownKeys(), keys);
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    QTest::keyClick(w.grid(), Qt::Key_Delete);
    QCOMPARE(w.shownKeys(), (QList<qint64>{keys[0], keys[2]}));
    // Two boxes were recorded, one for each Delete question.
    QCOMPARE(shownTexts().size(), 2);
}

void TestPhotoPanel::pastedAndDroppedPicturesAreAdded() {
    PhotoWindow w;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    // Ctrl+V with an image on the clipboard adds it as a photo.
    QApplication::clipboard()->setImage(image);
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.grid()->count(), 1);

    // The mime data is owned here and deleted only after both events. The drag-enter must be
    // accepted before the drop is sent, as in a real drag.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(picture(m_files.path(), QStringLiteral("拖.png"), Qt::cyan, "PNG"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.panel, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.panel, &drop);
    QCOMPARE(w.grid()->count(), 2);
    delete mime;
}

void TestPhotoPanel::viewerPagesThroughTheDay() {
    PhotoWindow w;
    w.add({picture(m_files.path(), QStringLiteral("1.png"), Qt::red, "PNG"),
           picture(m_files.path(), QStringLiteral("2.png"), Qt::green, "PNG", QSize(2000, 1500))});
    int shown = -1;
    double zoomed = 0;
    double fitted = 0;
    // The viewer is modal and Return does not return until it closes. So the checks run from a
    // zero-time timer that fires inside the viewer's event loop, and Escape ends it.
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<PhotoViewer*>(QApplication::activeModalWidget());
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        // Right moves from photo 0 to photo 1, the 2000×1500 picture. Its fitted scale is read
        // before + zooms in.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        shown = viewer->current();
        fitted = viewer->scale();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus);
        zoomed = viewer->scale();
        QTest::keyClick(viewer, Qt::Key_Escape);
    });
    w.grid()->setFocus();
    w.grid()->setCurrentRow(0);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    // The values the timer set are checked only after Escape closed the viewer and keyClick
    // returned.
    QCOMPARE(shown, 1);
    // The large picture fits the window it is shown in, not a part of it.
    QVERIFY2(fitted > 0.25 && fitted < 1, qPrintable(QString::number(fitted)));
    QVERIFY(zoomed > fitted);
    QVERIFY(!QApplication::activeModalWidget());
}

// A diary from elsewhere may hold pictures that claim more pixels than the
// program stores: neither the thumbnail nor the viewer decodes them, and the
// viewer says why.
void TestPhotoPanel::storedPicturesBeyondTheirSizeAreNotDecoded() {
    PhotoWindow w;
    // HostileJpeg gives a small real JPEG whose header then claims other sizes. The stored photo's
    // two pictures claim 4000×3000 and 1000×800, and the viewer names the first.
    const QByteArray small = HostileJpeg::picture(QSize(64, 48));
    w.comm.photos()->add(w.dayKey(), {{QStringLiteral("伪造"), QDateTime(), HostileJpeg::claiming(small, 4000, 3000),
                                       HostileJpeg::claiming(small, 1000, 800)}});
    // The photo went straight into the store, not through the panel, so dayChanged() must reload
    // the grid from the store.
    w.panel->dayChanged();
    QCOMPARE(w.grid()->count(), 1);
    // A null icon: the thumbnail was not decoded.
    QVERIFY(w.grid()->item(0)->icon().isNull());
    QString shown;
    // Starts true, so the check fails if the timer never reached the viewer.
    bool pictureShown = true;
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<PhotoViewer*>(QApplication::activeModalWidget());
        QVERIFY(viewer);
        const auto* picture = viewer->findChild<QLabel*>(QStringLiteral("lblPicture"));
        shown = picture->text();
        pictureShown = !picture->pixmap().isNull();
        QTest::keyClick(viewer, Qt::Key_Escape);
    });
    w.grid()->setFocus();
    w.grid()->setCurrentRow(0);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    QVERIFY(!pictureShown);
    QVERIFY2(shown.startsWith(QStringLiteral("无法显示这张照片。")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("4000×3000 像素")), qPrintable(shown));
}

void TestPhotoPanel::viewerKeysChangePhotoAtAnyZoom_data() {
    QTest::addColumn<int>("zoomSteps"); // + pressed before paging
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("back");
    QTest::newRow("arrows, fitted") << 0 << int(Qt::Key_Right) << int(Qt::Key_Left);
    // Four presses of + before paging, so paging is tried on a zoomed picture as well as a fitted
    // one.
    QTest::newRow("arrows, zoomed in") << 4 << int(Qt::Key_Right) << int(Qt::Key_Left);
    QTest::newRow("page keys, fitted") << 0 << int(Qt::Key_PageDown) << int(Qt::Key_PageUp);
    QTest::newRow("page keys, zoomed in") << 4 << int(Qt::Key_PageDown) << int(Qt::Key_PageUp);
}

// The keys go where a user's keys go: to the widget that has the focus in the
// viewer, whichever that is.
void TestPhotoPanel::viewerKeysChangePhotoAtAnyZoom() {
    QFETCH(int, zoomSteps);
    QFETCH(int, forward);
    QFETCH(int, back);
    PhotoWindow w;
    w.add({picture(m_files.path(), QStringLiteral("1.png"), Qt::red, "PNG", QSize(1600, 1200)),
           picture(m_files.path(), QStringLiteral("2.png"), Qt::green, "PNG", QSize(1600, 1200)),
           picture(m_files.path(), QStringLiteral("3.png"), Qt::blue, "PNG", QSize(1600, 1200))});
    QList<int> shown;
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<PhotoViewer*>(QApplication::activeModalWidget());
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        const auto press = [&](int key) {
            // Keys go to the focused widget, or to the viewer when nothing has the focus.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : viewer;
            QTest::keyClick(target, Qt::Key(key));
            shown << viewer->current();
        };
        for (int i = 0; i < zoomSteps; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : viewer, Qt::Key_Plus);
        press(forward);
        // Also with the focus in the scrolled picture, as after a click on it.
        viewer->findChild<QScrollArea*>()->setFocus();
        press(forward);
        press(back);
        press(back);
        press(back);
        QTest::keyClick(viewer, Qt::Key_Escape);
    });
    w.grid()->setFocus();
    w.grid()->setCurrentRow(0);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    // Three photos: forward 0→1, forward 1→2, back 2→1, back 1→0, and back again stays at 0, so
    // paging does not wrap round.
    QCOMPARE(shown, (QList<int>{1, 2, 1, 0, 0}));
}

void TestPhotoPanel::aNewDayIsStoredBeforeItsPhotos() {
    PhotoWindow w;
    // appendRecord puts the day in Insert state with no key yet. Adding a photo must post the day
    // first, giving a dayKey above 0 to file the photo under.
    w.comm.appendRecord(Diary::Day);
    QCOMPARE(w.comm.days()->state(), DataSet::State::Insert);
    w.add({picture(m_files.path(), QStringLiteral("新.png"), Qt::red, "PNG")});
    QCOMPARE(w.comm.days()->state(), DataSet::State::Browse);
    QVERIFY(w.dayKey() > 0);
    QCOMPARE(w.storedCaptions().size(), 1);
    QCOMPARE(w.grid()->count(), 1);
}

void TestPhotoPanel::photoTabIsInReachAtTheFirstSize() {
    // A plain SignedInWindow, not PhotoWindow, so the tab widget is at its first size with its
    // first tab current.
    SignedInWindow w;
    w.addDay(day(2026, 12, 1), QStringLiteral("一日"));
    auto* tabs = w.form->findChild<QTabWidget*>(QStringLiteral("pgJrnl"));
    QTabBar* bar = tabs->tabBar();
    QCOMPARE(tabs->currentIndex(), 0);
    const int photos = tabs->count() - 1;
    // Every tab in sight, none behind the tab bar's scroll arrows.
    QVERIFY2(bar->rect().contains(bar->tabRect(photos)), qPrintable(QStringLiteral("照片 at %1..%2 of %3")
                                                                        .arg(bar->tabRect(photos).left())
                                                                        .arg(bar->tabRect(photos).right())
                                                                        .arg(bar->width())));
    // Hidden scroll arrows show that the bar needed no scrolling to hold every tab.
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        QVERIFY(!arrow->isVisible());
    // Clicking the tab's centre must select the panel, so the tab is both in sight and answers the
    // mouse.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(photos).center());
    QCOMPARE(tabs->currentWidget(), w.form->findChild<PhotoPanel*>());
}

void TestPhotoPanel::aRowOfPhotosShowsWholeWithTwoLinesOfCaption() {
    PhotoWindow w;
    // Landscape, portrait and square pictures, and long and short captions, so that neither shape
    // nor caption length may change a cell.
    w.add({picture(m_files.path(), QStringLiteral("横.png"), Qt::red, "PNG"),
           picture(m_files.path(), QStringLiteral("竖.png"), Qt::blue, "PNG", QSize(200, 320)),
           picture(m_files.path(), QStringLiteral("方.png"), Qt::green, "PNG", QSize(300, 300))});
    const QStringList captions{QStringLiteral("东立面脚手架拆除后外墙"), QStringLiteral("二层楼板钢筋绑扎隐蔽验收"),
                               QStringLiteral("短")};
    // Captions are written to the store by photo key, then dayChanged() reloads the grid so the
    // items show them.
    for (int row = 0; row < captions.size(); ++row)
        w.comm.photos()->setCaption(w.grid()->item(row)->data(Qt::UserRole).toLongLong(), captions.at(row));
    w.panel->dayChanged();
    QCOMPARE(w.grid()->count(), 3);

    // The splitter where it first stands: the three photos side by side, each
    // whole in sight, with room for the picture and two lines of caption.
    const QRect visible = w.grid()->viewport()->rect();
    // One caption line's height; each cell must hold the icon plus two of these.
    const int line = w.grid()->fontMetrics().lineSpacing();
    QList<QRect> cells;
    for (int row = 0; row < w.grid()->count(); ++row) {
        const QRect cell = w.grid()->visualItemRect(w.grid()->item(row));
        QVERIFY2(visible.contains(cell), qPrintable(QStringLiteral("photo %1 at %2,%3 %4x%5 in %6x%7")
                                                        .arg(row)
                                                        .arg(cell.x())
                                                        .arg(cell.y())
                                                        .arg(cell.width())
                                                        .arg(cell.height())
                                                        .arg(visible.width())
                                                        .arg(visible.height())));
        QVERIFY(cell.height() >= w.grid()->iconSize().height() + 2 * line);
        cells << cell;
    }
    // One row, whatever the photos' shapes.
    for (const QRect& cell : cells) {
        // The same top and height for all three cells: one row of equal cells.
        QCOMPARE(cell.top(), cells.front().top());
        QCOMPARE(cell.height(), cells.front().height());
    }
}

void TestPhotoPanel::captionEditorOpensInSight_data() {
    QTest::addColumn<QSize>("shape");
    QTest::addColumn<int>("count");
    QTest::newRow("landscape") << QSize(320, 200) << 1;
    QTest::newRow("portrait") << QSize(200, 320) << 1;
    // The last of eight is on a row below the first, out of sight.
    QTest::newRow("portrait, out of sight") << QSize(200, 320) << 8;
}

void TestPhotoPanel::captionEditorOpensInSight() {
    QFETCH(QSize, shape);
    QFETCH(int, count);
    PhotoWindow w;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << picture(m_files.path(), QStringLiteral("%1.png").arg(i), Qt::blue, "PNG", shape);
    w.add(files);
    QCOMPARE(w.grid()->count(), count);
    w.grid()->setFocus();
    // The last photo is made current and edited. With eight portraits it sits on a lower row, so
    // opening the editor must bring it into the viewport.
    w.grid()->setCurrentRow(count - 1);
    QTest::keyClick(w.grid(), Qt::Key_F2);
    auto* editor = w.grid()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    const QRect visible = w.grid()->viewport()->rect();
    QVERIFY2(visible.contains(editor->geometry()), qPrintable(QStringLiteral("editor at %1,%2 %3x%4 in %5x%6")
                                                                  .arg(editor->x())
                                                                  .arg(editor->y())
                                                                  .arg(editor->width())
                                                                  .arg(editor->height())
                                                                  .arg(visible.width())
                                                                  .arg(visible.height())));
    // What is typed lands there, and with the photo.
    typeText(editor, QStringLiteral("基坑支护"));
    QTest::keyClick(editor, Qt::Key_Return);
    // value() gives an empty string when fewer captions are stored, so the compare fails instead
    // of reading out of range.
    QTRY_COMPARE(w.storedCaptions().value(count - 1), QStringLiteral("基坑支护"));
}

void TestPhotoPanel::sectionsHeightIsMarkedAndKeptPerUser() {
    SignedInWindow w;
    // handle(1) lies between the splitter's first and second sections.
    auto* splitter = w.form->findChild<QSplitter*>(QStringLiteral("spDetailClass"));
    QVERIFY(splitter);
    QSplitterHandle* handle = splitter->handle(1);
    QVERIFY(!handle->toolTip().isEmpty());
    // A tooltip and a height of at least 6 pixels, so the handle can be found and grabbed.
    QVERIFY(handle->height() >= 6);
    const int first = splitter->sizes().value(0);

    // Dragged 60 pixels down with the mouse.
    const QPoint grip = handle->rect().center();
    // Press, a move with the left button held, then release. The move is sent as a QMouseEvent,
    // and the first section must grow by exactly 60 pixels.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent drag(QEvent::MouseMove, QPointF(grip + QPoint(0, 60)),
                     handle->mapToGlobal(QPointF(grip + QPoint(0, 60))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &drag);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 60));
    QCOMPARE(splitter->sizes().value(0), first + 60);

    // Signed out and in again, the user finds it where he left it.
    const auto signIn = [&w](const QString& name, const QString& password) {
        // Each sign-in first signs out through actLogOut, so the heights are loaded again for the
        // user signing in.
        w.form->findChild<QAction*>(QStringLiteral("actLogOut"))->trigger();
        w.signIn(name, password);
        QVERIFY(w.session.isSignedIn());
    };
    signIn(QStringLiteral("张工"), QStringLiteral("pw1"));
    QCOMPARE(splitter->sizes().value(0), first + 60);

    // Another user has his own, the first until he moves it.
    registerWithDiary(w.world, w.users, QStringLiteral("李工"), QStringLiteral("pw2"));
    // A second user gets the starting height, and the first user's extra 60 pixels survive the
    // other user's session.
    signIn(QStringLiteral("李工"), QStringLiteral("pw2"));
    QCOMPARE(splitter->sizes().value(0), first);
    signIn(QStringLiteral("张工"), QStringLiteral("pw1"));
    QCOMPARE(splitter->sizes().value(0), first + 60);
}

GUI_TEST_MAIN(TestPhotoPanel)
#include "tst_photopanel.moc"
