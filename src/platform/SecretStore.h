#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

// The desktop's secret service (through Qt Keychain), where the password of the calendar server
// is kept under the program's id and a key naming the server and the user. The insecure
// fall-back to a plain file is never used. Each answer comes within timeoutMs, so a desktop
// without a secret service ends the wait with a message rather than a hang.

// Reads the secret for key. done gets it, or nullopt with the reason (none kept, no service);
// it is called later from the event loop, once, unless context is gone by then.
void ReadSecretLater(const QString& key, int timeoutMs, QObject* context,
                     std::function<void(std::optional<QString>, QString)> done);
void StoreSecretLater(const QString& key, const QString& secret, int timeoutMs, QObject* context,
                      std::function<void(bool, QString)> done);

// The same, waiting in a local event loop for the answer.
std::optional<QString> ReadSecret(const QString& key, int timeoutMs, QString* error);
bool StoreSecret(const QString& key, const QString& secret, int timeoutMs, QString* error);
