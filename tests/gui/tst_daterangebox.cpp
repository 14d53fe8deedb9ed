// The choice of diary days shared by the statistics window and the archive
// volume dialog, driven with keys and clicks in both of its styles.
#include "gui/widgets/DateRangeBox.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"

#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Looks the child up by object name anywhere below parent, as findChild searches recursively by
// default, and gives null when no child of type T has that name.
template <typename T> T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// The box alone in an active window, on 1 to 4 December 2026, with three
// entries of two days listed.
struct ShownBox {
    // Declared before box so that it is built first, because box is created with the window as its
    // parent and the window then owns and deletes it.
    QWidget window;
    DateRangeBox* box;
    QRadioButton* range;
    QRadioButton* listed;
    QDateEdit* from;
    QDateEdit* to;

    // The dates and counts are set before the children are looked up and the window is shown, so
    // every test starts from the same state. The test that reads the box checks that this state is
    // the Range choice, from 1 to 4 December, with a listed label that counts 3 entries over 2
    // days.
    explicit ShownBox(DateRangeBox::Style style) : box(new DateRangeBox(style, &window)) {
        (new QVBoxLayout(&window))->addWidget(box);
        box->setDates(QDate(2026, 12, 1), QDate(2026, 12, 4));
        box->setListedCount(3, 2);
        range = child<QRadioButton>(box, "rbRange");
        // The button for the listed days is found by the object name rbShown, not by its text.
        listed = child<QRadioButton>(box, "rbShown");
        from = child<QDateEdit>(box, "deFrom");
        to = child<QDateEdit>(box, "deTo");
        window.show();
        window.activateWindow();
    }
};

// Turns each emission recorded by the spy into its first argument, in emission order, so a test
// can compare the whole sequence of choices at once; an empty spy gives an empty list.
QList<DateRangeBox::Choice> choices(const QSignalSpy& spy) {
    QList<DateRangeBox::Choice> told;
    for (const QList<QVariant>& arguments : spy)
        told << arguments.at(0).value<DateRangeBox::Choice>();
    return told;
}

} // namespace

class TestDateRangeBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsItsStyleHasIt_data();
    void readsAsItsStyleHasIt();
    void choiceByMnemonicAndClick_data();
    void choiceByMnemonicAndClick();
    void listedWithoutEntriesCannotBeChosen();
    void datesTypedAreSignalled_data();
    void datesTypedAreSignalled();
    void labelsLeadToTheirEdits();
};

// There is one row per style. Labelled has a range text without a colon and a label with a buddy
// before each edit. Inline ends the range text with a full-width colon and has one label between
// the edits with no buddy, which reads as its text followed by a bare '>'.
void TestDateRangeBox::readsAsItsStyleHasIt_data() {
    QTest::addColumn<DateRangeBox::Style>("style");
    QTest::addColumn<QString>("rangeText");
    // Each label as its text and the name of its buddy, left to right.
    QTest::addColumn<QStringList>("labels");
    // Whether the date edits share the width of a wide window.
    QTest::addColumn<bool>("editsStretch");
    QTest::newRow("labelled") << DateRangeBox::Style::Labelled << QStringLiteral("日期范围(&R)")
                              << QStringList{QStringLiteral("从(&F)>deFrom"), QStringLiteral("至(&T)>deTo")} << false;
    QTest::newRow("inline") << DateRangeBox::Style::Inline << QStringLiteral("日期范围(&R)：")
                            << QStringList{QStringLiteral("至>")} << true;
}

