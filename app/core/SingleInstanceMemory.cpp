/*
 * Keeps the shared block of one block name in a System V segment that has no key; the segment is
 * found again through a record file and guarded by an flock() on a lock file, both in the instance
 * folder. create() and attach() take the lock themselves only when the caller does not hold it,
 * and release only what they took, so start() can hold it across both and across the checks that
 * follow. The destructor detaches under the lock and, when no process is left attached, removes
 * the segment and both files; a waiter on the removed lock file opens it again by name in lock().
 */
#include "SingleInstanceMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads errno, so it must run before any other call that could change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A plain file of this user: another user's could be written or held locked by that user.
bool ownFile(int fd)
{
    // fstat() checks the descriptor already open, so the file checked is the file then read or
    // locked, whatever the name points to later.
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A segment this user created and owns, which nobody else may access.
bool trusted(const shmid_ds& ds)
{
    const uid_t me = ::geteuid();
    // The 077 mask covers all group and other bits; any of them set makes the segment fail.
    return ds.shm_perm.uid == me && ds.shm_perm.cuid == me && (ds.shm_perm.mode & 077) == 0;
}

// What the record file says: segment ids are handed out again once a
// segment is gone, so its creator and creation time are kept too.
struct Record
{
    // A segment id is an int for shmctl(); readRecord() accepts only 0 to INT_MAX.
    long long id = -1;
    long long creator = 0;
    long long created = 0;
};

bool matches(const Record& record, const shmid_ds& ds)
{
    // A reused id fails here because the new segment's creating process or creation time differs
    // from what the record kept.
    return trusted(ds) && ds.shm_cpid == record.creator && ds.shm_ctime == record.created;
}

bool readRecord(const QString& path, Record& record)
{
    // O_NOFOLLOW makes open() fail when the name is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The buffer is zeroed and at most 127 bytes are read, so sscanf() always finds a terminating
    // NUL.
    char text[128] = {};
    const ssize_t n = ownFile(fd) ? ::read(fd, text, sizeof(text) - 1) : -1;
    ::close(fd);
    // All three numbers must parse; for example "5 4242 99" gives id 5, creator 4242 and creation
    // time 99.
    return n > 0 && std::sscanf(text, "%lld %lld %lld", &record.id, &record.creator, &record.created) == 3
        && record.id >= 0 && record.id <= INT_MAX;
}

bool writeRecord(const QString& path, const Record& record)
{
    // O_TRUNC drops a longer earlier record; 0600 applies only when the file is created here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    char text[128];
    // Three 64-bit numbers, two spaces and a newline need at most 63 characters, well inside the
    // buffer.
    const int n = std::snprintf(text, sizeof(text), "%lld %lld %lld\n", record.id, record.creator, record.created);
    const bool written = ::write(fd, text, size_t(n)) == n;
    // A failing close() counts as a failed write, since the record might not have been stored.
    return ::close(fd) == 0 && written;
}

// Whether the record names a usable segment.
bool recordedSegment(const QString& path, Record& record)
{
    struct shmid_ds ds;
    // The record must read back as this user's file and must name a live segment whose owner,
    // creator, creation time and mode all match.
    return readRecord(path, record) && ::shmctl(int(record.id), IPC_STAT, &ds) == 0 && matches(record, ds);
}
} // namespace

SingleInstanceMemory::SingleInstanceMemory(const InstancePaths& paths)
    : keyFile_(paths.keyFile)
    , lockPath_(paths.lockFile)
{
}

SingleInstanceMemory::~SingleInstanceMemory()
{
    if (data_) {
        // Takes the lock only when it is not held already; own remembers whether to give it back.
        const bool own = !locked_ && lock();
        ::shmdt(data_);
        data_ = nullptr;
        // Nobody else attached: under the lock no starter can be between
        // reading the record and attaching, so the segment and its files go.
        // Whoever still waits on the lock file notices (lock() checks the
        // name) and takes a new one.
        struct shmid_ds ds;
        // shm_nattch is read after this process detached, so 0 means nobody else uses the segment.
        // Without the lock nothing is removed.
        if (locked_ && ::shmctl(id_, IPC_STAT, &ds) == 0 && trusted(ds) && ds.shm_nattch == 0) {
            ::shmctl(id_, IPC_RMID, nullptr);
            ::unlink(QFile::encodeName(keyFile_).constData());
            ::unlink(QFile::encodeName(lockPath_).constData());
        }
        if (own)
            unlock();
    }
    // Releases a lock the caller left held.
    if (locked_)
        unlock();
    closeLockFile();
}

void SingleInstanceMemory::closeLockFile()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

void SingleInstanceMemory::setError(QSharedMemory::SharedMemoryError error, const QString& what)
{
    error_ = error;
    errorString_ = what;
}

