#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// Tells whether another copy of the program runs for this user. Holds the lock for as long as it
// lives; a lock left by a copy that crashed is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& appTitle);
    bool IsFirst() const { return first_; }
    // Whether a live copy of this machine holds the lock, without taking it: the lock is the
    // program's, which a look must never take from a copy that is starting.
    static bool Running(const QString& appTitle);

private:
    std::unique_ptr<QLockFile> lock_;
    bool first_ = false;
};
