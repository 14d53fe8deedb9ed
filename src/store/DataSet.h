#pragma once

#include "store/Connection.h"
#include "store/Field.h"
#include "store/RowWriter.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

// A control that holds a value typed but not yet written to a data set's pending
// row, such as an open cell editor. The data set has it write the value before
// the row is stored or left, and counts the row as changed while it holds one.
class PendingValueHolder {
public:
    virtual ~PendingValueHolder() = default;
    virtual bool holdsPendingValue() const = 0;
    // Writes the value into the pending row; raises DataError when the field
    // refuses it, which stops the store or the move that asked.
    virtual void writePendingValue() = 0;
};

// The rows of one query, loaded at open and held in memory (a static cursor),
// with one current row that can be edited, appended, stored and deleted. A data
// set may be the detail of another on a key, may sort its rows by one field and
// may let a predicate decide which rows it shows. Views follow it through its
// signals; a long walk detaches them with disableControls().
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Bookmark = quint64; // 0 is no row

    explicit DataSet(const QString& name, QObject* parent = nullptr);
    ~DataSet() override;

    // Set-up, before open.
    void setConnection(Connection* connection) { m_connection = connection; }
    Connection* connection() const { return m_connection; }
    void setCommandText(const QString& sql, const QVariantList& params = {});
    const QString& commandText() const { return m_commandText; }
    // Table that stored rows are written to, and the field that identifies a row.
    void setUpdateTable(const TableDef& table);
    // Adds a field for every column of the table.
    void addDataFields(const TableDef& table);
    Field* addField(const QString& name, FieldType type, int size, FieldKind kind);

    // With row versions checked, on a connection that keeps them, every row
    // is stored and deleted only as the version it was read in, each write in
    // a transaction of its own: a row another computer changed or deleted
    // since raises ConflictError, whose message names the row as noun says
    // ("这一天的日记"), and the pending row stays. The command text selects
    // the versions with selectRows(). A write tried again after its
    // transaction failed, perhaps committed with its answer lost, takes the
    // row as that transaction left it for its own: a new row is not added
    // twice, and a row changed or deleted by it is no conflict.
    void checkRowVersions(const QString& noun) { m_conflictNoun = noun; }
    // Every row of table whose condition holds (all without one), with its
    // version where the connection keeps versions, in the order of the keys.
    static QString selectRows(const Connection& connection, const TableDef& table,
                              const QString& condition = QString());
    // A stored change to a row of this detail set counts as a change to its
    // master row: the master row's version is renewed in the same transaction,
    // and a master row changed or deleted elsewhere refuses the change.
    void setMasterVersioned(bool versioned) { m_masterVersioned = versioned; }
    // Runs work as one transaction that counts as a change to the stored row
    // whose key rowKey gives (called first, in the transaction): with row
    // versions checked, the row's version is renewed, as a detail's change
    // renews its master's, and a row changed or deleted elsewhere refuses the
    // change with ConflictError before work runs.
    void changeWithRow(const std::function<QVariant()>& rowKey, const std::function<void()>& work);
    // Drops the pending row and reads the stored rows whose field equals value
    // anew from the update table; rows deleted elsewhere go, rows added
    // elsewhere come, and the current row stays current while it exists.
    void reloadRows(const QString& fieldName, const QVariant& value);

    Field* findField(const QString& name) const;
    // Raises DataError when the data set has no such field.
    Field* fieldByName(const QString& name) const;
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(static_cast<size_t>(index)).get(); }

    // Hooks, called by the data set itself.
    std::function<void(DataSet&)> onAfterInsert;
    // What the user is about to do to the rows.
    enum class Change { Edit, Append, Delete };
    // Called before the current row is edited or deleted, or a row appended;
    // raising DataError refuses the change, and nothing changes.
    std::function<void(DataSet&, Change)> onBeforeChange;
    // Returns false to store nothing (the hook may cancel the pending row).
    std::function<bool(DataSet&)> onBeforePost;
    // Called when a new row has been written, with its key, in the same
    // transaction: what the hook writes is stored with the row or not at all.
    // Raising DataError undoes the row, which stays pending.
    std::function<void(DataSet&, const QVariant& key)> onAfterInsertStored;
    std::function<void(DataSet&)> onCalcFields;
    // Called for each row with that row active; returns whether the row shows.
    std::function<bool(DataSet&)> onFilterRecord;

    // Opening and closing. open() raises DataError and leaves the set closed.
    void open();
    // Opens on the rows of the command text selected beforehand, perhaps on
    // another thread through the connection that the set now holds.
    void open(QueryResult result);
    void close();
    // Reads the rows anew from the command text, after a pending row is
    // stored; the row with the current row's key is current again. Raises
    // DataError, and then leaves the rows as they were.
    void refresh();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // Whether the pending row has changed, counting values typed into controls
    // and not yet written.
    bool isModified() const;

    // Controls that hold typed values register for as long as they show this data set.
    void addPendingValueHolder(PendingValueHolder* holder);
    void removePendingValueHolder(PendingValueHolder* holder);

    // The rows shown.
    int recordCount() const { return static_cast<int>(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_current; } // 0-based; -1 when empty
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }

    // Moving stores a changed pending row first and drops an unchanged new one.
    void first();
    void last();
    void next();
    void prior();
    void setRecNo(int row);

    void edit();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    // Stores a changed pending row, drops an unchanged one.
    void checkBrowseMode();

    // "field ASC", "field DESC" or empty for the order of the database.
    void setSort(const QString& sortText);
    const QString& sort() const { return m_sortText; }

    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }

    void setMaster(DataSet* master, const QString& masterField, const QString& detailField);
    // Brings the detail sets to the current row. They follow it by themselves
    // while controls are attached; a walk with detached controls calls this
    // where it needs the details of the row it is on.
    void syncDetails();

    Bookmark bookmark() const;
    // The bookmark of a shown row, without moving there; 0 outside the rows.
    Bookmark bookmarkAt(int row) const;
    bool bookmarkValid(Bookmark bookmark) const;
    // Raises DataError when the row is no longer shown.
    void gotoBookmark(Bookmark bookmark);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // A field's value in a given shown row, without moving the current row.
    QVariant valueAt(int row, const Field* field) const;

    // Runs fn with row as the active record, for reading its fields.
    void withRecord(int row, const std::function<void()>& fn) const;
    // Calls fn once for every stored row, in the order they were read, with the
    // fields reading that row meanwhile; the filter, the sort and the master
    // row play no part, and a row not stored yet is left out.
    void forEachStoredRow(const std::function<void()>& fn) const;

    // The value of resultField in the first stored row whose keyField equals key.
    QVariant lookup(const QString& keyField, const QVariant& key, const QString& resultField) const;

