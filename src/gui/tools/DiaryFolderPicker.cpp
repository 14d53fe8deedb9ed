/*
 * Lets the user pick a folder from a tree of the file system that is read only as far as it is
 * opened, keeping the chosen path in m_hint after the dialog closes. FolderTreeModel owns one Node
 * per folder seen. It lists a folder's subfolders when the view first fetches them, and re-reads
 * listed folders on refresh so nodes of folders still present survive. The dialog refreshes a
 * folder when it is expanded, and walks every expanded branch on F5 and on each showing.
 * selectFolder walks down from the matching top to a path, listing each folder on the way.
 */
#include "gui/tools/DiaryFolderPicker.h"

#include "reports/Fonts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeView>
#include <memory>
#include <vector>

// The folders of the file system as a tree with two tops, the root of the file
// system and the user's home. A folder is listed when it is first opened; a
// listed folder is read again on refresh(), which adds the subfolders made
// since (a stick plugged in under /media) and drops those gone, keeping the
// others and their open branches as the user left them.
class FolderTreeModel : public QAbstractItemModel {
public:
    explicit FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
        // The hidden root counts as listed, so nothing is fetched for it. Its children are the
        // fixed tops, and refresh skips the root, so the tops are never added or removed.
        m_root.listed = true;
        addChild(&m_root, QStringLiteral("/"), QStringLiteral("/"));
        const QString home = QDir::cleanPath(QDir::homePath());
        // When the home is the file system root itself, only the one top is made.
        if (home != QLatin1String("/"))
            addChild(&m_root, QDir::toNativeSeparators(home), home);
    }

    // Each index carries its Node in the internal pointer. A row out of range, or any column but
    // 0, gives an invalid index.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        const Node* above = node(parent);
        if (column != 0 || row < 0 || row >= static_cast<int>(above->children.size()))
            return {};
        return createIndex(row, 0, above->children[static_cast<size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        const Node* above = node(child)->parent;
        // Tops hang from the hidden root, which maps to the invalid index.
        if (!above || above == &m_root)
            return {};
        return createIndex(above->row, 0, above);
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return static_cast<int>(node(parent)->children.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    // A folder not listed yet looks for one subfolder only, so that large
    // folders cost nothing until they are opened.
    bool hasChildren(const QModelIndex& parent = {}) const override {
        const Node* n = node(parent);
        if (n->listed)
            return !n->children.empty();
        return QDirIterator(n->path, QDir::Dirs | QDir::NoDotAndDotDot).hasNext();
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !node(parent)->listed; }
    void fetchMore(const QModelIndex& parent) override {
        Node* n = node(parent);
        if (n->listed)
            return;
        // listed is set before reading, so a folder that has no subfolders, or cannot be read, is
        // not read again by fetchMore. It then reports no children until refresh finds some.
        n->listed = true;
        const QFileInfoList folders = subfolders(n->path);
        if (folders.isEmpty())
            return;
        beginInsertRows(parent, 0, static_cast<int>(folders.size()) - 1);
        for (const QFileInfo& folder : folders)
            addChild(n, folder.fileName(), folder.absoluteFilePath());
        endInsertRows();
    }
    void refresh(const QModelIndex& parent) {
        Node* n = node(parent);
        // Folders never opened are left to fetchMore; the root is skipped so the tops stay as
        // built.
        if (!n->listed || n == &m_root)
            return;
        const QFileInfoList folders = subfolders(n->path);
        QStringList names;
        for (const QFileInfo& folder : folders)
            names << folder.fileName();
        auto& children = n->children;
        // Removal goes from the last row up, and renumber runs within each removal, so each
        // beginRemoveRows names the row that child has at that moment.
        for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
            if (names.contains(children[static_cast<size_t>(row)]->name))
                continue;
            beginRemoveRows(parent, row, row);
            children.erase(children.begin() + row);
            renumber(n);
            endRemoveRows();
        }
        // The children left are in the listing's order, so a name that differs
        // from the child in its place is a new folder.
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const size_t at = static_cast<size_t>(i);
            // For example, with children a, c and a listing a, b, c: a matches at 0, c differs
            // from b at 1 so b is inserted there, and c then matches at 2. New nodes start
            // unlisted and are read only when opened.
            if (at < children.size() && children[at]->name == names.at(i))
                continue;
            beginInsertRows(parent, int(i), int(i));
            addChild(n, names.at(i), folders.at(i).absoluteFilePath(), at);
            endInsertRows();
        }
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const Node* n = node(index);
        switch (role) {
        case Qt::DisplayRole:
            return n->name;
        case Qt::ToolTipRole:
            return QDir::toNativeSeparators(n->path);
        case Qt::DecorationRole:
            // The icon is looked up from the path on each request.
            return m_icons.icon(QFileInfo(n->path));
        default:
            return {};
        }
    }

    QString path(const QModelIndex& index) const { return index.isValid() ? node(index)->path : QString(); }

    // The top whose folder holds path: the home for paths in it, else the root.
    QModelIndex top(const QString& path) const {
        // Row 0, the file system root, is the fallback and is not tested. The added slash keeps a
        // sibling such as /home/u2 from matching a home of /home/u.
        for (int row = rowCount() - 1; row > 0; --row) {
            const QString home = m_root.children[static_cast<size_t>(row)]->path;
            if (path == home || path.startsWith(home + QLatin1Char('/')))
                return index(row, 0);
        }
        return index(0, 0);
    }
    // The subfolder of parent with the given name, listing parent first.
    QModelIndex child(const QModelIndex& parent, const QString& name) {
        // fetchMore emits the insertion itself, so a parent listed here shows its rows at once. A
        // name not in the listing, such as a hidden folder, gives an invalid index.
        fetchMore(parent);
        const Node* n = node(parent);
        for (const auto& c : n->children)
            if (c->name == name)
                return createIndex(c->row, 0, c.get());
        return {};
    }

private:
    // row mirrors the position in the parent's children and is what parent() and child() pass to
    // createIndex, so every insertion or removal must be followed by renumber.
    struct Node {
        QString name;
        QString path;
        Node* parent = nullptr;
        int row = 0;
        bool listed = false;
        std::vector<std::unique_ptr<Node>> children;
    };

    // Sorted by name, ignoring case and following the locale; refresh's insertion pass relies on
    // this order being the same at each reading.
    static QFileInfoList subfolders(const QString& path) {
        return QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                        QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    }
    static void addChild(Node* parent, const QString& name, const QString& path) {
        addChild(parent, name, path, parent->children.size());
    }
    // Inserting shifts every later sibling, so the whole list is renumbered.
    static void addChild(Node* parent, const QString& name, const QString& path, size_t at) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->path = path;
        child->parent = parent;
        parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
        renumber(parent);
    }
    static void renumber(Node* parent) {
        for (size_t row = 0; row < parent->children.size(); ++row)
            parent->children[row]->row = static_cast<int>(row);
    }
    Node* node(const QModelIndex& index) const {
        // The invalid index stands for the hidden root; the const_cast lets const members share
        // this lookup.
        return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&m_root);
    }

    Node m_root;
    QFileIconProvider m_icons;
};

