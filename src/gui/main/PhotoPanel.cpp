/*
 * Shows the current diary day's photos as a grid of thumbnails with captions, lets an unsigned day
 * gain, lose, reorder and recaption them, and shows them one at a time in a zoomable viewer.
 * PhotoPanel takes the day's key from the diary's days data set in reload(), which runs when the
 * day changes while the panel is visible, or otherwise on the next show (m_stale). Each change
 * goes through the diary's PhotoStore, and then reload() rebuilds the grid from the store and
 * selects a given key. Files, dropped files and a pasted picture all become Sources; each is
 * prepared on a worker thread while a local event loop keeps the window live, and the whole batch
 * is then stored at once. PhotoViewer gets the day's photo list and reads each full picture from
 * the store as it is shown, fitting it to the view until the user zooms.
 */
#include "gui/main/PhotoPanel.h"

#include "core/DataError.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FileDialog.h"
#include "gui/widgets/MessageBox.h"
#include "media/PhotoImport.h"
#include "media/PictureReader.h"
#include "reports/Fonts.h"
#include "store/Diary.h"
#include "store/JpegHeader.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Used as the viewer's window title.
const QString Title = QStringLiteral("照片");
const QString ImageFilter = QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif *.webp *.tif *.tiff);;所有文件 (*)");
// The edge of a thumbnail in the grid: a row of thumbnails with two lines of
// caption fits the tab at the main window's first size.
constexpr int ThumbSize = 80;
// Counted into the cell height in cellSize, so two caption lines fit below each thumbnail.
constexpr int CaptionLines = 2;

// A picture the diary stores, read no larger than the diary stores pictures of
// its kind (largestEdge). Raises DataError naming it (shownName) and the reason.
QImage storedPicture(const QByteArray& jpeg, int largestEdge, const QString& shownName) {
    // The reader is limited to largestEdge, so an oversized stored picture is read no larger than
    // its kind allows.
    PictureReader reader(jpeg, shownName);
    reader.setLargestEdge(largestEdge);
    return reader.read();
}

// Only URLs that name local files are kept; a null mime gives an empty list, which the callers
// take as nothing to add.
QStringList localFiles(const QMimeData* mime) {
    QStringList files;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

// The thumbnail centred on a square, so that every caption of a row starts at
// the same height, whatever the photo's shape; drawn for the screen's pixels.
// None for a thumbnail that could not be read.
QPixmap squareThumbnail(const QImage& thumb, qreal pixelRatio) {
    // A null pixmap gives an empty icon, so the item shows only its caption.
    if (thumb.isNull())
        return {};
    // Sized in physical pixels: at a ratio of 1.5 the pixmap is 120x120 but is drawn as 80x80.
    QPixmap square(QSize(ThumbSize, ThumbSize) * pixelRatio);
    square.setDevicePixelRatio(pixelRatio);
    square.fill(Qt::transparent);
    const QImage fitted = thumb.scaled(square.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    // The offsets are in logical pixels: a 160x90 thumbnail at ratio 1 fits as 80x45 and is drawn
    // at y = (80 - 45) / 2 = 17.5.
    const QSizeF shown = QSizeF(fitted.size()) / pixelRatio;
    painter.drawImage(QRectF(QPointF((ThumbSize - shown.width()) / 2, (ThumbSize - shown.height()) / 2), shown),
                      fitted);
    return square;
}

// Every photo in a cell of the grid's size: the thumbnail, then the caption on
// at most two lines, the rest of a longer one cut short (the tooltip has it
// whole). The caption's editor opens over the caption, inside the visible
// part of the grid even when the cell is not all in sight.
class CaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // With a line spacing of 16 a cell is 112 wide and 80 + 32 + 14 = 126 high; the grid uses this
    // as its grid size.
    static QSize cellSize(const QFontMetrics& metrics) {
        return {ThumbSize + 32, ThumbSize + CaptionLines * metrics.lineSpacing() + 14};
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Four pixels smaller than the grid cell on each axis, so neighbouring items keep a gap,
        // e.g. 108x122.
        return cellSize(option.fontMetrics) - QSize(4, 4);
    }

    // The bottom is clamped first and the top second, so an editor taller than the viewport keeps
    // its top in sight.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // When the item is not drawn by a view, the base class's geometry stands.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view)
            return;
        QRect area = editor->geometry();
        const QRect visible = view->viewport()->rect();
        if (area.bottom() > visible.bottom())
            area.moveBottom(visible.bottom());
        if (area.top() < visible.top())
            area.moveTop(visible.top());
        editor->setGeometry(area);
    }
};

