/*
 * Checks that DataSetModel, an item model over a DataSet, mirrors the data set's rows through
 * append, edit, cancel, sort, filter, delete and close, and that edits made through the model go
 * back into the data set. Each test builds a ModelFixture on a fresh diary copy. The fixture holds
 * a roster data set, a detail data set tied to it by hd_sid, and a model over each with its own
 * list of field name and header. Tests drive the data set and read through the model, or the other
 * way round, while a QAbstractItemModelTester watches each model's signals.
 */
#include "core/AppSettings.h"
#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "util/TestWorld.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// A roster and its crew rows on a diary copy, each with a model as a grid would use it.
struct ModelFixture {
    // Members are built in declaration order: the world exists before the connection opens its
    // diary, each data set before the model that wraps it, and each model before its tester.
    // Destruction runs the other way, so no tester or model outlives what it watches.
    TestWorld world;
    std::unique_ptr<SqlCipherConnection> connection = SqlCipherConnection::open(
        world.makeDiary(QStringLiteral("00000002.mdb")), AppSettings::defaultDatabasePassword());
    DataSet roster{QStringLiteral("roster")};
    DataSet rows{QStringLiteral("rows")};
    // Each pair is a field name and its column header. The list order sets the column order, so
    // column 0 is hd_name, 1 is hd_total and 2 is hd_sid.
    DataSetModel rosterModel{&roster,
                             {{QStringLiteral("hd_name"), QStringLiteral("名称")},
                              {QStringLiteral("hd_total"), QStringLiteral("总人数")},
                              {QStringLiteral("hd_sid"), QStringLiteral("编号")}}};
    DataSetModel rowsModel{&rows, {{QStringLiteral("hd_part"), QStringLiteral("施工部位")}}};
    // In QtTest mode a tester turns any inconsistency it sees in its model's signals or answers
    // into a failure of the running test.
    QAbstractItemModelTester rosterTester{&rosterModel, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester rowsTester{&rowsModel, QAbstractItemModelTester::FailureReportingMode::QtTest};

    ModelFixture() {
        roster.setConnection(connection.get());
        roster.setCommandText(QStringLiteral("select * from JrnlClassDocs"));
        roster.addDataFields(Schema::JrnlClassDocs());
        roster.setUpdateTable(Schema::JrnlClassDocs());
        rows.setConnection(connection.get());
        rows.setCommandText(QStringLiteral("select * from JrnlClassStatus"));
        rows.addDataFields(Schema::JrnlClassStatus());
        rows.setUpdateTable(Schema::JrnlClassStatus());
        // Ties the detail set to the roster on hd_sid, so the rows model is expected to show only
        // the crew rows of the roster's current record.
        rows.setMaster(&roster, QStringLiteral("hd_sid"), QStringLiteral("hd_sid"));
    }

    // Appends and posts one roster record; hd_sid is not set here.
    void addCrew(const QString& name, int total) {
        roster.append();
        roster.fieldByName(QStringLiteral("hd_name"))->setValue(name);
        roster.fieldByName(QStringLiteral("hd_total"))->setValue(total);
        roster.post();
    }

    // Gathers the display text of column c from every row, top to bottom, so that a whole column
    // can be checked in one comparison.
    QStringList column(const QAbstractItemModel& model, int c) const {
        QStringList result;
        for (int r = 0; r < model.rowCount(); ++r)
            result << model.data(model.index(r, c)).toString();
        return result;
    }
};

class TestDataSetModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modelFollowsEveryChangeOfTheDataSet();
    void detailModelFollowsTheMaster();
    void editsGoThroughTheDataSet();
    void refusedEditsAreReportedAndLeaveTheRow();
    void headersAndFlags();
    void lookupColumnIsEditedThroughItsKey();
};