DiaryFolderPicker::DiaryFolderPicker(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DiaryFolderPicker"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("导入和导出数据"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    setFixedSize(417, 374);
    // Centred on the primary screen when there is one; otherwise the window stays where Qt places
    // it.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_note = new QLabel(QStringLiteral("选择导入导出目录："), this);
    m_note->setObjectName(QStringLiteral("lblEINote"));
    m_note->move(6, 8);

    m_folders = new FolderTreeModel(this);
    m_folderTree = new QTreeView(this);
    m_folderTree->setObjectName(QStringLiteral("stvDict"));
    m_folderTree->setGeometry(4, 24, 313, 345);
    m_folderTree->setModel(m_folders);
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setRootIsDecorated(false);
    m_folderTree->setIndentation(19);
    m_folderTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_folderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_folderTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_folderTree->header()->setStretchLastSection(false);
    // The tops have no buttons of their own, so they start open.
    for (int row = 0; row < m_folders->rowCount(); ++row)
        m_folderTree->expand(m_folders->index(row, 0));
    // A folder opened again shows what it holds now; F5 reads every open one.
    connect(m_folderTree, &QTreeView::expanded, m_folders, &FolderTreeModel::refresh);
    auto* reread = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reread, &QShortcut::activated, this, &DiaryFolderPicker::refreshOpenFolders);

    m_start = new QPushButton(QStringLiteral("开始(&S)"), this);
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_start->setGeometry(336, 312, 75, 21);
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &DiaryFolderPicker::start);

    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setGeometry(336, 344, 75, 21);
    connect(m_cancel, &QPushButton::clicked, this, &DiaryFolderPicker::cancel);

    setTabOrder(m_folderTree, m_start);
    setTabOrder(m_start, m_cancel);
}

