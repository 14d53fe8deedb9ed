/*
 * Shows an incoming CarryForward as checkboxes and builds a fresh one from them on request. The
 * constructor ticks one box for each section 1..8, set in a four-column grid, and one box for each
 * of the four crew fields. choice() reads the boxes back as they stand whenever it is called, with
 * sections in ascending order. All boxes are children of the dialog, so choice() can only be read
 * while the dialog still exists.
 */
#include "gui/main/CarryForwardDialog.h"

#include "core/Sections.h"
#include "reports/Fonts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CarryForwardDialog::CarryForwardDialog(const CarryForward& choice, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CarryForwardDialog"));
    setWindowTitle(QStringLiteral("复制前一天设置"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));

    auto* sections = new QGroupBox(QStringLiteral("带入的栏目"), this);
    auto* sectionGrid = new QGridLayout(sections);
    for (int section = 1; section <= SectionCount; ++section) {
        // The section number doubles as the mnemonic, so Alt+1 to Alt+8 toggle the boxes.
        auto* box = new QCheckBox(QStringLiteral("%1(&%2)").arg(sectionCaption(section)).arg(section), sections);
        box->setObjectName(QStringLiteral("cbSection%1").arg(section));
        box->setChecked(choice.sections.contains(section));
        // Four to a row: section 5 lands at row 1, column 0.
        sectionGrid->addWidget(box, (section - 1) / 4, (section - 1) % 4);
        // Indexing by section minus one keeps the array in section order, which choice() relies
        // on.
        m_sections[size_t(section - 1)] = box;
    }

    auto* crews = new QGroupBox(QStringLiteral("带入的班组情况"), this);
    const auto crewField = [crews](const char* name, const QString& caption, bool checked) {
        auto* box = new QCheckBox(caption, crews);
        box->setObjectName(QLatin1String(name));
        box->setChecked(checked);
        return box;
    };
    m_attendance = crewField("cbAttendance", QStringLiteral("出勤人数(&A)"), choice.attendance);
    m_item = crewField("cbItem", QStringLiteral("施工项目(&I)"), choice.item);
    m_part = crewField("cbPart", QStringLiteral("施工部位(&P)"), choice.part);
    m_problem = crewField("cbProblem", QStringLiteral("施工情况(&R)"), choice.problem);
    auto* crewGrid = new QGridLayout(crews);
    crewGrid->addWidget(m_attendance, 0, 0);
    crewGrid->addWidget(m_item, 0, 1);
    crewGrid->addWidget(m_part, 0, 2);
    crewGrid->addWidget(m_problem, 0, 3);
    auto* note = new QLabel(
        QStringLiteral("班组本身总是带入（已从施工班组中删除的除外）；天气和温度取新日记的默认值，其他栏目为空。"),
        crews);
    note->setWordWrap(true);
    crewGrid->addWidget(note, 1, 0, 1, 4);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sections);
    layout->addWidget(crews);
    layout->addWidget(buttons);
}

CarryForward CarryForwardDialog::choice() const {
    CarryForward choice;
    // Cleared first so the list holds only the ticked sections, whatever a default CarryForward
    // starts with.
    choice.sections.clear();
    for (int section = 1; section <= SectionCount; ++section)
        if (m_sections[size_t(section - 1)]->isChecked())
            choice.sections.append(section);
    choice.attendance = m_attendance->isChecked();
    choice.item = m_item->isChecked();
    choice.part = m_part->isChecked();
    choice.problem = m_problem->isChecked();
    return choice;
}
