/*
 * Edits the diary's crew roster data set in a fixed-size dialog: a grid of crew name, head count
 * and person in charge, a record navigator, a delete button and a close button. Grid and navigator
 * are bound to the same data set. The delete button asks its own question and then acts through
 * the navigator. Esc also acts through the navigator, so an edit started in the grid can be
 * cancelled there. Closing keeps a pending edit pending rather than posting or cancelling it.
 */
#include "gui/tools/CrewRosterDialog.h"

#include "gui/users/NewUserDialog.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/RecordNavigator.h"
#include "reports/Fonts.h"
#include "store/Diary.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

CrewRosterDialog::CrewRosterDialog(Diary& diary, QWidget* parent) : QDialog(parent), m_diary(diary) {
    setObjectName(QStringLiteral("CrewRosterDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("修改班组信息"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // Every widget is placed by absolute geometry inside this fixed size, so moving or resizing
    // one may mean moving its neighbours.
    setFixedSize(410, 276);

    auto* lblClass = new QLabel(QStringLiteral("修改参加本项目的施工班组信息："), this);
    lblClass->setObjectName(QStringLiteral("lblClass"));
    placeLabel(lblClass, 8, 8);

    DataSet* roster = m_diary.crewRoster();
    GridColumn total(QStringLiteral("hd_total"), QStringLiteral("总人数"), 70);
    total.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_grid = new DataGrid(roster,
                          {GridColumn(QStringLiteral("hd_name"), QStringLiteral("班组名称"), 180), total,
                           GridColumn(QStringLiteral("hd_charge"), QStringLiteral("负责人"), 0)},
                          this);
    m_grid->setObjectName(QStringLiteral("dbgdehClass"));
    m_grid->setGeometry(8, 26, 394, 212);
    m_grid->setFrameShadow(QFrame::Plain);
    // The grid itself allows deleting and appending rows, alongside the buttons below.
    m_grid->setAllowDelete(true);
    m_grid->setAllowAppend(true);
    lblClass->setBuddy(m_grid);
    // The roster is open already; the grid starts on its current crew.
    if (roster->recNo() >= 0)
        m_grid->setCurrentIndex(m_grid->model()->index(roster->recNo(), 0));

    auto* btnDelete = new QPushButton(QStringLiteral("删除(&D)"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setGeometry(8, 247, 75, 21);
    connect(btnDelete, &QPushButton::clicked, this, &CrewRosterDialog::deleteCrew);

    // Delete is left out of the navigator's buttons; deleteCrew reaches it through click after its
    // own question.
    m_navigator = new RecordNavigator(roster,
                                      {RecordNavigator::Insert, RecordNavigator::Edit, RecordNavigator::Post,
                                       RecordNavigator::Cancel, RecordNavigator::Refresh},
                                      this);
    m_navigator->setObjectName(QStringLiteral("dbnvClass"));
    m_navigator->setGeometry(118, 245, 175, 25);
    m_navigator->setHints({QStringLiteral("插入"), QStringLiteral("编辑"), QStringLiteral("保存"),
                           QStringLiteral("取消"), QStringLiteral("刷新")});
    // The delete button asks its own question.
    m_navigator->setConfirmDelete(false);

    auto* btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(327, 247, 75, 21);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &CrewRosterDialog::closeRoster);

    setTabOrder(m_grid, btnDelete);
    setTabOrder(btnDelete, btnClose);
}

void CrewRosterDialog::deleteCrew() {
    // An empty roster has nothing to delete, so no question is asked.
    if (m_diary.crewRoster()->isEmpty())
        return;
    // Any answer but Yes leaves the roster as it is.
    if (MessageBox::show(QStringLiteral("删除班组记录将会影响您所记录的日记内容，是否继续？"), QStringLiteral("删除"),
                         MessageBox::NoIcon, MessageBox::Yes | MessageBox::No) == MessageBox::Yes)
        m_navigator->click(RecordNavigator::Delete);
}

// Closing leaves a pending edit of the roster as it is; the navigator's post
// button stores it.
void CrewRosterDialog::closeRoster() {
    reject();
}

// Esc undoes a pending edit of the roster first, wherever the focus is; only
// with nothing pending does it close the dialog.
void CrewRosterDialog::keyPressEvent(QKeyEvent* event) {
    // Esc with a modifier, or with no edit pending, falls through to QDialog, which closes the
    // dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_diary.crewRoster()->isEditing()) {
        m_navigator->click(RecordNavigator::Cancel);
        return;
    }
    QDialog::keyPressEvent(event);
}