void TestDataSetModel::modelFollowsEveryChangeOfTheDataSet() {
    ModelFixture f;
    QCOMPARE(f.rosterModel.rowCount(), 0);
    f.roster.open();
    f.rows.open();
    f.addCrew(QStringLiteral("钢筋班"), 30);
    f.addCrew(QStringLiteral("木工班"), 10);
    f.addCrew(QStringLiteral("瓦工班"), 20);
    QCOMPARE(f.column(f.rosterModel, 0),
             QStringList({QStringLiteral("钢筋班"), QStringLiteral("木工班"), QStringLiteral("瓦工班")}));

    // An appended record shows as a model row at once, before it is posted, and an edit to it
    // shows too. Cancel takes the row away again.
    f.roster.append();
    QCOMPARE(f.rosterModel.rowCount(), 4);
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("新"));
    QCOMPARE(f.rosterModel.data(f.rosterModel.index(3, 0)).toString(), QStringLiteral("新"));
    f.roster.cancel();
    QCOMPARE(f.rosterModel.rowCount(), 3);

    // Sorting by hd_total reorders the model rows: 木工班 10, 瓦工班 20, 钢筋班 30.
    f.roster.setSort(QStringLiteral("hd_total ASC"));
    QCOMPARE(f.column(f.rosterModel, 1),
             QStringList({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));

    // The filter keeps totals above 15, which are 20 and 30, hence two rows.
    f.roster.onFilterRecord = [](DataSet& ds) { return ds.fieldByName(QStringLiteral("hd_total"))->asInteger() > 15; };
    f.roster.setFiltered(true);
    QCOMPARE(f.rosterModel.rowCount(), 2);

    // In the sorted, filtered view the first record is 瓦工班 (20), so deleting it leaves only 钢筋班.
    f.roster.first();
    f.roster.deleteRecord();
    QCOMPARE(f.column(f.rosterModel, 0), QStringList({QStringLiteral("钢筋班")}));

    // The filter is dropped while controls are disabled. Once they are enabled again, the model
    // must show the two crews left, 木工班 and 钢筋班.
    f.roster.disableControls();
    f.roster.setFiltered(false);
    f.roster.enableControls();
    QCOMPARE(f.rosterModel.rowCount(), 2);

    f.roster.close();
    QCOMPARE(f.rosterModel.rowCount(), 0);
}

void TestDataSetModel::detailModelFollowsTheMaster() {
    ModelFixture f;
    f.roster.open();
    f.rows.open();
    f.addCrew(QStringLiteral("a"), 1);
    // Both parts are appended while crew a is current, so through the master link they are
    // expected to belong to a.
    for (const char* part : {"一层", "二层"}) {
        f.rows.append();
        f.rows.fieldByName(QStringLiteral("hd_part"))->setValue(QString::fromUtf8(part));
    }
    f.addCrew(QStringLiteral("b"), 1);
    // Once b is added and current, the detail model shows none of a's rows. Moving back to a
    // brings them back.
    QCOMPARE(f.rowsModel.rowCount(), 0);
    f.roster.first();
    QCOMPARE(f.column(f.rowsModel, 0), QStringList({QStringLiteral("一层"), QStringLiteral("二层")}));
}

void TestDataSetModel::editsGoThroughTheDataSet() {
    ModelFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 2);
    QSignalSpy changed(&f.rosterModel, &QAbstractItemModel::dataChanged);
    // Setting a cell moves the data set to that row and opens it for editing, and the model emits
    // dataChanged.
    QVERIFY(f.rosterModel.setData(f.rosterModel.index(0, 1), 15));
    QCOMPARE(f.roster.recNo(), 0);
    QCOMPARE(f.roster.state(), DataSet::State::Edit);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(f.rosterModel.data(f.rosterModel.index(0, 1)).toInt(), 15);

    // Editing another row stores the first one.
    QVERIFY(f.rosterModel.setData(f.rosterModel.index(1, 0), QStringLiteral("乙")));
    QCOMPARE(f.roster.recNo(), 1);
    f.roster.post();
    // Closing and reopening reads the values back from the diary. This shows they were stored and
    // not only held in the data set.
    f.roster.close();
    f.roster.open();
    QCOMPARE(f.column(f.rosterModel, 0), QStringList({QStringLiteral("a"), QStringLiteral("乙")}));
    QCOMPARE(f.column(f.rosterModel, 1), QStringList({QStringLiteral("15"), QStringLiteral("2")}));

    // The first value typed into a new, still empty row lands in that row.
    f.roster.append();
    // The new row is model row 2. The edit stays in Insert state rather than starting an edit of
    // another record.
    QVERIFY(f.rosterModel.setData(f.rosterModel.index(2, 0), QStringLiteral("丙")));
    QCOMPARE(f.roster.state(), DataSet::State::Insert);
    f.roster.post();
    QCOMPARE(f.column(f.rosterModel, 0),
             QStringList({QStringLiteral("a"), QStringLiteral("乙"), QStringLiteral("丙")}));
}

