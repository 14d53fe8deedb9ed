/*
 * Tests DataSet against a real diary file opened with the default database password. RosterFixture
 * sets up a roster data set over JrnlClassDocs. DetailFixture adds a JrnlClassStatus data set that
 * follows the roster on hd_sid. TypedName acts as a control whose typed text is written only when
 * the data set asks for it. Each test builds its own fixture and compares two views: names(),
 * which reads what the data set shows, and storedNames(), which reads what actually reached the
 * file.
 */
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/DataSet.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "util/TestWorld.h"

#include <QSignalSpy>
#include <QTest>

// A diary copy with a roster data set (JrnlClassDocs) over a real file.
struct RosterFixture {
    // Members are initialised in declaration order: world makes the diary, path names it, and the
    // connection opens that path. Destruction runs in reverse, so roster is destroyed before the
    // connection it uses. Reordering these fields would break both chains.
    TestWorld world;
    QString path = world.makeDiary(QStringLiteral("00000001.mdb"));
    std::unique_ptr<SqlCipherConnection> connection =
        SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
    // The data set is only configured here and stays closed. Each test calls open() itself, so
    // tests can change the file before opening or install callbacks first.
    DataSet roster{QStringLiteral("roster")};

    // The connection, command text, fields and update table are all set before any open().
    // openRefusesMissingColumnsAndWrongTypes relies on open() checking the file against these
    // fields.
    RosterFixture() {
        roster.setConnection(connection.get());
        roster.setCommandText(QStringLiteral("select * from JrnlClassDocs"));
        roster.addDataFields(Schema::JrnlClassDocs());
        roster.setUpdateTable(Schema::JrnlClassDocs());
    }

    // Appends one row, fills three fields and posts it, leaving that row current. Tests read
    // hd_sid straight after calling this to see the key the file assigned. Passing an empty
    // QVariant for total stores a null, and charge defaults to an empty string.
    void addCrew(const QString& name, const QVariant& total, const QString& charge = QString()) {
        roster.append();
        roster.fieldByName(QStringLiteral("hd_name"))->setValue(name);
        roster.fieldByName(QStringLiteral("hd_total"))->setValue(total);
        roster.fieldByName(QStringLiteral("hd_charge"))->setValue(charge);
        roster.post();
    }

    // Names in the order the data set shows them.
    QStringList names() const {
        QStringList result;
        // Uses valueAt for each row index instead of moving the cursor, so reading the list never
        // changes the current row and never triggers the implicit post that moving causes.
        const Field* name = roster.fieldByName(QStringLiteral("hd_name"));
        for (int row = 0; row < roster.recordCount(); ++row)
            result << roster.valueAt(row, name).toString();
        return result;
    }

    // Rows as the file holds them, read through a connection of its own.
    QStringList storedNames() const {
        // A second connection only sees what was committed to the file, so pending edits in the
        // roster are invisible here. Ordering by hd_sid gives insertion order whatever sort or
        // filter the roster uses. Column text arrives as bytes and is decoded as UTF-8.
        auto other = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
        QStringList result;
        for (const SqlRow& row :
             other->select(QStringLiteral("SELECT hd_name FROM JrnlClassDocs ORDER BY hd_sid")).rows)
            result << QString::fromUtf8(row.at(0).toByteArray());
        return result;
    }
};

// A control holding a typed name for the roster's pending row.
struct TypedName : PendingValueHolder {
    // The holder registers itself on construction and unregisters in the destructor, so the data
    // set never calls a destroyed holder. aRefusedTypedValueStopsTheStore depends on this when it
    // resets the control.
    DataSet& roster;
    QString typed;
    // When set, writePendingValue throws before touching the field, so the typed text is kept and
    // the store is stopped.
    bool refuse = false;
    // Counts every call to writePendingValue, including refused ones. Tests use it to prove the
    // data set asked exactly once, or not at all.
    int writes = 0;

    explicit TypedName(DataSet& dataSet) : roster(dataSet) { roster.addPendingValueHolder(this); }
    ~TypedName() override { roster.removePendingValueHolder(this); }

