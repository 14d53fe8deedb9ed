/*
 * Builds a fixed-size, read-only list of the registry's users: a DataSetModel over
 * registry.users() with name, position and project columns, passed through UserListLook for
 * alignment and title colours, shown in a FooterTableView with one footer row, beside a user count
 * and a Close button. The count is filled in the constructor. When the program shows the dialog,
 * fitColumns opens the user list and selects the registry's current row. The destructor hands the
 * users back with closeUsers.
 */
#include "gui/users/UserListDialog.h"

#include "gui/users/NewUserDialog.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FooterTableView.h"
#include "reports/Fonts.h"
#include "store/DataSetModel.h"
#include "users/UserRegistry.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

namespace {

// The title colour of every column but the first.
const QColor Navy(0x00, 0x00, 0x80);

// Alignment of the cells and colour of the titles, column by column.
class UserListLook : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Column 2, the project, is left-aligned and vertically centred; columns 0 and 1 are centred
    // in both directions.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(index.column() == 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::ForegroundRole)
            return QBrush(section == 0 ? QColor(Qt::black) : Navy);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

UserListDialog::UserListDialog(UserRegistry& registry, QWidget* parent) : QDialog(parent), m_registry(registry) {
    setObjectName(QStringLiteral("UserListDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("显示所有用户"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // The label, grid and button geometries below are absolute pixels inside this fixed size.
    setFixedSize(546, 307);

    auto* lblUsersList = new QLabel(QStringLiteral("使用本软件的用户列表："), this);
    lblUsersList->setObjectName(QStringLiteral("lblUsersList"));
    placeLabel(lblUsersList, 21, 11);

    m_userCount = new QLabel(this);
    m_userCount->setObjectName(QStringLiteral("lblUsersCount"));
    m_userCount->setAlignment(Qt::AlignCenter);
    setNavy(m_userCount);
    placeLabel(m_userCount, 444, 29);
    // Keeps the height placeLabel gave and widens the label to 97 pixels, so the centred count
    // spans x 444 to 541 beside the grid.
    m_userCount->resize(97, m_userCount->height());

    auto* users = new DataSetModel(m_registry.users(),
                                   {{QStringLiteral("hd_name"), QStringLiteral("用户名称")},
                                    {QStringLiteral("hd_position"), QStringLiteral("担任职务")},
                                    {QStringLiteral("hd_project"), QStringLiteral("项目名称")}},
                                   this);
    // The proxy passes everything through except cell alignment and title foreground, so the grid
    // shows the source model's rows unchanged.
    auto* look = new UserListLook(this);
    look->setSourceModel(users);

    auto* grid = new FooterTableView(this);
    // m_userGrid is kept as a QTableView; the local grid keeps the FooterTableView type for
    // setFooterRowCount below.
    m_userGrid = grid;
    m_userGrid->setObjectName(QStringLiteral("userGrid"));
    m_userGrid->setGeometry(8, 28, 433, 273);
    m_userGrid->setModel(look);
    m_userGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_userGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_userGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_userGrid->setWordWrap(true);
    m_userGrid->setSortingEnabled(false);
    m_userGrid->verticalHeader()->hide();
    m_userGrid->verticalHeader()->setDefaultSectionSize(19);
    // One empty footer row at the bottom of the grid.
    grid->setFooterRowCount(1);
    QPalette cells = m_userGrid->palette();
    // The cells take the button colour instead of the usual white base.
    cells.setColor(QPalette::Base, cells.color(QPalette::Button));
    m_userGrid->setPalette(cells);

    // Titles act as buttons that only show a sort marker; the rows keep the order
    // the registry gives them.
    QHeaderView* titles = m_userGrid->horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // Section -1 shows no marker until a title is clicked.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setSectionsMovable(false);
    titles->setHighlightSections(false);
    // The widths 63, 77 and 259 are scaled to fill the grid; the last column takes what rounding leaves.
    const int width = m_userGrid->maximumViewportSize().width();
    titles->resizeSection(0, width * 63 / 399);
    titles->resizeSection(1, width * 77 / 399);
    titles->setStretchLastSection(true);

    auto* btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(464, 280, 75, 21);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &UserListDialog::closeList);

    setTabOrder(m_userGrid, btnClose);
    // Only the count is filled here; the row selection waits until fitColumns runs in showEvent.
    showUsers();
}

UserListDialog::~UserListDialog() {
    // Runs on every destruction, so the users data set is handed back even when the list was never
    // shown.
    m_registry.closeUsers();
}

void UserListDialog::showUsers() {
    // The count is read from the registry at each call; three users give (共有3个用户).
    guarded([this] { m_userCount->setText(QStringLiteral("(共有%1个用户)").arg(m_registry.userCount())); });
}

void UserListDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows the window system makes by itself, such as restoring from minimized, do not reopen the
    // list; only a show requested by the program does.
    if (!event->spontaneous())
        fitColumns();
}

void UserListDialog::fitColumns() {
    // A row is selected only after the open succeeded and the list has records; recNo gives the
    // row of the registry's current user.
    if (guarded([this] { m_registry.openUserList(); }) && !m_registry.users()->isEmpty())
        m_userGrid->selectRow(m_registry.users()->recNo());
}

void UserListDialog::closeList() {
    // Close rejects, so exec returns Rejected.
    reject();
}