bool SingleInstanceMemory::create(qsizetype size)
{
    // Same pattern as attach(): lock only when not already locked, unlock only what was locked
    // here.
    const bool own = !locked_;
    if (own && !lock())
        return false;
    bool created = false;
    Record record;
    // A segment already attached here also counts as existing.
    if (data_ || recordedSegment(keyFile_, record)) {
        setError(QSharedMemory::AlreadyExists, QStringLiteral("SingleInstanceMemory::create: already exists"));
    } else {
        // IPC_PRIVATE always yields a fresh segment, so nobody can have prepared it under a
        // guessed key.
        const int id = ::shmget(IPC_PRIVATE, size_t(size), IPC_CREAT | IPC_EXCL | 0600);
        void* data = id >= 0 ? ::shmat(id, nullptr, 0) : nullptr;
        struct shmid_ds ds;
        if (id < 0) {
            // ENOSPC and ENOMEM become OutOfResources, which start() answers by running without
            // the guard rather than failing.
            setError(errno == ENOSPC || errno == ENOMEM ? QSharedMemory::OutOfResources : QSharedMemory::UnknownError,
                     QStringLiteral("SingleInstanceMemory::create: ") + systemError());
        } else if (data == reinterpret_cast<void*>(-1) || ::shmctl(id, IPC_STAT, &ds) != 0 || !trusted(ds)
                   || !writeRecord(keyFile_, Record{id, ds.shm_cpid, ds.shm_ctime})) {
            // Any failure after shmget() detaches and removes the new segment at once, so no
            // segment without a record is left behind.
            setError(QSharedMemory::UnknownError, QStringLiteral("SingleInstanceMemory::create: ") + systemError());
            if (data != reinterpret_cast<void*>(-1))
                ::shmdt(data);
            ::shmctl(id, IPC_RMID, nullptr);
        } else {
            id_ = id;
            data_ = data;
            // The size comes from the segment itself, and start() compares it with the size it
            // needs.
            size_ = qsizetype(ds.shm_segsz);
            created = true;
        }
    }
    if (own)
        unlock();
    return created;
}

bool SingleInstanceMemory::attach()
{
    const bool own = !locked_;
    if (own && !lock())
        return false;
    Record record;
    // -1 when this object is already attached or the record names no matching segment.
    const int id = !data_ && recordedSegment(keyFile_, record) ? int(record.id) : -1;
    void* data = id >= 0 ? ::shmat(id, nullptr, 0) : nullptr;
    struct shmid_ds ds;
    bool attached = false;
    if (id < 0) {
        setError(QSharedMemory::NotFound, QStringLiteral("SingleInstanceMemory::attach: no usable block"));
    } else if (data == reinterpret_cast<void*>(-1)) {
        // EACCES from shmat() becomes PermissionDenied; every other cause becomes NotFound.
        setError(errno == EACCES ? QSharedMemory::PermissionDenied : QSharedMemory::NotFound,
                 QStringLiteral("SingleInstanceMemory::attach: ") + systemError());
    } else if (::shmctl(id, IPC_STAT, &ds) != 0 || !matches(record, ds)) {
        // Checked again once attached: only now is it certain which segment this is.
        ::shmdt(data);
        setError(QSharedMemory::NotFound, QStringLiteral("SingleInstanceMemory::attach: the block changed"));
    } else {
        id_ = id;
        data_ = data;
        size_ = qsizetype(ds.shm_segsz);
        attached = true;
    }
    if (own)
        unlock();
    return attached;
}

bool SingleInstanceMemory::openLockFile()
{
    const QByteArray path = QFile::encodeName(lockPath_);
    // The lock file is created with 0600 if missing; O_NOFOLLOW refuses a link at its name.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(QSharedMemory::LockError,
                 QStringLiteral("SingleInstanceMemory::lock: cannot open %1: %2").arg(lockPath_, systemError()));
        return false;
    }
    if (!ownFile(fd)) {
        ::close(fd);
        setError(QSharedMemory::LockError,
                 QStringLiteral("SingleInstanceMemory::lock: %1 is not a file of this user").arg(lockPath_));
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool SingleInstanceMemory::lock()
{
    // Each call clears the last error, so error() after a successful lock() is NoError.
    setError(QSharedMemory::NoError, QString());
    if (locked_)
        return true;
    if (lockFd_ < 0 && !openLockFile())
        return false;
    // A start gives a stuck holder one wait in all, not one per step.
    const int waitMs = stuck_ ? 0 : lockTimeoutMs;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A non-blocking attempt, repeated every 2 ms, lets the wait end after waitMs instead of
        // blocking forever.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            // The last process out unlinks the lock file; a waiter whose descriptor still points
            // at the unlinked file would hold a lock no later starter sees, so it opens the name
            // again and retries.
            if (holdsNamedFile()) {
                locked_ = true;
                return true;
            }
            // The file was taken away while this process waited on it.
            closeLockFile();
            if (!openLockFile())
                return false;
        } else if (errno == EINTR) {
            // An interrupted call is retried without sleeping.
            continue;
        } else if (errno != EWOULDBLOCK) {
            setError(QSharedMemory::LockError, QStringLiteral("SingleInstanceMemory::lock: ") + systemError());
            return false;
        } else if (timer.elapsed() >= waitMs) {
            // From now on waitMs is 0: every later lock() tries once and fails at once if the file
            // is held.
            stuck_ = true;
            setError(QSharedMemory::LockError, QStringLiteral("SingleInstanceMemory::lock: %1 stayed locked for %2 ms")
                                                   .arg(lockPath_)
                                                   .arg(lockTimeoutMs));
            return false;
        } else {
            // Holders keep the lock for microseconds; a short nap is enough.
            QThread::msleep(2);
        }
    }
}

bool SingleInstanceMemory::holdsNamedFile() const
{
    struct stat held;
    struct stat named;
    // Same device and inode means the open file is the one the name leads to; lstat() keeps a link
    // at the name from matching.
    return ::fstat(lockFd_, &held) == 0 && ::lstat(QFile::encodeName(lockPath_).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool SingleInstanceMemory::unlock()
{
    // Returns false when the lock was not held here; the result of flock() itself is not checked.
    if (!locked_)
        return false;
    ::flock(lockFd_, LOCK_UN);
    locked_ = false;
    return true;
}