    // Like a control receiving keystrokes, typing puts the roster into Edit first if it isn't
    // already editing, then holds the text without writing it to the field.
    void type(const QString& text) {
        if (!roster.isEditing())
            roster.edit();
        typed = text;
    }
    // Any non-empty text counts as pending, so clearing after a write stops the data set asking
    // again.
    bool holdsPendingValue() const override { return !typed.isEmpty(); }
    // On success the text goes into hd_name and is cleared, so a second store finds nothing to
    // write.
    void writePendingValue() override {
        ++writes;
        if (refuse)
            throw DataError(QStringLiteral("refused"));
        roster.fieldByName(QStringLiteral("hd_name"))->setValue(typed);
        typed.clear();
    }
};

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TestDataSet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appendedRowsAreStoredWithTheirValues();
    void autoIncrementKeysAreNeverReused();
    void editPostWritesOnlyTheEditedRow();
    void cancelRestoresTheRow();
    void movingStoresAChangedRowAndDropsAnUnchangedNewOne();
    void afterInsertValuesCountAsChanges();
    void beforePostCanRefuseTheRow();
    void aFailedPostLeavesTheRowPending();
    void deleteRemovesTheRowAndMovesOn();
    void deletingFromAnEmptySetRaises();
    void walkSetsBofAndEof();
    void sortOrdersAndKeepsTheCurrentRow_data();
    void sortOrdersAndKeepsTheCurrentRow();
    void sortByUnknownFieldRaises();
    void filterShowsAcceptedRowsAndStartsAtTheFirst();
    void masterDetailShowsAndKeysTheDetailRows();
    void masterScrollStoresThePendingDetailRow();
    void bookmarksFindTheirRowUntilItGoes();
    void disabledControlsHearNothingUntilEnabled();
    void calculatedFieldsFollowEdits();
    void lookupFieldsResolveAndCut();
    void fieldsRefuseValuesThatDoNotFit_data();
    void fieldsRefuseValuesThatDoNotFit();
    void fieldsCannotBeSetWhileBrowsing();
    void openRefusesMissingColumnsAndWrongTypes_data();
    void openRefusesMissingColumnsAndWrongTypes();
    void editOnAnEmptySetAppends();
    void typedValuesAreWrittenBeforeTheRowIsStoredOrLeft_data();
    void typedValuesAreWrittenBeforeTheRowIsStoredOrLeft();
    void aRefusedTypedValueStopsTheStore();
};

// The first name contains quote, semicolon and dash characters, which must come back unchanged.
// The second row's null total must stay null rather than turn into zero. Reopening reads back from
// the file: the keys come back as 1 and 2, and the total comes back as qlonglong.
void TestDataSet::appendedRowsAreStoredWithTheirValues() {
    RosterFixture f;
    f.roster.open();
    QVERIFY(f.roster.isEmpty());
    f.addCrew(QStringLiteral("钢筋班\"';--"), 12, QStringLiteral("王工"));
    f.addCrew(QStringLiteral("木工班"), QVariant());
    QCOMPARE(f.roster.recordCount(), 2);
    QCOMPARE(f.roster.state(), DataSet::State::Browse);

    f.roster.close();
    f.roster.open();
    QCOMPARE(f.names(), QStringList({QStringLiteral("钢筋班\"';--"), QStringLiteral("木工班")}));
    f.roster.first();
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_sid"))->asInteger(), 1);
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_total"))->value(), QVariant(qlonglong(12)));
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_charge"))->asString(), QStringLiteral("王工"));
    f.roster.next();
    QVERIFY(f.roster.fieldByName(QStringLiteral("hd_total"))->isNull());
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_sid"))->asInteger(), 2);
}

// Rows a, b and c get keys 1, 2 and 3. Deleting c and reopening must still give the next row key
// 4, not 3.
void TestDataSet::autoIncrementKeysAreNeverReused() {
    RosterFixture f;
    f.roster.open();
    for (const char* name : {"a", "b", "c"})
        f.addCrew(QString::fromLatin1(name), 1);
    f.roster.last();
    f.roster.deleteRecord();
    f.roster.close();
    f.roster.open();
    f.addCrew(QStringLiteral("d"), 1);
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_sid"))->asInteger(), 4);
}