void TestDataSetModel::refusedEditsAreReportedAndLeaveTheRow() {
    ModelFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    QSignalSpy refused(&f.rosterModel, &DataSetModel::editRefused);
    // Text that is not a number can't go into hd_total. setData returns false, editRefused carries
    // a non-empty message, and the cell keeps 1.
    QVERIFY(!f.rosterModel.setData(f.rosterModel.index(0, 1), QStringLiteral("很多")));
    QCOMPARE(refused.size(), 1);
    QVERIFY(!refused.at(0).at(0).toString().isEmpty());
    QCOMPARE(f.rosterModel.data(f.rosterModel.index(0, 1)).toInt(), 1);
    // Column 2 is hd_sid, which the model does not let be edited.
    QVERIFY(!f.rosterModel.setData(f.rosterModel.index(0, 2), 9));
}

void TestDataSetModel::headersAndFlags() {
    ModelFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    // Headers come from the model's column list, and columnCount is that list's length.
    QCOMPARE(f.rosterModel.headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    QCOMPARE(f.rosterModel.columnCount(), 3);
    QVERIFY(f.rosterModel.flags(f.rosterModel.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(f.rosterModel.flags(f.rosterModel.index(0, 2)) & Qt::ItemIsEditable));
    // fieldAt maps a model column back to its field, here column 1 to hd_total.
    QCOMPARE(f.rosterModel.fieldAt(1)->name(), QStringLiteral("hd_total"));
}

void TestDataSetModel::lookupColumnIsEditedThroughItsKey() {
    ModelFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("钢筋班"), 1);
    f.addCrew(QStringLiteral("木工班"), 2);
    // Rows of their own, not tied to the roster, naming a crew by key.
    DataSet crewRows(QStringLiteral("crewRows"));
    crewRows.setConnection(f.connection.get());
    crewRows.setCommandText(QStringLiteral("select * from JrnlClassStatus"));
    crewRows.addDataFields(Schema::JrnlClassStatus());
    crewRows.setUpdateTable(Schema::JrnlClassStatus());
    // hd_cname is a lookup field. It takes the row's hd_sid, finds the roster record with the same
    // hd_sid and shows that record's hd_name.
    crewRows.addField(QStringLiteral("hd_cname"), FieldType::Text, 20, FieldKind::Lookup)
        ->setLookup(QStringLiteral("hd_sid"), &f.roster, QStringLiteral("hd_sid"), QStringLiteral("hd_name"));
    crewRows.open();
    crewRows.append();
    // Reads, by record position, the keys the roster gave its first two crews.
    const QVariant first = f.roster.valueAt(0, f.roster.fieldByName(QStringLiteral("hd_sid")));
    const QVariant second = f.roster.valueAt(1, f.roster.fieldByName(QStringLiteral("hd_sid")));
    crewRows.fieldByName(QStringLiteral("hd_sid"))->setValue(first);
    crewRows.post();

    DataSetModel model(&crewRows, {{QStringLiteral("hd_cname"), QStringLiteral("名称")}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex cell = model.index(0, 0);
    // The display role shows the looked-up name, while the edit role gives the key, so an editor
    // works with hd_sid values.
    QCOMPARE(cell.data().toString(), QStringLiteral("钢筋班"));
    QCOMPARE(cell.data(Qt::EditRole), first);
    QVERIFY(model.flags(cell) & Qt::ItemIsEditable);
    // Setting the lookup cell to a key writes it into hd_sid, and the shown name follows.
    QVERIFY(model.setData(cell, second));
    QCOMPARE(cell.data().toString(), QStringLiteral("木工班"));
    QCOMPARE(crewRows.fieldByName(QStringLiteral("hd_sid"))->value(), second);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
