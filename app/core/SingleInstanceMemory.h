#pragma once
#include "SingleInstanceProtocol.h"

#include <QSharedMemory>
#include <QString>

// The shared block of one block name, placed in the instance folder.
// A System V key can be taken by any user before us (keys are public in
// /proc/sysvipc/shm and ftok() keys are easy to guess), so the segment has
// none (IPC_PRIVATE): its id, creator and creation time are recorded in a
// file in the instance folder, which only this user can write. A segment
// counts only while it matches that record, was created by and belongs to
// this user, and nobody else may access it; nothing is ever written into
// one that does not. A lock file beside the record guards the block: an
// exclusive flock(), which the system drops when its holder dies, even by
// kill -9. The last process to leave removes the segment, the record and the
// lock file.
class SingleInstanceMemory
{
public:
    explicit SingleInstanceMemory(const InstancePaths& paths);
    // Detaches under the lock; the last process out removes the segment.
    ~SingleInstanceMemory();

    SingleInstanceMemory(const SingleInstanceMemory&) = delete;
    SingleInstanceMemory& operator=(const SingleInstanceMemory&) = delete;

    // Each under the lock. create() fails with AlreadyExists while the
    // record names a usable block, attach() with NotFound when it does not.
    bool create(qsizetype size);
    bool attach();

    // Waits at most lockTimeoutMs for the lock, then fails with LockError
    // rather than hang behind a holder that never lets go. After one such
    // failure, later calls no longer wait.
    bool lock();
    bool unlock();

    void* data() { return data_; }
    qsizetype size() const { return size_; }
    QSharedMemory::SharedMemoryError error() const { return error_; }
    QString errorString() const { return errorString_; }

    static constexpr int lockTimeoutMs = 10000;

private:
    bool openLockFile();
    void closeLockFile();
    // Whether the open lock file is still the one its name leads to.
    bool holdsNamedFile() const;
    void setError(QSharedMemory::SharedMemoryError error, const QString& what);

    QString keyFile_;
    QString lockPath_;
    int id_ = -1;
    void* data_ = nullptr;
    qsizetype size_ = 0;
    int lockFd_ = -1;
    bool locked_ = false;
    bool stuck_ = false;
    QSharedMemory::SharedMemoryError error_ = QSharedMemory::NoError;
    QString errorString_;
};
