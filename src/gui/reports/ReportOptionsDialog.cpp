/*
 * Builds a fixed-size options dialog, loads the session's report options into a two-button paper
 * group and two check boxes, and writes all three back to the session together on Apply. The paper
 * buttons carry group ids 0 for A4 and 1 for A3, and showOptions, paperIndex and apply all depend
 * on that mapping. Close rejects without applying, and Esc is swallowed, so unapplied changes are
 * dropped only by Close or the close box.
 */
#include "gui/reports/ReportOptionsDialog.h"

#include "core/Session.h"
#include "reports/Fonts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

ReportOptionsDialog::ReportOptionsDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("ReportOptionsDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("报表选项"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    setFixedSize(410, 189);
    move(305, 220);

    auto* btnApply = new QPushButton(QStringLiteral("应用(&A)"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setGeometry(328, 136, 75, 21);
    btnApply->setDefault(true);
    connect(btnApply, &QPushButton::clicked, this, &ReportOptionsDialog::apply);

    // The two paper sizes side by side, each in half of the group.
    auto* rgReportType = new QGroupBox(QStringLiteral("输出类型："), this);
    rgReportType->setObjectName(QStringLiteral("rgReportType"));
    rgReportType->setGeometry(8, 8, 305, 49);
    auto* rbA4 = new QRadioButton(QStringLiteral("A4页面"), rgReportType);
    rbA4->setObjectName(QStringLiteral("rbA4"));
    auto* rbA3 = new QRadioButton(QStringLiteral("A3页面"), rgReportType);
    rbA3->setObjectName(QStringLiteral("rbA3"));
    auto* columns = new QHBoxLayout(rgReportType);
    columns->setContentsMargins(5, 0, 5, 0);
    columns->setSpacing(0);
    columns->addWidget(rbA4, 1);
    columns->addWidget(rbA3, 1);
    // The ids set here are the ones showOptions checks and apply reads back.
    m_paper = new QButtonGroup(this);
    m_paper->addButton(rbA4, 0);
    m_paper->addButton(rbA3, 1);
    // The group is one tab stop, and Tab lands on the selected item: only the checked
    // button takes tab focus.
    for (QAbstractButton* item : m_paper->buttons())
        item->setFocusPolicy(Qt::ClickFocus);
    // idToggled fires both for the button turning off and for the one turning on, so the single
    // tab stop follows the selection.
    connect(m_paper, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        m_paper->button(id)->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    });

    m_printCredit = new QCheckBox(QStringLiteral("打印软件名称"), this);
    m_printCredit->setObjectName(QStringLiteral("cbPrintSoftware"));
    m_printCredit->setGeometry(16, 72, 97, 17);

    // Beside the form's own options, the day's photos after its sheets.
    m_printPhotos = new QCheckBox(QStringLiteral("打印照片"), this);
    m_printPhotos->setObjectName(QStringLiteral("cbPrintPhotos"));
    m_printPhotos->setGeometry(16, 96, 97, 17);

    auto* btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(328, 160, 75, 21);
    connect(btnClose, &QPushButton::clicked, this, &ReportOptionsDialog::closeDialog);

    setTabOrder(btnApply, rbA4);
    setTabOrder(rbA4, rbA3);
    setTabOrder(rbA3, m_printCredit);
    setTabOrder(m_printCredit, m_printPhotos);
    setTabOrder(m_printPhotos, btnClose);
    btnApply->setFocus();

    // Loading last, after the toggle handler is connected, gives the loaded paper button its tab
    // stop; loading before the connect would leave both buttons at click focus.
    showOptions();
}

int ReportOptionsDialog::paperIndex() const {
    return m_paper->checkedId();
}

void ReportOptionsDialog::showOptions() {
    const ReportOptions& options = m_session.reportOptions();
    // Any paper other than A4 checks the A3 button.
    m_paper->button(options.paper == ReportOptions::Paper::A4 ? 0 : 1)->setChecked(true);
    m_printCredit->setChecked(options.printCredit);
    m_printPhotos->setChecked(options.printPhotos);
}

void ReportOptionsDialog::apply() {
    // When no button is checked, checkedId gives -1, which is not 0, so A3 is saved.
    m_session.setReportOptions({paperIndex() == 0 ? ReportOptions::Paper::A4 : ReportOptions::Paper::A3,
                                m_printCredit->isChecked(), m_printPhotos->isChecked()});
}

void ReportOptionsDialog::closeDialog() {
    reject();
}

// There is no cancel button, so Esc must not close the dialog; the close box still does.
void ReportOptionsDialog::keyPressEvent(QKeyEvent* event) {
    // Accepting the event keeps it from reaching QDialog, which would otherwise reject the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
