#include "gui/tools/RestoreDialog.h"

#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("恢复以前的日记");

QString madeText(const DiaryFiles::Backup& backup) {
    return backup.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Sizes as a file manager shows them: whole kilobytes, rounded up.
QString sizeText(qint64 bytes) {
    return QStringLiteral("%1 KB").arg(QLocale().toString((bytes + 1023) / 1024));
}

} // namespace

RestoreDialog::RestoreDialog(const QList<DiaryFiles::Backup>& backups, QWidget* parent)
    : QDialog(parent), m_backups(backups) {
    setObjectName(QStringLiteral("RestoreDialog"));
    setWindowTitle(Caption);
    setFont(Fonts::font(QStringLiteral("宋体"), 12));

    lblBackups =
        new QLabel(backups.isEmpty() ? QStringLiteral("还没有以前的日记。导入或恢复日记时，被替换的日记保存在这里。")
                                     : QStringLiteral("选择要恢复的日记："),
                   this);
    lblBackups->setObjectName(QStringLiteral("lblBackups"));
    lblBackups->setWordWrap(true);

    lvBackups = new QTreeWidget(this);
    lvBackups->setObjectName(QStringLiteral("lvBackups"));
    lvBackups->setHeaderLabels({QStringLiteral("保存时间"), QStringLiteral("天数"), QStringLiteral("大小")});
    lvBackups->setRootIsDecorated(false);
    lvBackups->setUniformRowHeights(true);
    lvBackups->setAllColumnsShowFocus(true);
    lvBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    lvBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QTreeWidgetItem* first = nullptr;
    for (const DiaryFiles::Backup& backup : backups) {
        const bool damaged = backup.days < 0;
        auto* item = new QTreeWidgetItem(
            lvBackups, {madeText(backup), damaged ? QStringLiteral("已损坏") : QLocale().toString(backup.days),
                        sizeText(backup.size)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setDisabled(damaged);
        if (!first && !damaged)
            first = item;
    }
    lvBackups->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvBackups->header()->setStretchLastSection(false);
    if (first)
        lvBackups->setCurrentItem(first);

    btnRestore = new QPushButton(QStringLiteral("恢复(&R)"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setDefault(true);
    btnRestore->setEnabled(restorableRow() >= 0);
    connect(btnRestore, &QPushButton::clicked, this, &RestoreDialog::btnRestoreClick);

    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    connect(lvBackups, &QTreeWidget::currentItemChanged, this,
            [this] { btnRestore->setEnabled(restorableRow() >= 0); });
    // Enter reaches the default button by itself: the list passes it on.
    connect(lvBackups, &QTreeWidget::doubleClicked, this, &RestoreDialog::lvBackupsDoubleClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblBackups);
    layout->addWidget(lvBackups, 1);
    layout->addLayout(buttons);
    resize(460, 300);

    setTabOrder(lvBackups, btnRestore);
    setTabOrder(btnRestore, btnClose);
    lvBackups->setFocus();
}

int RestoreDialog::restorableRow() const {
    const QModelIndex current = lvBackups->currentIndex();
    if (!current.isValid() || m_backups.at(current.row()).days < 0)
        return -1;
    return current.row();
}

void RestoreDialog::btnRestoreClick() {
    const int row = restorableRow();
    if (row < 0)
        return;
    const DiaryFiles::Backup& backup = m_backups.at(row);
    if (MessageBox::show(QStringLiteral("当前的日记将先保存为一份备份，然后换成 %1 保存的日记（%2 天）。是否继续？")
                             .arg(madeText(backup))
                             .arg(backup.days),
                         Caption, MessageBox::Question, MessageBox::Yes | MessageBox::No) != MessageBox::Yes)
        return;
    m_chosen = backup.path;
    accept();
}

void RestoreDialog::lvBackupsDoubleClicked(const QModelIndex& index) {
    lvBackups->setCurrentIndex(index);
    btnRestoreClick();
}