void TestDateRangeBox::readsAsItsStyleHasIt() {
    QFETCH(DateRangeBox::Style, style);
    QFETCH(QString, rangeText);
    QFETCH(QStringList, labels);
    QFETCH(bool, editsStretch);
    ShownBox w(style);
    // 900 pixels is far wider than either style needs, so the stretch check below can tell an edit
    // that grows from one held at its size hint; the height stays at the hint.
    w.window.resize(900, w.window.sizeHint().height());
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QCOMPARE(w.box->title(), QStringLiteral("日记"));
    QCOMPARE(w.range->text(), rangeText);
    QCOMPARE(w.listed->text(), QStringLiteral("当前列出的日记(&L)（3 篇日记，2 天）"));
    QVERIFY(w.range->isChecked());
    QCOMPARE(w.box->choice(), DateRangeBox::Range);
    QCOMPARE(w.box->from(), QDate(2026, 12, 1));
    QCOMPARE(w.box->to(), QDate(2026, 12, 4));
    for (QDateEdit* edit : {w.from, w.to}) {
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->displayFormat(), QStringLiteral("yyyy年M月d日"));
        QVERIFY(edit->calendarPopup());
    }
    QCOMPARE(w.from->text(), QStringLiteral("2026年12月1日"));

    // The labels as they read on the screen, left to right.
    QList<QLabel*> shown = w.box->findChildren<QLabel*>();
    // findChildren returns children in creation order, not placement, so the labels are sorted by
    // x to compare them in reading order.
    std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    QStringList read;
    for (QLabel* label : shown)
        read << label->text() + u'>' + (label->buddy() ? label->buddy()->objectName() : QString());
    QCOMPARE(read, labels);
    // The range reads left to right in one line, the listed days below.
    const int line = w.range->geometry().center().y();
    QVERIFY(w.from->geometry().top() <= line && line <= w.from->geometry().bottom());
    QVERIFY(w.to->geometry().top() <= line && line <= w.to->geometry().bottom());
    QVERIFY(w.range->x() < w.from->x());
    QVERIFY(w.from->x() < w.to->x());
    QVERIFY(w.listed->y() > w.from->geometry().bottom());
    // The window system may apply the resize late, so the width is waited for before the widths of
    // the edits are compared.
    QTRY_COMPARE(w.window.width(), 900);
    // An edit wider than its size hint has taken spare width from the layout; the data rows expect
    // that of the inline style only.
    QCOMPARE(w.from->width() > w.from->sizeHint().width(), editsStretch);
    QCOMPARE(w.to->width() > w.to->sizeHint().width(), editsStretch);

    // Tab runs from the range's button through the dates.
    const QStringList expected{QStringLiteral("rbRange"), QStringLiteral("deFrom"), QStringLiteral("deTo")};
    QStringList named;
    // Other widgets may sit in the focus chain, so only the three named ones are kept, and the
    // check is about their order relative to each other alone.
    for (const QString& name : tabChain(w.range))
        if (expected.contains(name))
            named << name;
    QCOMPARE(named, expected);
}

void TestDateRangeBox::choiceByMnemonicAndClick_data() {
    QTest::addColumn<DateRangeBox::Style>("style");
    QTest::newRow("labelled") << DateRangeBox::Style::Labelled;
    QTest::newRow("inline") << DateRangeBox::Style::Inline;
}