// An edit lives only in the data set until post(). After the post, the shown list and the stored
// list must match row for row.
void TestDataSet::editPostWritesOnlyTheEditedRow() {
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 2);
    f.roster.first();
    f.roster.edit();
    QCOMPARE(f.roster.state(), DataSet::State::Edit);
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("甲"));
    QVERIFY(f.roster.isModified());
    // Not stored before the post.
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    f.roster.post();
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("甲"), QStringLiteral("b")}));
    QCOMPARE(f.names(), f.storedNames());
}

// Cancelling an edit brings back the old field value. Cancelling an append removes the appended
// row entirely, so the count goes from 2 back to 1 and nothing reaches the file.
void TestDataSet::cancelRestoresTheRow() {
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.roster.edit();
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("x"));
    f.roster.cancel();
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("a"));
    f.roster.append();
    QCOMPARE(f.roster.recordCount(), 2);
    f.roster.cancel();
    QCOMPARE(f.roster.recordCount(), 1);
    QCOMPARE(f.roster.state(), DataSet::State::Browse);
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a")}));
}

// Moving off an edited row posts it. Moving off an appended row that nobody changed drops it, so
// both counts stay at 2. Once a value is set in the new row, moving away stores it as a third row.
void TestDataSet::movingStoresAChangedRowAndDropsAnUnchangedNewOne() {
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 1);
    f.roster.first();
    f.roster.edit();
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("a2"));
    f.roster.next();
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a2"), QStringLiteral("b")}));

    f.roster.append();
    f.roster.first();
    QCOMPARE(f.roster.recordCount(), 2);
    QCOMPARE(f.storedNames().size(), 2);

    f.roster.append();
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("c"));
    f.roster.first();
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a2"), QStringLiteral("b"), QStringLiteral("c")}));
}

// A value set inside onAfterInsert marks the new row as modified. first() therefore stores the row
// instead of dropping it as an untouched new row.
void TestDataSet::afterInsertValuesCountAsChanges() {
    RosterFixture f;
    f.roster.onAfterInsert = [](DataSet& ds) {
        ds.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("新"));
    };
    f.roster.open();
    f.roster.append();
    QVERIFY(f.roster.isModified());
    f.roster.first();
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("新")}));
}

// onBeforePost returns false to refuse the post. Here it also cancels, so the appended row
// disappears and the state returns to Browse. Once refuse is cleared, the same path stores
// normally.
void TestDataSet::beforePostCanRefuseTheRow() {
    RosterFixture f;
    bool refuse = true;
    f.roster.onBeforePost = [&refuse](DataSet& ds) {
        if (refuse)
            ds.cancel();
        return !refuse;
    };
    f.roster.open();
    f.roster.append();
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("a"));
    f.roster.post();
    QVERIFY(f.roster.isEmpty());
    QCOMPARE(f.roster.state(), DataSet::State::Browse);
    QVERIFY(f.storedNames().isEmpty());

    refuse = false;
    f.addCrew(QStringLiteral("b"), 1);
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("b")}));
}

// Renaming the table makes the insert fail inside post(). The DataError must leave the row in
// Insert with its value and still counted. Renaming the table back then lets a plain post() store
// it after row a.
void TestDataSet::aFailedPostLeavesTheRowPending() {
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.roster.append();
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("pending"));
    // Another program takes the table away under the open data set.
    f.connection->executeScript(QStringLiteral("ALTER TABLE JrnlClassDocs RENAME TO Gone"));
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.post());
    QCOMPARE(f.roster.state(), DataSet::State::Insert);
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("pending"));
    QCOMPARE(f.roster.recordCount(), 2);

    f.connection->executeScript(QStringLiteral("ALTER TABLE Gone RENAME TO JrnlClassDocs"));
    f.roster.post();
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a"), QStringLiteral("pending")}));
}

// setRecNo is zero-based, so 1 is b. After deleting b, the following row c becomes current. After
// deleting the last row c, the previous row a becomes current.
void TestDataSet::deleteRemovesTheRowAndMovesOn() {
    RosterFixture f;
    f.roster.open();
    for (const char* name : {"a", "b", "c"})
        f.addCrew(QString::fromLatin1(name), 1);
    f.roster.setRecNo(1);
    f.roster.deleteRecord();
    QCOMPARE(f.names(), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("c"));
    f.roster.deleteRecord();
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("a"));
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a")}));

    // Deleting a new row that was never stored only drops it.
    f.roster.append();
    f.roster.deleteRecord();
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a")}));
    QCOMPARE(f.roster.recordCount(), 1);
}

