#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>

class Connection;

// The content of one day of a diary as bytes that stay the same for the same
// content on every computer and engine: what a day's signature signs. This
// form is stored with every signature; a change to it, however small, makes
// every signature made before it fail, so it never changes without its
// version number changing with it.
//
// Version 1, UTF-8 throughout. The first line is
//
//     quillon-day 1
//
// then one line per item, in the order below:
//
//     <name> <length>:<value>\n
//
// where <length> is the number of bytes of <value>, in decimal, so that a
// value holding line breaks reads back unambiguously. The items:
//
//     date              hd_date as yyyy-MM-dd
//     am-weather        hd_amw
//     pm-weather        hd_pmw
//     temperature-8     hd_ltemp
//     temperature-14    hd_htemp
//     section-1 ... section-8
//                       the section texts (sectionField(1..8)), as stored,
//                       line breaks (CR LF) and all
//
// then for every crew row of the day, in ascending hd_cid:
//
//     crew              the crew's name as the crew grid shows it (hd_cname):
//                       the roster's hd_name for the row's hd_sid, cut to the
//                       grid's width; empty when the crew is not on the roster
//     crew-total        hd_total
//     crew-attending    hd_actual
//     crew-item         hd_item
//     crew-part         hd_part
//     crew-description  hd_problem
//
// then for every photo of the day, in the order the diary shows them
// (hd_order, then hd_pid):
//
//     photo-sha256      SHA-256 of the stored picture (hd_image), lowercase hex
//     photo-caption     hd_caption
//
// A missing (NULL) value is empty. Texts are the stored bytes as they are.
// Numbers are decimal, without leading zeros, negative ones with '-'. A value
// that its column does not expect (text in a number column, which a diary file
// can hold) is written as stored.
class DayContent {
public:
    // The content of the day with the key dayKey in the diary on connection.
    // Reads the day, its crew rows, the roster and its photos with separate
    // statements: a caller that needs them read at one moment runs this in its
    // transaction. Raises DataError when there is no such day, or the diary
    // cannot be read.
    static QByteArray read(Connection& connection, qint64 dayKey);
    // The content of every day of dayKeys that the diary holds, read together
    // with a few statements (and one per photo); a day not in the diary is
    // left out. The same transaction rule applies.
    static QHash<qint64, QByteArray> readDays(Connection& connection, const QSet<qint64>& dayKeys);
    // SHA-256 of the content read, as raw bytes.
    static QByteArray hash(const QByteArray& canonical);
    // Appends one item in the form above: "<name> <length>:<value>\n". Other
    // signed forms of the diary write their items the same way.
    static void appendItem(QByteArray& content, const QByteArray& name, const QByteArray& value);
};
