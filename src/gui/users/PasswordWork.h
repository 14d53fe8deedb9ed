#pragma once

#include "users/UserRegistry.h"

#include <QString>
#include <optional>

class AppSettings;
class QDialog;

// The slow password work of the user dialogs, done on another thread while the
// dialog keeps painting with its buttons disabled (see RunOffThread); step
// names it in the progress window of a long wait.

// A new user's credentials for password (its hash and a new signing key) at
// the cost the settings give.
UserRegistry::Credentials newCredentialsOffThread(QDialog* dialog, const AppSettings& settings, const QString& step,
                                                  const QString& password);
// The credentials of a changed password: oldPassword checked against the
// stored hash and opening keys, which are sealed anew with newPassword.
// Raises DataError when oldPassword is wrong.
UserRegistry::Credentials changedCredentialsOffThread(QDialog* dialog, const AppSettings& settings, const QString& step,
                                                      const QString& storedHash,
                                                      const std::optional<SigningKey::KeyPair>& keys,
                                                      const QString& oldPassword, const QString& newPassword);
// A new signing key sealed with password.
SigningKey::KeyPair newSigningKeyOffThread(QDialog* dialog, const AppSettings& settings, const QString& password);
// Whether password matches the stored hash.
bool verifyPasswordOffThread(QDialog* dialog, const QString& stored, const QString& password);