// There is no current row to delete, so the call raises DataError instead of doing nothing.
void TestDataSet::deletingFromAnEmptySetRaises() {
    RosterFixture f;
    f.roster.open();
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.deleteRecord());
}

// On an empty set, first() leaves both bof and eof true. Stepping past the last row sets eof while
// recNo stays at 1. prior() from 1 to 0 clears bof, and prior() at 0 sets it.
void TestDataSet::walkSetsBofAndEof() {
    RosterFixture f;
    f.roster.open();
    f.roster.first();
    QVERIFY(f.roster.bof() && f.roster.eof());
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 1);
    QStringList walked;
    for (f.roster.first(); !f.roster.eof(); f.roster.next())
        walked << f.roster.fieldByName(QStringLiteral("hd_name"))->asString();
    QCOMPARE(walked, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(f.roster.recNo(), 1);
    f.roster.prior();
    QCOMPARE(f.roster.recNo(), 0);
    QVERIFY(!f.roster.bof());
    f.roster.prior();
    QVERIFY(f.roster.bof());
}

// Totals are a=30, b=10, none=null, c=20. Ascending puts the null first and then 10, 20, 30.
// Descending reverses this, so the null comes last. A sort with no direction behaves as ascending.
// An empty sort string gives insertion order.
void TestDataSet::sortOrdersAndKeepsTheCurrentRow_data() {
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("ascending") << QStringLiteral("hd_total ASC")
                               << QStringList{QStringLiteral("none"), QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("a")};
    QTest::newRow("descending") << QStringLiteral("hd_total DESC")
                                << QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"),
                                               QStringLiteral("none")};
    QTest::newRow("no direction") << QStringLiteral("hd_total")
                                  << QStringList{QStringLiteral("none"), QStringLiteral("b"), QStringLiteral("c"),
                                                 QStringLiteral("a")};
    QTest::newRow("database order") << QString()
                                    << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("none"),
                                                   QStringLiteral("c")};
}

// The first sort is DESC, giving a, c, b, none, so recNo 2 is b. Whatever the second sort does to
// the order, b must still be the current row afterwards.
void TestDataSet::sortOrdersAndKeepsTheCurrentRow() {
    QFETCH(QString, sort);
    QFETCH(QStringList, names);
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 30);
    f.addCrew(QStringLiteral("b"), 10);
    f.addCrew(QStringLiteral("none"), QVariant());
    f.addCrew(QStringLiteral("c"), 20);
    f.roster.setSort(QStringLiteral("hd_total DESC"));
    f.roster.setRecNo(2); // "b"
    f.roster.setSort(sort);
    QCOMPARE(f.names(), names);
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("b"));
}

// Naming a field that the data set lacks is refused when the sort is set, not later when rows are
// read.
void TestDataSet::sortByUnknownFieldRaises() {
    RosterFixture f;
    f.roster.open();
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.setSort(QStringLiteral("hd_nothing ASC")));
}