// An empty caption is shown as a placeholder, and the time taken is added only when it is valid.
QString itemTip(const PhotoInfo& photo) {
    QString tip = photo.caption.isEmpty() ? QStringLiteral("（无说明）") : photo.caption;
    if (photo.taken.isValid())
        tip += QStringLiteral("\n拍摄时间：") + photo.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return tip;
}

} // namespace

// Builds the grid, the buttons and the keys; updateButtons at the end sets their first state.
PhotoPanel::PhotoPanel(Diary& diary, QWidget* parent) : QWidget(parent), m_diary(diary) {
    setObjectName(QStringLiteral("PhotoPanel"));
    setAcceptDrops(true);

    m_grid = new QListWidget(this);
    m_grid->setObjectName(QStringLiteral("lvPhotos"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(ThumbSize, ThumbSize));
    m_grid->setItemDelegate(new CaptionDelegate(m_grid));
    // Taken from the grid's own font, so the caption lines follow the font in use.
    m_grid->setGridSize(CaptionDelegate::cellSize(m_grid->fontMetrics()));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setWordWrap(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers are replaced by updateButtons, which turns editing off for a day that may not
    // change.
    m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // With the grid refusing drops, a drag over it falls through to the panel's own dragEnterEvent
    // and dropEvent.
    m_grid->setAcceptDrops(false);
    // itemChanged also fires while reload fills the grid; captionEdited ignores those through
    // m_loading.
    connect(m_grid, &QListWidget::itemChanged, this, &PhotoPanel::captionEdited);
    connect(m_grid, &QListWidget::itemActivated, this, [this] { guarded([this] { viewCurrent(); }); });
    // The row commands depend on the current row, so they are re-enabled on each change of
    // selection.
    connect(m_grid, &QListWidget::currentRowChanged, this, &PhotoPanel::updateButtons);

    const auto named = [](QAbstractButton* b, const char* name, const QString& text, const QString& tip) {
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    const auto button = [this, named](const char* name, const QString& text, const QString& tip) {
        // named returns the base class, so the push button is cast back for the caller.
        return static_cast<QPushButton*>(named(new QPushButton(this), name, text, tip));
    };
    // Two to a row, narrower than push buttons can be.
    const auto halfButton = [this, named](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return static_cast<QToolButton*>(named(b, name, text, tip));
    };
    m_add = button("btnAddPhotos", QStringLiteral("添加照片(&P)..."),
                   QStringLiteral("选择一张或多张图片；也可以把图片文件拖到这里，或粘贴（Ctrl+V）"));
    m_remove = button("btnRemovePhoto", QStringLiteral("删除照片"), QStringLiteral("删除选中的照片（Delete）"));
    m_back = halfButton("btnPhotoBack", QStringLiteral("前移"), QStringLiteral("把选中的照片移到前一张之前（Ctrl+←）"));
    m_on = halfButton("btnPhotoOn", QStringLiteral("后移"), QStringLiteral("把选中的照片移到后一张之后（Ctrl+→）"));
    m_view = button("btnViewPhoto", QStringLiteral("查看"), QStringLiteral("查看选中的照片（Enter 或双击）"));
    connect(m_add, &QPushButton::clicked, this, [this] { guarded([this] { addFromFiles(); }); });
    connect(m_remove, &QPushButton::clicked, this, [this] { guarded([this] { removeCurrent(); }); });
    connect(m_back, &QToolButton::clicked, this, [this] { guarded([this] { moveCurrent(-1); }); });
    connect(m_on, &QToolButton::clicked, this, [this] { guarded([this] { moveCurrent(1); }); });
    connect(m_view, &QPushButton::clicked, this, [this] { guarded([this] { viewCurrent(); }); });

    const auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, this);
        // Ctrl+V acts only while the focus is inside the panel.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [action] { guarded(action); });
    };
    // paste checks for itself whether adding is allowed, as the button does.
    shortcut(QKeySequence::Paste, [this] { paste(); });
    // The grid's own keys: the view would take these for moving its cursor.
    m_grid->installEventFilter(this);

    // The buttons stand beside the grid, which keeps the tab's height for a
    // whole row of photos.
    auto* buttons = new QGridLayout;
    buttons->setSpacing(3);
    buttons->addWidget(m_add, 0, 0, 1, 2);
    buttons->addWidget(m_remove, 1, 0, 1, 2);
    buttons->addWidget(m_back, 2, 0);
    buttons->addWidget(m_on, 2, 1);
    buttons->addWidget(m_view, 3, 0, 1, 2);
    // The empty stretch row keeps the buttons together at the top.
    buttons->setRowStretch(4, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // Signing days changes what may be changed, so the buttons are updated.
    connect(&m_diary, &Diary::signedDaysChanged, this, &PhotoPanel::updateButtons);
    updateButtons();
}

bool PhotoPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_grid || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // An exact comparison, so Ctrl+Shift+Left does not move a photo.
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    if (key->key() == Qt::Key_F2 && m_grid->currentItem()) {
        // The view opens the editor; the photo is brought into sight first.
        m_grid->scrollToItem(m_grid->currentItem());
        // The base filter does not consume the key, so the view still receives F2 and opens its
        // editor.
        return QWidget::eventFilter(watched, event);
    }
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier)
        guarded([this] { removeCurrent(); });
    else if (ctrl && key->key() == Qt::Key_Left)
        guarded([this] { moveCurrent(-1); });
    else if (ctrl && key->key() == Qt::Key_Right)
        guarded([this] { moveCurrent(1); });
    else
        return QWidget::eventFilter(watched, event);
    // The key is consumed, so the view does not also move its current item.
    return true;
}

