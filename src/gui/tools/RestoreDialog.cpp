/*
 * Shows a list of diary backups, one row for each entry of the list given, in that order, and lets
 * the user pick one to restore. Rows of backups with a negative day count are disabled, and
 * restorableRow() refuses them as well, so the Restore button, Enter and a double-click all pass
 * the same check. restoreChosen() asks for confirmation and only then stores the backup's path and
 * accepts, so the caller reads chosenPath() after exec() returns.
 */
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

// Serves as both the window title and the caption of the confirmation box.
const QString Caption = QStringLiteral("恢复以前的日记");

QString madeText(const DiaryFiles::Backup& backup) {
    return backup.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Sizes as a file manager shows them: whole kilobytes, rounded up.
QString sizeText(qint64 bytes) {
    // Rounds up to whole kilobytes: 0 bytes gives 0 KB, 1 to 1024 bytes give 1 KB, and 1025 bytes
    // give 2 KB.
    return QStringLiteral("%1 KB").arg(QLocale().toString((bytes + 1023) / 1024));
}

} // namespace

RestoreDialog::RestoreDialog(const QList<DiaryFiles::Backup>& backups, QWidget* parent)
    : QDialog(parent), m_backups(backups) {
    setObjectName(QStringLiteral("RestoreDialog"));
    setWindowTitle(Caption);
    setFont(Fonts::font(QStringLiteral("宋体"), 12));

    m_caption =
        new QLabel(backups.isEmpty() ? QStringLiteral("还没有以前的日记。导入或恢复日记时，被替换的日记保存在这里。")
                                     : QStringLiteral("选择要恢复的日记："),
                   this);
    m_caption->setObjectName(QStringLiteral("lblBackups"));
    m_caption->setWordWrap(true);

    m_backupList = new QTreeWidget(this);
    m_backupList->setObjectName(QStringLiteral("lvBackups"));
    m_backupList->setHeaderLabels({QStringLiteral("保存时间"), QStringLiteral("天数"), QStringLiteral("大小")});
    m_backupList->setRootIsDecorated(false);
    m_backupList->setUniformRowHeights(true);
    m_backupList->setAllColumnsShowFocus(true);
    m_backupList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_backupList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first backup that is not damaged becomes current, so the dialog opens with a restorable
    // row chosen. If the list is empty or every backup is damaged, nothing is current and Restore
    // stays disabled.
    QTreeWidgetItem* first = nullptr;
    for (const DiaryFiles::Backup& backup : backups) {
        const bool damaged = backup.days < 0;
        // Items are appended in the order of backups and the list is never sorted, so a row number
        // here is also the index of its backup in m_backups.
        auto* item = new QTreeWidgetItem(
            m_backupList, {madeText(backup), damaged ? QStringLiteral("已损坏") : QLocale().toString(backup.days),
                           sizeText(backup.size)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setDisabled(damaged);
        if (!first && !damaged)
            first = item;
    }
    m_backupList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_backupList->header()->setStretchLastSection(false);
    if (first)
        m_backupList->setCurrentItem(first);

    m_restore = new QPushButton(QStringLiteral("恢复(&R)"), this);
    m_restore->setObjectName(QStringLiteral("btnRestore"));
    m_restore->setDefault(true);
    // Set directly because the current item was chosen before the currentItemChanged connection
    // below exists.
    m_restore->setEnabled(restorableRow() >= 0);
    connect(m_restore, &QPushButton::clicked, this, &RestoreDialog::restoreChosen);

    m_close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_backupList, &QTreeWidget::currentItemChanged, this,
            [this] { m_restore->setEnabled(restorableRow() >= 0); });
    // Enter reaches the default button by itself: the list passes it on.
    connect(m_backupList, &QTreeWidget::doubleClicked, this, &RestoreDialog::backupDoubleClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_backupList, 1);
    layout->addLayout(buttons);
    resize(460, 300);

    setTabOrder(m_backupList, m_restore);
    setTabOrder(m_restore, m_close);
    m_backupList->setFocus();
}

int RestoreDialog::restorableRow() const {
    const QModelIndex current = m_backupList->currentIndex();
    // A negative day count marks a backup that could not be read.
    if (!current.isValid() || m_backups.at(current.row()).days < 0)
        return -1;
    return current.row();
}

void RestoreDialog::restoreChosen() {
    const int row = restorableRow();
    if (row < 0)
        return;
    const DiaryFiles::Backup& backup = m_backups.at(row);
    // Only an explicit Yes goes on. No, or closing the box, leaves the dialog open with nothing
    // chosen.
    if (MessageBox::show(QStringLiteral("当前的日记将先保存为一份备份，然后换成 %1 保存的日记（%2 天）。是否继续？")
                             .arg(madeText(backup))
                             .arg(backup.days),
                         Caption, MessageBox::Question, MessageBox::Yes | MessageBox::No) != MessageBox::Yes)
        return;
    // Set before accept(), so the path is in place when the caller's exec() returns.
    m_chosen = backup.path;
    accept();
}

void RestoreDialog::backupDoubleClicked(const QModelIndex& index) {
    // Makes the double-clicked row current first, because restoreChosen() works on the current row
    // and repeats the damage check on it.
    m_backupList->setCurrentIndex(index);
    restoreChosen();
}