// With totals 1 to 5 and a limit of 3, rows 3, 4 and 5 are shown, and the cursor is at index 0,
// the first accepted row.
void TestDataSet::filterShowsAcceptedRowsAndStartsAtTheFirst() {
    RosterFixture f;
    f.roster.open();
    for (int i = 1; i <= 5; ++i)
        f.addCrew(QString::number(i), i);
    int limit = 3;
    f.roster.onFilterRecord = [&limit](DataSet& ds) {
        return ds.fieldByName(QStringLiteral("hd_total"))->asInteger() >= limit;
    };
    f.roster.setFiltered(true);
    QCOMPARE(f.names(), QStringList({QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
    QCOMPARE(f.roster.recNo(), 0);

    // Sorting reorders the rows shown without asking the predicate again.
    limit = 4;
    // The limit is now 4, yet all three rows remain, which shows that sorting only reorders the
    // rows already accepted.
    f.roster.setSort(QStringLiteral("hd_total DESC"));
    QCOMPARE(f.names(), QStringList({QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")}));
    f.roster.setSort(QString());

    // The predicate is asked again when filtering is switched on again and after reopening.
    limit = 5;
    // Calling setFiltered(true) again runs the predicate afresh with limit 5. Reopening also
    // reruns it. Turning filtering off shows all five rows.
    f.roster.setFiltered(true);
    QCOMPARE(f.names(), QStringList({QStringLiteral("5")}));
    f.roster.close();
    f.roster.open();
    QCOMPARE(f.names(), QStringList({QStringLiteral("5")}));
    f.roster.setFiltered(false);
    QCOMPARE(f.roster.recordCount(), 5);
}

// Crew rows of the roster's days: JrnlClassStatus as the detail of JrnlClassDocs on hd_sid.
struct DetailFixture : RosterFixture {
    // Declared in the derived fixture, rows is destroyed before the base fixture's roster and
    // connection. setMaster links the detail's hd_sid to the roster's hd_sid.
    DataSet rows{QStringLiteral("rows")};
    DetailFixture() {
        rows.setConnection(connection.get());
        rows.setCommandText(QStringLiteral("select * from JrnlClassStatus"));
        rows.addDataFields(Schema::JrnlClassStatus());
        rows.setUpdateTable(Schema::JrnlClassStatus());
        rows.setMaster(&roster, QStringLiteral("hd_sid"), QStringLiteral("hd_sid"));
    }
    // hd_sid is never set here. The master link fills it from the current roster row, as
    // masterDetailShowsAndKeysTheDetailRows checks.
    void addRow(const QString& part) {
        rows.append();
        rows.fieldByName(QStringLiteral("hd_part"))->setValue(part);
        rows.post();
    }
    QStringList parts() const {
        QStringList result;
        const Field* part = rows.fieldByName(QStringLiteral("hd_part"));
        for (int row = 0; row < rows.recordCount(); ++row)
            result << rows.valueAt(row, part).toString();
        return result;
    }
};

// Adding crew b moves the master to b's key 2, so the detail empties. first() brings back a's two
// rows. After reopening roster and then rows, the detail starts out following the master's first
// row.
void TestDataSet::masterDetailShowsAndKeysTheDetailRows() {
    DetailFixture f;
    f.roster.open();
    f.rows.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addRow(QStringLiteral("a1"));
    f.addRow(QStringLiteral("a2"));
    QCOMPARE(f.rows.fieldByName(QStringLiteral("hd_sid"))->asInteger(), 1);
    f.addCrew(QStringLiteral("b"), 1);
    QVERIFY(f.rows.isEmpty());
    f.addRow(QStringLiteral("b1"));
    QCOMPARE(f.parts(), QStringList({QStringLiteral("b1")}));
    f.roster.first();
    QCOMPARE(f.parts(), QStringList({QStringLiteral("a1"), QStringLiteral("a2")}));

    // Reopened, the detail follows the master from the start.
    f.rows.close();
    f.roster.close();
    f.roster.open();
    f.rows.open();
    QCOMPARE(f.parts(), QStringList({QStringLiteral("a1"), QStringLiteral("a2")}));
    f.roster.last();
    QCOMPARE(f.parts(), QStringList({QStringLiteral("b1")}));

    // A new master row has no key yet, so no detail row shows.
    f.roster.append();
    QVERIFY(f.rows.isEmpty());
}

// The detail row appended under b (key 2) is still pending when the master moves. Moving the
// master stores it with key 2 and leaves the detail in Browse showing a's empty set. Moving back
// to b shows it.
void TestDataSet::masterScrollStoresThePendingDetailRow() {
    DetailFixture f;
    f.roster.open();
    f.rows.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 1);
    f.rows.append();
    f.rows.fieldByName(QStringLiteral("hd_part"))->setValue(QStringLiteral("b1"));
    f.roster.first();
    QCOMPARE(f.rows.state(), DataSet::State::Browse);
    QVERIFY(f.rows.isEmpty());
    f.roster.last();
    QCOMPARE(f.parts(), QStringList({QStringLiteral("b1")}));
    QCOMPARE(f.rows.fieldByName(QStringLiteral("hd_sid"))->asInteger(), 2);
}

// The bookmark taken on b survives a resort and a move to the first row. gotoBookmark returns to
// b. Once b is deleted, the bookmark reports invalid and jumping to it raises.
void TestDataSet::bookmarksFindTheirRowUntilItGoes() {
    RosterFixture f;
    f.roster.open();
    for (const char* name : {"a", "b", "c"})
        f.addCrew(QString::fromLatin1(name), 1);
    f.roster.setRecNo(1);
    const DataSet::Bookmark mark = f.roster.bookmark();
    f.roster.setSort(QStringLiteral("hd_name DESC"));
    f.roster.first();
    QVERIFY(f.roster.bookmarkValid(mark));
    f.roster.gotoBookmark(mark);
    QCOMPARE(f.roster.fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("b"));
    f.roster.deleteRecord();
    QVERIFY(!f.roster.bookmarkValid(mark));
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.gotoBookmark(mark));
}

void TestDataSet::disabledControlsHearNothingUntilEnabled() {
    DetailFixture f;
    f.roster.open();
    f.rows.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addRow(QStringLiteral("a1"));
    f.addCrew(QStringLiteral("b"), 1);
    f.roster.first();
    QCOMPARE(f.parts(), QStringList({QStringLiteral("a1")}));

    // The spies count only signals emitted from here on, not those from the setup above.
    QSignalSpy about(&f.roster, &DataSet::aboutToReset);
    QSignalSpy reset(&f.roster, &DataSet::reset);
    QSignalSpy current(&f.roster, &DataSet::currentChanged);
    // The two calls nest. Moves made while disabled emit no currentChanged and do not refresh the
    // detail.
    f.roster.disableControls();
    f.roster.disableControls();
    f.roster.last();
    f.roster.first();
    f.roster.last();
    QCOMPARE(current.size(), 0);
    // The detail waits for the master's views to come back.
    QCOMPARE(f.parts(), QStringList({QStringLiteral("a1")}));
    // The first enable only undoes the inner disable, so no reset is emitted yet.
    f.roster.enableControls();
    QCOMPARE(reset.size(), 0);
    // The outer enable emits one aboutToReset and one reset in total. Only then does the detail
    // catch up with the master's last row b, which has no detail rows, and recNo reads 1.
    f.roster.enableControls();
    QCOMPARE(about.size(), 1);
    QCOMPARE(reset.size(), 1);
    QVERIFY(f.rows.isEmpty());
    QCOMPARE(f.roster.recNo(), 1);
}

void TestDataSet::calculatedFieldsFollowEdits() {
    RosterFixture f;
    // The calculated field is 6 wide. The results show each CJK character here taking two units:
    // 木工 plus 班组 would need 8, so it is cut to 木工班. ab班组 needs exactly 6 and fits.
    Field* label = f.roster.addField(QStringLiteral("label"), FieldType::Text, 6, FieldKind::Calculated);
    int calls = 0;
    f.roster.onCalcFields = [&calls, label](DataSet& ds) {
        ++calls;
        label->setValue(QString(ds.fieldByName(QStringLiteral("hd_name"))->asString() + QStringLiteral("班组")));
    };
    f.roster.open();
    f.addCrew(QStringLiteral("木工"), 1);
    QCOMPARE(label->asString(), QStringLiteral("木工班"));
    f.roster.edit();
    f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("ab"));
    QCOMPARE(label->asString(), QStringLiteral("ab班组"));
    // Cancelling brings back the old name, and the calculated value is recomputed to match it.
    f.roster.cancel();
    QCOMPARE(label->asString(), QStringLiteral("木工班"));
    // Calculated fields are read-only, so even while the set is in Browse the refusal comes from
    // the field itself.
    QVERIFY_THROWS_EXCEPTION(DataError, label->setValue(QStringLiteral("x")));
    QVERIFY(label->isReadOnly());
    QVERIFY(calls > 0);
}

void TestDataSet::lookupFieldsResolveAndCut() {
    DetailFixture f;
    // Crew rows look up their crew's name in the roster, the reverse of the master link.
    Field* name = f.rows.addField(QStringLiteral("cname"), FieldType::Text, 8, FieldKind::Lookup);
    // The lookup field takes the row's hd_sid, finds the roster row with an equal hd_sid, and
    // shows its hd_name cut to 8 units.
    name->setLookup(QStringLiteral("hd_sid"), &f.roster, QStringLiteral("hd_sid"), QStringLiteral("hd_name"));
    f.roster.open();
    f.rows.open();
    f.addCrew(QStringLiteral("混凝土浇筑班组"), 1);
    f.addRow(QStringLiteral("x"));
    // Seven CJK characters would need 14 units, so the name is cut to the four that fill 8. abc木工
    // needs 3 + 4 = 7 and is kept whole.
    QCOMPARE(name->asString(), QStringLiteral("混凝土浇"));
    f.addCrew(QStringLiteral("abc木工"), 1);
    f.addRow(QStringLiteral("y"));
    QCOMPARE(name->asString(), QStringLiteral("abc木工"));

    // The cut never splits a character: 中 would bring ab to 4 units, so a width of 3 stops at ab.
    // The emoji takes 2 units, so a width of 1 yields an empty string.
    QCOMPARE(cutToWidth(QStringLiteral("ab中c"), 3), QStringLiteral("ab"));
    QCOMPARE(cutToWidth(QStringLiteral("ab中c"), 4), QStringLiteral("ab中"));
    QCOMPARE(cutToWidth(QStringLiteral("😀x"), 2), QStringLiteral("😀"));
    QCOMPARE(cutToWidth(QStringLiteral("😀x"), 1), QString());
}

void TestDataSet::fieldsRefuseValuesThatDoNotFit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("fits");
    // Ten of these characters fit hd_charge and an eleventh is refused.
    QTest::newRow("text at its width") << QStringLiteral("hd_charge")
                                       << QVariant(QStringLiteral("一二三四五六七八九十")) << true;
    QTest::newRow("text over its width") << QStringLiteral("hd_charge")
                                         << QVariant(QStringLiteral("一二三四五六七八九十一")) << false;
    // Number text with surrounding spaces, and an empty string, are accepted for hd_total. Text
    // with letters in it is not.
    QTest::newRow("number as text") << QStringLiteral("hd_total") << QVariant(QStringLiteral(" 42 ")) << true;
    QTest::newRow("empty number") << QStringLiteral("hd_total") << QVariant(QString()) << true;
    QTest::newRow("not a number") << QStringLiteral("hd_total") << QVariant(QStringLiteral("12a")) << false;
    // hd_total takes at most 2147483647, the largest signed 32-bit value. One more is refused, and
    // so is any fraction.
    QTest::newRow("32-bit limit") << QStringLiteral("hd_total") << QVariant(qlonglong(2147483647)) << true;
    QTest::newRow("over 32 bits") << QStringLiteral("hd_total") << QVariant(qlonglong(2147483648)) << false;
    QTest::newRow("fraction") << QStringLiteral("hd_total") << QVariant(1.5) << false;
}

void TestDataSet::fieldsRefuseValuesThatDoNotFit() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, fits);
    RosterFixture f;
    f.roster.open();
    f.roster.append();
    Field* target = f.roster.fieldByName(field);
    // The known value 7 is set first, so after a refused value the test can check the field was
    // left unchanged.
    target->setValue(7);
    bool thrown = false;
    try {
        target->setValue(value);
    } catch (const DataError& e) {
        thrown = true;
        // A refusal must carry a message, not just throw.
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(thrown, !fits);
    if (!fits)
        QCOMPARE(target->asString(), QStringLiteral("7"));
}

void TestDataSet::fieldsCannotBeSetWhileBrowsing() {
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    // Setting a value in Browse raises and leaves the file unchanged. Asking for an unknown field
    // name also raises, rather than returning null.
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("b")));
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a")}));
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.fieldByName(QStringLiteral("hd_nothing")));
}