void PhotoPanel::dayChanged() {
    // A hidden panel is only marked stale; showEvent reloads it when it appears.
    m_stale = true;
    if (isVisible())
        guarded([this] { reload(); });
}

void PhotoPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale)
        guarded([this] { reload(); });
}

// The day's photos as they are stored. A new day that is not stored yet has none.
void PhotoPanel::reload(qint64 selectKey) {
    m_stale = false;
    // Set while the grid is cleared and filled, so captionEdited does not treat these item changes
    // as edits.
    m_loading = true;
    m_grid->clear();
    m_loading = false;
    const DataSet* days = m_diary.days();
    PhotoStore* store = m_diary.photos();
    // m_day stays 0 without a photo store, with an inactive or empty days set, or while a new day
    // is being inserted and so has no stored key.
    m_day = 0;
    if (store && days->isActive() && !days->isEmpty() && days->state() != DataSet::State::Insert)
        m_day = days->fieldByName(QStringLiteral("hd_did"))->asInteger();
    if (m_day > 0) {
        // Photos and thumbnails are matched by position; a photo past the end of the thumbnail
        // list is shown without a picture.
        const QList<PhotoInfo> photos = store->photos(m_day);
        const QList<PhotoThumbnail> thumbs = store->thumbnails(m_day);
        m_loading = true;
        for (qsizetype i = 0; i < photos.size(); ++i) {
            QImage thumb;
            try {
                if (i < thumbs.size())
                    thumb = storedPicture(thumbs.at(i).jpeg, JpegHeader::StoredThumbEdge, QStringLiteral("缩略图"));
            } catch (const DataError&) {
                // Shown without a picture; the viewer says what is wrong with it.
            }
            auto* item = new QListWidgetItem(QIcon(squareThumbnail(thumb, m_grid->devicePixelRatioF())),
                                             photos.at(i).caption, m_grid);
            // The photo's key travels with the item; currentKey, captionEdited and moveCurrent
            // read it from here.
            item->setData(Qt::UserRole, photos.at(i).key);
            item->setToolTip(itemTip(photos.at(i)));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            // When no photo carries selectKey the grid has no current item, and updateButtons then
            // disables the row commands.
            if (photos.at(i).key == selectKey)
                m_grid->setCurrentItem(item);
        }
        m_loading = false;
    }
    updateButtons();
}

