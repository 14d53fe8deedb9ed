#pragma once

#include <QByteArray>
#include <QSet>

class Connection;

// Checks the signatures of the diary on connection in full and prints, on
// stdout, one line for each day found wrong (its date and what is wrong with
// it), then a line of counts: days signed, amended, unsigned, altered and
// deleted since they were signed. A diary of a layout older than the
// signatures has none and has only unsigned days. With registeredKeys, every
// key that signed must be one of them. Returns how many days were found
// wrong; raises DataError when the diary cannot be read.
int printSignatureReport(Connection& connection, const QSet<QByteArray>* registeredKeys);

// Throws CommandFailure saying that wrongDays days are not as signed, unless
// there are none.
void requireIntactSignatures(int wrongDays);