void TestDataSet::openRefusesMissingColumnsAndWrongTypes_data() {
    QTest::addColumn<QString>("script");
    // Each script damages the file before open(): hd_charge removed, the whole table dropped, or
    // text stored in the integer hd_total column.
    QTest::newRow("missing column") << QStringLiteral(
        "DROP TABLE JrnlClassDocs; CREATE TABLE JrnlClassDocs (hd_sid INTEGER PRIMARY KEY, hd_name TEXT, hd_total "
        "INTEGER)");
    QTest::newRow("missing table") << QStringLiteral("DROP TABLE JrnlClassDocs");
    QTest::newRow("text in a number column")
        << QStringLiteral("INSERT INTO JrnlClassDocs (hd_name, hd_total) VALUES ('a', 'many')");
}

void TestDataSet::openRefusesMissingColumnsAndWrongTypes() {
    QFETCH(QString, script);
    RosterFixture f;
    f.connection->executeScript(script);
    try {
        f.roster.open();
        QFAIL("open succeeded");
    } catch (const DataError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    // A refused open must leave the data set inactive, not half open.
    QVERIFY(!f.roster.isActive());
}

// There is no row to edit, so edit() appends one instead: the state is Insert and the count
// becomes 1.
void TestDataSet::editOnAnEmptySetAppends() {
    RosterFixture f;
    f.roster.open();
    f.roster.edit();
    QCOMPARE(f.roster.state(), DataSet::State::Insert);
    QCOMPARE(f.roster.recordCount(), 1);
}

void TestDataSet::typedValuesAreWrittenBeforeTheRowIsStoredOrLeft_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("post") << QStringLiteral("post");
    QTest::newRow("move") << QStringLiteral("move");
    QTest::newRow("append") << QStringLiteral("append");
    QTest::newRow("sort") << QStringLiteral("sort");
    QTest::newRow("check browse mode") << QStringLiteral("check");
}