DiaryFolderPicker::~DiaryFolderPicker() = default;

void DiaryFolderPicker::setStartCaption(const QString& caption) {
    m_start->setText(caption);
}

bool DiaryFolderPicker::selectFolder(const QString& path) {
    // Relative paths are resolved against the current directory and cleaned, so a trailing slash
    // or a .. does not turn into an odd name below.
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    if (!QFileInfo(target).isDir())
        return false;
    QModelIndex at = m_folders->top(target);
    const QString from = m_folders->path(at);
    // For example, a target /home/u/a/b under the home /home/u leaves a and b to walk. Under the
    // top /, the names follow its one character.
    const QStringList names = target.mid(from.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        at = m_folders->child(at, name);
        // A step not found ends with false; folders listed on the way stay listed.
        if (!at.isValid())
            return false;
    }
    // Only the ancestors are expanded, so the chosen folder itself stays closed.
    for (QModelIndex above = at.parent(); above.isValid(); above = above.parent())
        m_folderTree->expand(above);
    m_folderTree->setCurrentIndex(at);
    m_folderTree->scrollTo(at, QAbstractItemView::PositionAtCenter);
    return true;
}

QString DiaryFolderPicker::selectedFolder() const {
    const QModelIndexList picked = m_folderTree->selectionModel()->selectedRows();
    // With no selection the result is an empty string.
    return picked.isEmpty() ? QString() : m_folders->path(picked.front());
}

void DiaryFolderPicker::start() {
    // An empty m_hint after accept means nothing was selected.
    m_hint = selectedFolder();
    accept();
}

void DiaryFolderPicker::cancel() {
    m_hint.clear();
    reject();
}

void DiaryFolderPicker::showEvent(QShowEvent* event) {
    // Cleared first, so an earlier choice is not returned when this showing ends without start.
    m_hint.clear();
    // The tree is kept from one use to the next; what changed meanwhile shows.
    refreshOpenFolders();
    QDialog::showEvent(event);
}

void DiaryFolderPicker::refreshOpenFolders() {
    std::vector<QModelIndex> open;
    // The tops are always pushed. Below them, a folder's children are pushed only after it has
    // been refreshed, so only expanded branches are walked and folders just removed are never
    // visited.
    for (int row = 0; row < m_folders->rowCount(); ++row)
        open.push_back(m_folders->index(row, 0));
    while (!open.empty()) {
        const QModelIndex folder = open.back();
        open.pop_back();
        if (!m_folderTree->isExpanded(folder))
            continue;
        m_folders->refresh(folder);
        for (int row = 0; row < m_folders->rowCount(folder); ++row)
            open.push_back(m_folders->index(row, 0, folder));
    }
}