Q_SIGNALS:
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();

private:
    friend class Field;
    struct Record {
        Bookmark id;
        std::vector<QVariant> values;
        RowVersion version; // on a connection that keeps row versions
    };

    std::vector<std::unique_ptr<Record>> recordsFrom(QueryResult& result);
    bool versioned() const;
    // Writes rows of the update table through the connection.
    RowWriter writer() const;
    // The data fields that a stored row's values are written from.
    std::vector<RowWriter::Column> writtenColumns() const;
    // Renews the version of the stored row with that key, checking it.
    void renewVersion(const QVariant& key, VersionNotes& notes);
    // Whether a stored change of this set renews the version of its master row.
    bool renewsMaster() const;
    // Renews the version of the master row when a stored change of this set does.
    void renewMasterVersion(VersionNotes& notes);

    // Has every control write the value it holds into the pending row; storing
    // and leaving the row do this first. Raises DataError.
    void updateRecord();
    const std::vector<QVariant>* activeValues() const;
    std::vector<QVariant>* writableValues();
    void fieldChanged(const Field* field);
    void requireActive() const;
    void calculate(std::vector<QVariant>& values);
    void rebuildView(Bookmark keep);
    void sortView();
    void resetView(Bookmark keep);
    void moveTo(int row);
    void setState(State state);
    void masterChanged();
    void removeInserted();
    QVariant masterKey() const;
    int rowOf(Bookmark id) const;
    bool notifying() const { return m_disableCount == 0; }
    QString quoted(const QString& name) const;

    QString m_name;
    Connection* m_connection = nullptr;
    QString m_commandText;
    QVariantList m_params;
    const TableDef* m_table = nullptr;
    QString m_conflictNoun; // empty: versions not checked
    bool m_masterVersioned = false;
    std::vector<std::unique_ptr<Field>> m_fields;

    std::vector<std::unique_ptr<Record>> m_records;      // stored rows in database order
    std::vector<Record*> m_view;                         // rows shown, in display order
    std::unique_ptr<Record> m_inserted;                  // the new row while inserting
    std::vector<QVariant> m_buffer;                      // pending values while editing
    const std::vector<QVariant>* m_evalValues = nullptr; // row being filtered or read
    std::vector<QVariant>* m_calcValues = nullptr;       // row being computed
    Bookmark m_nextId = 1;

    State m_state = State::Inactive;
    bool m_modified = false;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;

    QString m_sortText;
    QString m_sortField;
    bool m_sortDescending = false;
    bool m_filtered = false;

    DataSet* m_master = nullptr;
    std::vector<QPointer<DataSet>> m_details;
    QString m_masterField;
    QString m_detailField;

    QVariant m_syncedKey;

    int m_disableCount = 0;
    std::vector<PendingValueHolder*> m_holders;
};