// Each step must first make the control write its typed text, storing a2 before posting, moving,
// appending, resorting or checking browse mode.
void TestDataSet::typedValuesAreWrittenBeforeTheRowIsStoredOrLeft() {
    QFETCH(QString, step);
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 2);
    f.roster.first();
    TypedName control(f.roster);
    control.type(QStringLiteral("a2"));
    // The typed name counts as a change before it is written.
    QCOMPARE(f.roster.state(), DataSet::State::Edit);
    QVERIFY(f.roster.isModified());
    QCOMPARE(control.writes, 0);

    if (step == QLatin1String("post"))
        f.roster.post();
    else if (step == QLatin1String("move"))
        f.roster.next();
    else if (step == QLatin1String("append"))
        f.roster.append();
    else if (step == QLatin1String("sort"))
        f.roster.setSort(QStringLiteral("hd_total DESC"));
    else
        f.roster.checkBrowseMode();
    QCOMPARE(control.writes, 1);
    QVERIFY(!control.holdsPendingValue());
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a2"), QStringLiteral("b")}));

    // A control holding nothing is not asked, and a row left unchanged is dropped.
    f.roster.cancel();
    f.roster.first();
    f.roster.edit();
    QVERIFY(!f.roster.isModified());
    f.roster.next();
    QCOMPARE(control.writes, 1);
    QCOMPARE(f.roster.state(), DataSet::State::Browse);
}

void TestDataSet::aRefusedTypedValueStopsTheStore() {
    RosterFixture f;
    f.roster.open();
    f.addCrew(QStringLiteral("a"), 1);
    f.addCrew(QStringLiteral("b"), 2);
    f.roster.first();
    // The control is held in a unique_ptr so the test can destroy it part way through.
    auto control = std::make_unique<TypedName>(f.roster);
    control->refuse = true;
    control->type(QStringLiteral("a2"));
    // Both an explicit post and an implicit post through moving stop at the refused write. The
    // refused write throws before clearing the text.
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.post());
    QVERIFY_THROWS_EXCEPTION(DataError, f.roster.next());
    // The row stays pending and current, the value still held.
    QCOMPARE(f.roster.state(), DataSet::State::Edit);
    QCOMPARE(f.roster.recNo(), 0);
    QVERIFY(control->holdsPendingValue());
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    // A control that is gone is asked nothing.
    control.reset();
    QVERIFY(!f.roster.isModified());
    f.roster.next();
    QCOMPARE(f.roster.recNo(), 1);
    QCOMPARE(f.roster.state(), DataSet::State::Browse);
}

// Runs the tests without a GUI application. The moc include is needed because TestDataSet declares
// Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
