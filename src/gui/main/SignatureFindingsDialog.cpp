/*
 * Builds a non-modal window with one list entry per finding of a signature check, and moves the
 * diary to the day of a chosen entry. showFindings fills the list and shows the window. Each entry
 * keeps its finding's dayKey under Qt::UserRole. goToDay reads that key back and searches the
 * diary's day records for it.
 */
#include "gui/main/SignatureFindingsDialog.h"

#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "store/Diary.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SignatureFindingsDialog::SignatureFindingsDialog(Diary& diary, QWidget* parent)
    : QDialog(parent), m_diary(diary), m_text(new QLabel(this)), m_list(new QListWidget(this)) {
    setObjectName(QStringLiteral("SignatureFindingsDialog"));
    setWindowTitle(QStringLiteral("签认检查"));
    // The dialog destroys itself when closed, so any pointer kept to it elsewhere must be a
    // guarded one such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_text->setObjectName(QStringLiteral("lblFindings"));
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_list->setObjectName(QStringLiteral("lstFindings"));
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("转到这一天(&G)"), QDialogButtonBox::ActionRole);
    go->setObjectName(QStringLiteral("btnGo"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭(&C)"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(buttons);
    // The button goes to the list's current row. When nothing is selected that row is -1, which
    // goToDay turns away.
    connect(go, &QPushButton::clicked, this, [this] { goToDay(m_list->currentRow()); });
    // itemActivated comes from a double click or Enter on an entry, so both reach the same day
    // lookup.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { goToDay(m_list->row(item)); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(460, 320);
}

void SignatureFindingsDialog::showFindings(const QList<SignatureChain::Finding>& findings) {
    m_text->setText(QStringLiteral("有 %1 天的内容与签认时不符，或签认记录不完整。日记没有被改动；"
                                   "双击一天可以转到这一天，用“显示 → 签认与更正记录”查看签认时的内容。")
                        .arg(findings.size()));
    m_list->clear();
    for (const SignatureChain::Finding& finding : findings) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2").arg(finding.date.isValid() ? finding.date.toString(QStringLiteral("yyyy-MM-dd"))
                                                                : QStringLiteral("（日期不明）"),
                                         SignatureChain::describe(finding.kind)));
        // The day is found again by this key rather than by row, because the diary's record order
        // has nothing to do with the order of the findings.
        item->setData(Qt::UserRole, finding.dayKey);
        m_list->addItem(item);
    }
    // Preselects the first entry so the go button works without choosing one first.
    m_list->setCurrentRow(0);
    // show rather than exec keeps the window non-modal beside the main window. raise brings an
    // already open window to the front when it is filled again.
    show();
    raise();
}

void SignatureFindingsDialog::goToDay(int row) {
    if (row < 0 || row >= m_list->count())
        return;
    const qint64 key = m_list->item(row)->data(Qt::UserRole).toLongLong();
    guarded([&] {
        DataSet* days = m_diary.days();
        const Field* keyField = days->fieldByName(QStringLiteral("hd_did"));
        // Walks every day record and compares its hd_did value with the stored key. The first
        // match becomes the current record and ends the search.
        for (int i = 0; i < days->recordCount(); ++i)
            if (days->valueAt(i, keyField).toLongLong() == key) {
                days->setRecNo(i);
                return;
            }
        // Reached only when no record held the key, for example when the day was deleted or is
        // filtered out of the diary as shown.
        MessageBox::show(QStringLiteral("这一天不在现在显示的日记中：它可能已被删除，或不符合查询条件。"),
                         windowTitle(), MessageBox::Information);
    });
}