qint64 PhotoPanel::currentKey() const {
    const QListWidgetItem* item = m_grid->currentItem();
    // 0 when nothing is selected, which removeCurrent treats as nothing to remove.
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

// A signed day's photos are shown and viewed, never changed, not even while
// the day is amended.
void PhotoPanel::updateButtons() {
    // Adding needs a photo store and an active, non-empty days set; addSources stores a new day
    // before adding to it.
    const bool open = m_diary.photos() && m_diary.days()->isActive() && !m_diary.days()->isEmpty();
    // Only an unsigned day may change; a signed or amended day can only be viewed.
    const bool changeable = m_diary.currentDayState() == Diary::DayState::Unsigned;
    const int row = m_grid->currentRow();
    m_add->setEnabled(open && changeable);
    m_remove->setEnabled(row >= 0 && changeable);
    m_view->setEnabled(row >= 0);
    m_back->setEnabled(row > 0 && changeable);
    // With three photos and row 2 selected, moving back is allowed but moving on is not, since 3 <
    // 3 fails.
    m_on->setEnabled(row >= 0 && row + 1 < m_grid->count() && changeable);
    m_grid->setEditTriggers(changeable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::NoEditTriggers);
}

void PhotoPanel::captionEdited(QListWidgetItem* item) {
    // Changes made while the grid is being filled are not edits.
    if (m_loading)
        return;
    const qint64 key = item->data(Qt::UserRole).toLongLong();
    // The store keeps the caption as the user typed it in the item.
    guarded([&] { m_diary.photos()->setCaption(key, item->text()); });
    // What is shown is what is stored; the item is still being changed now.
    QMetaObject::invokeMethod(
        this, [this, key] { guarded([this, key] { reload(key); }); }, Qt::QueuedConnection);
}

void PhotoPanel::addFromFiles() {
    const QStringList files = FileDialog::getOpenFileNames(this, QStringLiteral("添加照片"), ImageFilter);
    if (!files.isEmpty())
        addFiles(files);
}

void PhotoPanel::addFiles(const QStringList& paths) {
    QList<Source> sources;
    // A file source has its path, no bytes, and the path as the name shown in errors.
    for (const QString& path : paths)
        sources.append({path, {}, path});
    addSources(sources);
}

void PhotoPanel::paste() {
    // Pasting is allowed only when the add button would be, so a signed day refuses it.
    if (!m_add->isEnabled())
        return;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    // Copied files win over image data that the clipboard may also hold.
    const QStringList files = localFiles(mime);
    if (!files.isEmpty()) {
        addFiles(files);
        return;
    }
    if (!mime->hasImage())
        return;
    // A pasted picture is handed on as PNG, so that nothing of it is lost before it is stored.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The clipboard picture is encoded as PNG into the byte array.
    qvariant_cast<QImage>(mime->imageData()).save(&buffer, "PNG");
    // An empty path makes addSources prepare the photo from the bytes.
    addSources({{QString(), png, QStringLiteral("粘贴的图片")}});
}

void PhotoPanel::dragEnterEvent(QDragEnterEvent* event) {
    // Without acceptance the drop is not delivered, so nothing can be dropped on a day that may
    // not change.
    if (m_add->isEnabled() && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void PhotoPanel::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    guarded([&] { addFiles(files); });
}

void PhotoPanel::addSources(const QList<Source>& sources) {
    // Nothing happens without sources or a photo store.
    if (sources.isEmpty() || !m_diary.photos())
        return;
    // Photos belong to a stored day; a new day is stored first.
    const qint64 day = m_diary.storeCurrentDay();
    if (day <= 0)
        return;

    QProgressDialog progress(QStringLiteral("正在读取照片..."), QStringLiteral("取消"), 0, int(sources.size()), this);
    progress.setObjectName(QStringLiteral("photoProgress"));
    progress.setWindowTitle(QStringLiteral("添加照片"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Reaching the maximum neither hides nor resets the dialog, so it can still show the saving
    // step.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Closing the dialog counts as a cancel.
    QObject::connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::cancel);

    QList<NewPhoto> ready;
    QStringList refused;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Source& source = sources.at(i);
        progress.setLabelText(QStringLiteral("正在读取照片...\n第 %1 张，共 %2 张").arg(i + 1).arg(sources.size()));
        progress.setValue(int(i));
        // A cancel leaves before anything is stored, so photos already prepared in this batch are
        // dropped.
        if (progress.wasCanceled())
            return;
        // Decoding a large picture takes a while; the window stays live meanwhile.
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        NewPhoto photo;
        QString failure;
        // The worker writes photo and failure by reference; the loop waits for it, so both are set
        // before they are read.
        watcher.setFuture(QtConcurrent::run([&] {
            try {
                photo = source.path.isEmpty() ? PhotoImport::prepare(source.bytes, source.shownName)
                                              : PhotoImport::prepare(source.path);
            } catch (const DataError& e) {
                failure = e.message();
            }
        }));
        // The loop is skipped when the work has already finished.
        if (!watcher.isFinished())
            loop.exec();
        if (failure.isEmpty())
            ready.append(photo);
        else
            refused << failure;
    }
    progress.setValue(int(sources.size()));
    // A cancel during the last picture still drops the whole batch.
    if (progress.wasCanceled())
        return;
    progress.setLabelText(QStringLiteral("正在保存照片..."));
    QList<qint64> keys;
    if (!ready.isEmpty())
        keys = m_diary.photos()->add(day, ready);
    progress.close();
    // The last new key is selected, so after adding three photos the third is current.
    reload(keys.isEmpty() ? 0 : keys.constLast());
    // When two of three files succeed, the warning says two were added and lists the one refused.
    if (!refused.isEmpty())
        MessageBox::warning((ready.isEmpty()
                                 ? QStringLiteral("没有添加照片：\n")
                                 : QStringLiteral("已添加 %1 张照片；以下文件没有添加：\n").arg(ready.size())) +
                                refused.join(QLatin1Char('\n')),
                            QStringLiteral("添加照片"));
}

void PhotoPanel::removeCurrent() {
    const qint64 key = currentKey();
    // The disabled remove button stands for a day that may not change, which also stops the Delete
    // key.
    if (key <= 0 || !m_remove->isEnabled())
        return;
    if (MessageBox::show(QStringLiteral("确实要删除选中的照片吗？删除后无法恢复。"), QStringLiteral("删除照片"),
                         MessageBox::Warning, MessageBox::Yes | MessageBox::No) != MessageBox::Yes)
        return;
    // The row is kept so that the same place is selected after reloading: deleting row 3 of four
    // photos selects row 2.
    const int row = m_grid->currentRow();
    m_diary.photos()->remove(key);
    reload();
    if (m_grid->count() > 0)
        m_grid->setCurrentRow(std::min(row, m_grid->count() - 1));
}

void PhotoPanel::moveCurrent(int step) {
    const int row = m_grid->currentRow();
    const int target = row + step;
    // The remove button's state is used as the test for a day that may change; the target must lie
    // within the grid.
    if (row < 0 || target < 0 || target >= m_grid->count() || !m_remove->isEnabled())
        return;
    const qint64 key = currentKey();
    // A step back places the photo before its previous neighbour, a step on after its next one.
    m_diary.photos()->move(key, m_grid->item(target)->data(Qt::UserRole).toLongLong(),
                           step < 0 ? PhotoStore::Place::Before : PhotoStore::Place::After);
    // The moved photo stays selected at its new place.
    reload(key);
}

void PhotoPanel::viewCurrent() {
    const int row = m_grid->currentRow();
    // No stored day means there is nothing to view.
    if (row < 0 || m_day <= 0)
        return;
    // The viewer gets a fresh list from the store, and the grid's row is used as its index into
    // it.
    PhotoViewer viewer(*m_diary.photos(), m_diary.photos()->photos(m_day), row, this);
    viewer.exec();
}

// ---- the viewer ----

PhotoViewer::PhotoViewer(const PhotoStore& store, QList<PhotoInfo> photos, int current, QWidget* parent)
    : QDialog(parent), m_store(store), m_photos(std::move(photos)) {
    setObjectName(QStringLiteral("PhotoViewer"));
    setWindowTitle(Title);
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // The first size of the dialog; the picture is fitted to whatever room this leaves.
    resize(900, 700);

    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    // The label holds the picture inside the scroll area; render sets its size.
    m_picture = new QLabel(m_area);
    m_picture->setObjectName(QStringLiteral("lblPicture"));
    m_area->setWidget(m_picture);
    // The viewport's resizes reach eventFilter, which refits the picture.
    m_area->viewport()->installEventFilter(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblCaption"));
    m_caption->setWordWrap(true);

    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Without auto default, Enter does not press a button of the viewer.
        b->setAutoDefault(false);
        return b;
    };
    m_prev = button("btnPrevious", QStringLiteral("上一张"));
    m_next = button("btnNext", QStringLiteral("下一张"));
    QPushButton* in = button("btnZoomIn", QStringLiteral("放大"));
    QPushButton* out = button("btnZoomOut", QStringLiteral("缩小"));
    QPushButton* fitButton = button("btnFit", QStringLiteral("适合窗口"));
    QPushButton* close = button("btnClose", QStringLiteral("关闭"));
    // showPhoto ignores an index out of range, so stepping past either end does nothing.
    connect(m_prev, &QPushButton::clicked, this, [this] { showPhoto(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPhoto(m_current + 1); });
    // 1.25 and 0.8 undo each other, so zooming in and then out gives back the same scale unless
    // the clamp intervened.
    connect(in, &QPushButton::clicked, this, [this] { zoom(1.25); });
    connect(out, &QPushButton::clicked, this, [this] { zoom(0.8); });
    connect(fitButton, &QPushButton::clicked, this, &PhotoViewer::fit);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_prev, m_next, in, out, fitButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_caption);
    layout->addLayout(buttons);
    setToolTip(QStringLiteral("←/→ 或 PgUp/PgDn：上一张/下一张；+/-：放大/缩小；0：适合窗口"));
    // The keys work wherever the focus is: a button or the scrolled picture
    // would otherwise take the arrows and page keys for themselves.
    const auto onKeys = [this](std::initializer_list<Qt::Key> keys, auto action) {
        for (const Qt::Key key : keys)
            connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, action);
    };
    onKeys({Qt::Key_Left, Qt::Key_PageUp}, [this] { showPhoto(m_current - 1); });
    onKeys({Qt::Key_Right, Qt::Key_PageDown}, [this] { showPhoto(m_current + 1); });
    // Equal is also bound because on many keyboards plus needs Shift.
    onKeys({Qt::Key_Plus, Qt::Key_Equal}, [this] { zoom(1.25); });
    onKeys({Qt::Key_Minus}, [this] { zoom(0.8); });
    onKeys({Qt::Key_0}, [this] { fit(); });
    showPhoto(current);
}

void PhotoViewer::showPhoto(int index) {
    // An index out of range leaves the current photo shown.
    if (index < 0 || index >= m_photos.size())
        return;
    m_current = index;
    const PhotoInfo& photo = m_photos.at(index);
    const QByteArray jpeg = m_store.image(photo.key);
    // Cleared before reading, so a picture that fails does not leave the previous one on screen.
    m_image = QImage();
    m_problem.clear();
    try {
        // The full picture is read from the store each time a photo is shown, no larger than
        // StoredImageEdge.
        m_image = storedPicture(jpeg, JpegHeader::StoredImageEdge, QStringLiteral("第 %1 张照片").arg(index + 1));
    } catch (const DataError& e) {
        m_problem = e.message();
    }
    QString caption = QStringLiteral("第 %1 张，共 %2 张").arg(index + 1).arg(m_photos.size());
    if (!photo.caption.isEmpty())
        caption += QStringLiteral("　") + photo.caption;
    if (photo.taken.isValid())
        caption += QStringLiteral("　拍摄时间：") + photo.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_caption->setText(caption);
    m_prev->setEnabled(index > 0);
    m_next->setEnabled(index + 1 < m_photos.size());
    // Each newly shown photo starts fitted to the window.
    m_fitting = true;
    render();
}

void PhotoViewer::zoom(double factor) {
    m_fitting = false;
    // The scale stays between 0.05 and 8: at 8, zooming in gives 10, which is clamped to 8.
    m_scale = std::clamp(m_scale * factor, 0.05, 8.0);
    render();
}

void PhotoViewer::fit() {
    m_fitting = true;
    render();
}

void PhotoViewer::render() {
    if (m_image.isNull()) {
        // A picture that could not be read is replaced by text with the reason.
        m_picture->setText(QStringLiteral("无法显示这张照片。\n") + m_problem);
        m_picture->adjustSize();
        return;
    }
    if (m_fitting) {
        const QSize room = m_area->viewport()->size() - QSize(4, 4);
        // With 880x596 of room, a 4000x3000 picture gets min(1, 0.22, 0.199) = 0.199; the limit of
        // 1 keeps small pictures from being enlarged.
        m_scale = std::min({1.0, double(room.width()) / m_image.width(), double(room.height()) / m_image.height()});
    }
    // Each side is at least one pixel; the example above gives 794x596.
    const QSize size(std::max(1, int(m_image.width() * m_scale)), std::max(1, int(m_image.height() * m_scale)));
    m_picture->setPixmap(QPixmap::fromImage(m_image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Resizing the label lets the scroll area show scroll bars when a zoomed picture is larger
    // than the view.
    m_picture->resize(size);
}

// Fitting follows the room the picture has, which is known once laid out.
bool PhotoViewer::eventFilter(QObject* watched, QEvent* event) {
    // Only a fitted picture follows the view's size; a zoomed one keeps its scale.
    if (watched == m_area->viewport() && event->type() == QEvent::Resize && m_fitting)
        render();
    return QDialog::eventFilter(watched, event);
}