void TestDateRangeBox::choiceByMnemonicAndClick() {
    QFETCH(DateRangeBox::Style, style);
    ShownBox w(style);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy choice(w.box, &DateRangeBox::choiceChanged);
    QSignalSpy dates(w.box, &DateRangeBox::datesChanged);

    // A button's mnemonic clicks it a moment later, as it shows pressed meanwhile.
    QTest::keyClick(&w.window, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(w.listed->isChecked());
    QCOMPARE(w.box->choice(), DateRangeBox::Listed);
    // Exactly one signal is sent, and it carries the new choice.
    QCOMPARE(choices(choice), QList{DateRangeBox::Listed});
    QVERIFY(!w.from->isEnabled());
    QVERIFY(!w.to->isEnabled());

    QTest::keyClick(&w.window, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(w.range->isChecked());
    QCOMPARE(w.box->choice(), DateRangeBox::Range);
    QCOMPARE(choices(choice), (QList{DateRangeBox::Listed, DateRangeBox::Range}));
    QVERIFY(w.from->isEnabled());
    QVERIFY(w.to->isEnabled());

    // A click chooses as well; a click on the choice made changes nothing.
    QTest::mouseClick(w.listed, Qt::LeftButton);
    QCOMPARE(w.box->choice(), DateRangeBox::Listed);
    QVERIFY(!w.from->isEnabled());
    // This second click lands on a button that is already checked, and it adds nothing to the spy,
    // as the list of four choices below confirms.
    QTest::mouseClick(w.listed, Qt::LeftButton);
    QTest::mouseClick(w.range, Qt::LeftButton);
    QCOMPARE(w.box->choice(), DateRangeBox::Range);
    QVERIFY(w.to->isEnabled());
    QCOMPARE(choices(choice),
             (QList{DateRangeBox::Listed, DateRangeBox::Range, DateRangeBox::Listed, DateRangeBox::Range}));
    // Choosing leaves the dates alone.
    QCOMPARE(dates.count(), 0);
    QCOMPARE(w.box->from(), QDate(2026, 12, 1));
    QCOMPARE(w.box->to(), QDate(2026, 12, 4));
}

// With zero entries the listed button is disabled, so neither a click nor its mnemonic may change
// the choice, and the date edits stay enabled.
void TestDateRangeBox::listedWithoutEntriesCannotBeChosen() {
    ShownBox w(DateRangeBox::Style::Labelled);
    w.box->setListedCount(0, 0);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy choice(w.box, &DateRangeBox::choiceChanged);
    QCOMPARE(w.listed->text(), QStringLiteral("当前列出的日记(&L)（0 篇日记，0 天）"));
    QVERIFY(!w.listed->isEnabled());
    QTest::mouseClick(w.listed, Qt::LeftButton);
    QTest::keyClick(&w.window, Qt::Key_L, Qt::AltModifier);
    // The mnemonic clicks only after a delay, so the spy is given 300 ms to catch a late
    // choiceChanged before the test concludes that none came.
    QVERIFY(!choice.wait(300));
    QCOMPARE(w.box->choice(), DateRangeBox::Range);
    QVERIFY(w.from->isEnabled());

    // Listed days again, the choice is open.
    w.box->setListedCount(1, 1);
    QVERIFY(w.listed->isEnabled());
    // A mouse click checks the button at once, so unlike the mnemonic it needs no waiting.
    QTest::mouseClick(w.listed, Qt::LeftButton);
    QCOMPARE(w.box->choice(), DateRangeBox::Listed);
}

void TestDateRangeBox::datesTypedAreSignalled_data() {
    QTest::addColumn<DateRangeBox::Style>("style");
    QTest::newRow("labelled") << DateRangeBox::Style::Labelled;
    QTest::newRow("inline") << DateRangeBox::Style::Inline;
}

void TestDateRangeBox::datesTypedAreSignalled() {
    QFETCH(DateRangeBox::Style, style);
    ShownBox w(style);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy dates(w.box, &DateRangeBox::datesChanged);
    QSignalSpy choice(w.box, &DateRangeBox::choiceChanged);

    // Tab from the range's button to the first date, then to the last.
    w.range->setFocus();
    QTest::keyClick(w.range, Qt::Key_Tab);
    QVERIFY(w.from->hasFocus());
    // With the day section selected, typing 3 replaces the day, so the first date goes from 1 to 3
    // December. The single datesChanged carries both dates as they then stand.
    w.from->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(w.from, QStringLiteral("3"));
    QCOMPARE(w.box->from(), QDate(2026, 12, 3));
    QCOMPARE(dates.count(), 1);
    QCOMPARE(dates.at(0), (QList<QVariant>{QDate(2026, 12, 3), QDate(2026, 12, 4)}));

    QTest::keyClick(w.from, Qt::Key_Tab);
    QVERIFY(w.to->hasFocus());
    // Down on the month section steps December back to November and keeps the day at 4. The first
    // date is then later than the last, and the box signals the pair as it stands.
    w.to->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(w.to, Qt::Key_Down);
    QCOMPARE(w.box->to(), QDate(2026, 11, 4));
    QCOMPARE(dates.count(), 2);
    QCOMPARE(dates.at(1), (QList<QVariant>{QDate(2026, 12, 3), QDate(2026, 11, 4)}));

    // Set from the window, too.
    w.box->setDates(QDate(2025, 1, 1), QDate(2025, 12, 31));
    // setDates adds two more signals, so the count goes from 2 to 4, and the last one carries both
    // new dates.
    QCOMPARE(dates.count(), 4);
    QCOMPARE(dates.last(), (QList<QVariant>{QDate(2025, 1, 1), QDate(2025, 12, 31)}));
    // Neither the typed dates nor the set dates sent choiceChanged, and the Range choice stays.
    QCOMPARE(choice.count(), 0);
    QCOMPARE(w.box->choice(), DateRangeBox::Range);
}

// In the labelled style each label's mnemonic moves focus to its buddy edit: Alt+T to the last
// date and Alt+F to the first. Typing 2 as the day gives 2 December, and moving focus on to the
// first date sends nothing more, so the spy holds only that one change.
void TestDateRangeBox::labelsLeadToTheirEdits() {
    ShownBox w(DateRangeBox::Style::Labelled);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy dates(w.box, &DateRangeBox::datesChanged);
    QTest::keyClick(&w.window, Qt::Key_T, Qt::AltModifier);
    QVERIFY(w.to->hasFocus());
    w.to->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(w.to, QStringLiteral("2"));
    QCOMPARE(w.box->to(), QDate(2026, 12, 2));
    QTest::keyClick(&w.window, Qt::Key_F, Qt::AltModifier);
    QVERIFY(w.from->hasFocus());
    QCOMPARE(dates.count(), 1);
    QCOMPARE(dates.at(0), (QList<QVariant>{QDate(2026, 12, 1), QDate(2026, 12, 2)}));
}

GUI_TEST_MAIN(TestDateRangeBox)
#include "tst_daterangebox.moc"
