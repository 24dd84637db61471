#include "SingleInstanceMemory.h"
#include "SingleInstanceProtocol.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
QString kHelper = QStringLiteral(SINGLEINSTANCE_HELPER);

// One helper process and the lines it printed.
struct Helper
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines;

    // uid != 0 (as root): as that user, without root's groups.
    void start(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               uid_t uid = 0)
    {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setProcessEnvironment(env);
        const QString as = QString::number(uid);
        const QStringList asUser{"--reuid=" + as, "--regid=" + as, "--clear-groups", kHelper};
        process->start(uid != 0 ? QStringLiteral("setpriv") : kHelper, uid != 0 ? asUser + args : args);
    }
    bool waitForLine(const QString& prefix, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (process->canReadLine())
                lines << QString::fromUtf8(process->readLine()).trimmed();
            for (const QString& l : std::as_const(lines))
                if (l.startsWith(prefix))
                    return true;
            if (process->state() == QProcess::NotRunning && !process->canReadLine())
                return false;
            process->waitForReadyRead(50);
        }
        return false;
    }
    QString line(const QString& prefix) const
    {
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                return l;
        return QString();
    }
    void quit()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->write("quit\n");
        process->closeWriteChannel();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(1000);
    }
    ~Helper() { quit(); }
};

QString uniqueKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The id of the keyless System V segment process pid maps ("/SYSV00000000", inode column), or -1.
int sysVSegmentOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    for (const QByteArray& line : (maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray()).split('\n')) {
        bool ok = false;
        const int id = line.simplified().split(' ').value(4).toInt(&ok);
        if (line.contains("/SYSV00000000") && ok)
            return id;
    }
    return -1;
}

// Whether the segment of that id is gone. Ids are not handed out again at
// once, unlike ftok keys, whose key files' inodes other tests running beside
// this one may reuse.
bool segmentRemoved(int id)
{
    struct shmid_ds info;
    return ::shmctl(id, IPC_STAT, &info) == -1 && (errno == EINVAL || errno == EIDRM);
}

int runSecond(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
              uid_t uid = 0)
{
    Helper second;
    second.start(args, env, uid);
    if (!second.process->waitForFinished(10000))
        return -1; // killed on the way out
    return second.process->exitStatus() == QProcess::NormalExit ? second.process->exitCode() : -2;
}
} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT
private slots:
    void killedFirstDoesNotBlock();
    void hostileClientsDoNotBlock();
    void startsOfOneUserMeet_data();
    void startsOfOneUserMeet();
    void instanceFolderChecks_data();
    void instanceFolderChecks();
    void lockFollowsItsName();
    void stuckLockEndsTheStart();
    void liveFirstWithoutServerKeepsTheBlock();
    void anotherUserActsFirst_data();
    void anotherUserActsFirst();
};

void TestSingleApplication::killedFirstDoesNotBlock()
{
    const QString key = uniqueKey();
    {
        Helper first;
        first.start({"first", key});
        QVERIFY(first.waitForLine("FIRST"));
        first.process->kill(); // SIGKILL: no destructor runs, the block stays behind
        QVERIFY(first.process->waitForFinished(5000));
    }
    Helper next;
    next.start({"first", key});
    QVERIFY2(next.waitForLine("FIRST"), "a killed first instance blocked the next start");
    QCOMPARE(runSecond({"first", key}), 0);
    QVERIFY(next.waitForLine("STARTED"));
}

// A client that announces a body and never sends it; hostile lengths and
// garbage are refused on the connection itself (see the guard's own tests).
void TestSingleApplication::hostileClientsDoNotBlock()
{
    const QString key = uniqueKey();
    Helper first;
    first.start({"first", key});
    QVERIFY(first.waitForLine("FIRST"));
    const QString serverName = first.line("FIRST").section(' ', 3, 3);

    QLocalSocket hostile;
    hostile.connectToServer(serverName);
    QVERIFY(hostile.waitForConnected(2000));
    hostile.write(lengthFrame(100) + "abc");
    QVERIFY(hostile.waitForBytesWritten(2000));

    // With the hostile client still connected, a second start is served.
    QCOMPARE(runSecond({"send", key, "still here"}), 0);
    QVERIFY(first.waitForLine("MESSAGE 1 still here"));
    QCOMPARE(first.process->state(), QProcess::Running);
    hostile.abort();
}

void TestSingleApplication::startsOfOneUserMeet_data()
{
    // "" leaves XDG_RUNTIME_DIR unset, "set" points it at a private folder of this user.
    QTest::addColumn<QString>("firstRuntime");
    QTest::addColumn<QString>("secondRuntime");
    // "short" a plain temporary folder, "long" one too long for a socket path in it.
    QTest::addColumn<QString>("firstTemp");
    QTest::addColumn<QString>("secondTemp");
    for (const char* temp : {"long", "short"}) {
        QTest::addRow("runtime unset, unset; %s temp", temp) << "" << "" << temp << temp;
        QTest::addRow("runtime unset, set; %s temp", temp) << "" << "set" << temp << temp;
        QTest::addRow("runtime set, unset; %s temp", temp) << "set" << "" << temp << temp;
        QTest::addRow("runtime set, set; %s temp", temp) << "set" << "set" << temp << temp;
    }
    QTest::newRow("temp short, then long") << "" << "set" << "short" << "long";
}

// Two starts of one user meet whatever their environments say: the second
// one's hand-shake and message reach the first, and nothing of the guard is
// left in a temporary folder.
void TestSingleApplication::startsOfOneUserMeet()
{
    QFETCH(QString, firstRuntime);
    QFETCH(QString, secondRuntime);
    QFETCH(QString, firstTemp);
    QFETCH(QString, secondTemp);

    QTemporaryDir root(QStringLiteral("/tmp/vsi-XXXXXX"));
    const QString runtime = root.filePath(QStringLiteral("run")), shortTemp = root.filePath(QStringLiteral("t"));
    // A socket named by a block name (44 bytes) does not fit under the long one.
    const QString longTemp = root.path() + QLatin1Char('/') + QString(89 - root.path().size(), QLatin1Char('t'));
    QVERIFY(longTemp.size() + 1 + 44 > 108 && QDir().mkpath(shortTemp) && QDir().mkpath(longTemp));
    QVERIFY(::mkdir(QFile::encodeName(runtime).constData(), 0700) == 0);

    auto environment = [&](const QString& runtimeChoice, const QString& tempChoice) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runtimeChoice.isEmpty())
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TMPDIR"), tempChoice == QLatin1String("long") ? longTemp : shortTemp);
        return env;
    };
    const QProcessEnvironment firstEnv = environment(firstRuntime, firstTemp);
    const QProcessEnvironment secondEnv = environment(secondRuntime, secondTemp);

    const QString key = uniqueKey();
    Helper first;
    first.start({"first", key}, firstEnv);
    QVERIFY(first.waitForLine("FIRST"));
    const QString blockName = first.line("FIRST").section(' ', 2, 2);
    const qint64 pid = first.line("FIRST").section(' ', 1, 1).toLongLong();
    QCOMPARE(pid, first.process->processId());

    // Everything sits in the user's own folder under /tmp.
    const QString folder = QStringLiteral("/tmp/vantrel-%1").arg(::geteuid());
    const QString socketPath = folder + QLatin1Char('/') + blockName;
    QCOMPARE(first.line("FIRST").section(' ', 3, 3), socketPath);
    QVERIFY(QFileInfo(socketPath).exists());
    const int segment = sysVSegmentOf(pid);
    QVERIFY(segment >= 0);
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode));
    QVERIFY(st.st_uid == ::geteuid() && (st.st_mode & 077) == 0);

    // A second start hands over through the server and ends with 0 ...
    QCOMPARE(runSecond({"first", key}, secondEnv), 0);
    QVERIFY2(first.waitForLine("STARTED", 5000), "the first instance was never told of the second start");
    // ... and messages arrive, each secondary with the next number.
    QCOMPARE(runSecond({"send", key, "open /tmp/a.jpg"}, secondEnv), 0);
    QVERIFY(first.waitForLine("MESSAGE 1 open /tmp/a.jpg", 5000));
    QCOMPARE(runSecond({"send", key, "again"}, firstEnv), 0);
    QVERIFY(first.waitForLine("MESSAGE 2 again", 5000));
    QCOMPARE(first.process->state(), QProcess::Running);

    // Nothing of the guard sits in a temporary folder (Qt would put "qipc_" key files there).
    for (const QString& temp : {shortTemp, longTemp})
        QCOMPARE(QDir(temp).entryList({blockName + '*', "qipc_*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList());

    // The first instance leaves nothing behind when it ends: no files, no segment.
    first.quit();
    QCOMPARE(first.process->exitCode(), 0);
    QCOMPARE(QDir(folder).entryList({blockName + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList());
    QVERIFY(segmentRemoved(segment));
}

void TestSingleApplication::instanceFolderChecks_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("usable");
    QTest::newRow("missing: made private") << "missing" << true;
    QTest::newRow("private folder") << "0700" << true;
    QTest::newRow("open to the group") << "0750" << false;
    QTest::newRow("open to others") << "0701" << false;
    QTest::newRow("owner cannot write") << "0500" << false;
    QTest::newRow("a link to a private folder") << "link" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("another user's folder") << "foreign" << false;
    QTest::newRow("parent too long for a socket path") << "long" << false;
    QTest::newRow("parent others may write into, not sticky") << "open" << false;
}

// The folder is taken only when it is a real folder of this user that nobody
// else may enter and a socket path in it fits.
void TestSingleApplication::instanceFolderChecks()
{
    QFETCH(QString, setup);
    QFETCH(bool, usable);
    QTemporaryDir root(QStringLiteral("/tmp/vsf-XXXXXX"));
    QVERIFY(root.isValid());
    QString parent = root.path();
    if (setup == QLatin1String("open"))
        QVERIFY(::chmod(QFile::encodeName(parent).constData(), 0777) == 0);
    if (setup == QLatin1String("long")) {
        // 100 bytes is the longest socket path used: the folder plus "/" and 44 leaves too little.
        parent += QLatin1Char('/') + QString(60, QLatin1Char('p'));
        QVERIFY(QDir().mkpath(parent));
    }
    const QString folder = parent + QStringLiteral("/vantrel-%1").arg(::geteuid());
    const QByteArray path = QFile::encodeName(folder);
    if (setup.startsWith(QLatin1Char('0')) || setup == QLatin1String("foreign")) {
        QVERIFY(::mkdir(path.constData(), 0700) == 0);
        QVERIFY(::chmod(path.constData(), setup == QLatin1String("foreign") ? 0700 : setup.toUInt(nullptr, 8)) == 0);
        if (setup == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        }
    } else if (setup == QLatin1String("link")) {
        const QString target = root.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(target) && QFile::link(target, folder));
    } else if (setup == QLatin1String("file")) {
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    }

    const QString got = privateInstanceFolder(QFile::encodeName(parent));
    QCOMPARE(got, usable ? folder : QString());
    // A missing folder is made private; one that was refused is left as it was.
    struct stat st;
    if (setup == QLatin1String("missing") || setup.startsWith(QLatin1Char('0'))) {
        QVERIFY(::lstat(path.constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), setup == QLatin1String("missing") ? 0700 : int(setup.toUInt(nullptr, 8)));
    }
}

// A process that waited on a lock file which the last user of the block
// took away must not count the old file as the lock: it takes the new one.
void TestSingleApplication::lockFollowsItsName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const InstancePaths paths{dir.path(), dir.filePath(QStringLiteral("b")), dir.filePath(QStringLiteral("b.block")),
                              dir.filePath(QStringLiteral("b.lock"))};
    SingleInstanceMemory memory(paths);
    QVERIFY(memory.lock() && memory.unlock());

    // Another process replaces the file and holds the new one for 300 ms.
    const QByteArray lockPath = QFile::encodeName(paths.lockFile);
    QVERIFY(::unlink(lockPath.constData()) == 0);
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
    std::thread holder([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(fd, LOCK_UN);
    });
    QElapsedTimer clock;
    clock.start();
    const bool locked = memory.lock();
    const qint64 waited = clock.elapsed();
    holder.join();
    ::close(fd);
    QVERIFY(locked);
    QVERIFY2(waited >= 250, qPrintable(QStringLiteral("took the lock after %1 ms").arg(waited)));
    QVERIFY(memory.unlock());
}

// A holder that never lets go of the block's lock costs the next start a
// clear failure, not a hang.
void TestSingleApplication::stuckLockEndsTheStart()
{
    const QString key = uniqueKey();
    QString lockPath;
    {
        Helper first;
        first.start({"first", key});
        QVERIFY(first.waitForLine("FIRST"));
        lockPath = first.line("FIRST").section(' ', 3, 3) + QLatin1String(".lock");
    }
    // The first instance took its lock file away when it ended; this one is new.
    QVERIFY(!QFileInfo::exists(lockPath));
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY2(fd >= 0 && ::flock(fd, LOCK_EX) == 0, qPrintable(lockPath));

    Helper stuck;
    stuck.start({"first", key});
    QElapsedTimer clock;
    clock.start();
    const bool ended = stuck.process->waitForFinished(30000);
    ::close(fd);
    // One wait for the lock in all, not a second one while cleaning up.
    QVERIFY2(ended && clock.elapsed() >= 9000 && clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(stuck.process->exitStatus() == QProcess::NormalExit && stuck.process->exitCode() == 1);
    QVERIFY(stuck.process->readAll().contains("stayed locked"));

    // Once the lock is free again, the next start becomes the first instance,
    // and says so when its socket's name is taken.
    const QString socketPath = lockPath.chopped(5);
    const auto removeFolder = qScopeGuard([&] { QDir().rmdir(socketPath); });
    QVERIFY(QDir().mkdir(socketPath));
    Helper next;
    next.start({"first", key});
    QVERIFY(next.waitForLine("FIRST"));
    QVERIFY(next.waitForLine("SingleApplication: The socket name " + socketPath + " is taken by a folder"));
}

void TestSingleApplication::liveFirstWithoutServerKeepsTheBlock()
{
    const QString key = uniqueKey();
    Helper first;
    first.start({"first", key});
    QVERIFY(first.waitForLine("FIRST"));
    // The first instance runs on, but nothing answers at its address.
    QVERIFY(QFile::remove(first.line("FIRST").section(' ', 3, 3)));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runSecond({"first", key}), 0);
    // It gave up after its one-second hand-shake, not after running as a first instance.
    QVERIFY(clock.elapsed() < 8000);
    QCOMPARE(first.process->state(), QProcess::Running);
}

void TestSingleApplication::anotherUserActsFirst_data()
{
    // What the other user makes before both start; whether the user has a private runtime folder.
    QTest::addColumn<QByteArray>("attack");
    QTest::addColumn<bool>("ownRuntime");
    QTest::newRow("nothing, both start at once") << QByteArray() << false;
    QTest::newRow("folder a file, lock file taken") << QByteArray("file") << false;
    QTest::newRow("folder another user's") << QByteArray("folder") << true;
    QTest::newRow("folder a link") << QByteArray("link") << false;
    QTest::newRow("folder a file, a live first in the old fallback block") << QByteArray("block") << true;
    QTest::newRow("live firsts in blocks under neighbouring keys") << QByteArray("keys") << false;
}

// Two real users: nothing the other one makes first keeps the user's start
// from running or is trusted, and each user's start is its own first.
void TestSingleApplication::anotherUserActsFirst()
{
    QFETCH(QByteArray, attack);
    QFETCH(bool, ownRuntime);
    const bool guarded = ownRuntime || attack.isEmpty() || attack == "keys"; // else it runs alone
    if (::geteuid() != 0)
        QSKIP("starting processes as two other users needs root");
    const uid_t user = 2000000 + uid_t(::getpid() % 100000) * 2, other = user + 1; // no accounts
    const auto cleanup = qScopeGuard([&] {
        kHelper = QStringLiteral(SINGLEINSTANCE_HELPER);
        // Whatever either user left in /tmp, and their segments.
        const QString script = QStringLiteral("find /tmp -maxdepth 1 \\( -uid %1 -o -uid %2 \\) -exec rm -rf {} +; ipcs -mc"
                                              " | awk '$5 == %1 || $5 == %2 {print $1}' | xargs -rn1 ipcrm -m");
        QProcess::execute("sh", {"-c", script.arg(user).arg(other)});
    });
    // The helper where both can run it; the user's own runtime folder, else root's.
    QTemporaryDir root(QStringLiteral("/tmp/vsu-XXXXXX"));
    kHelper = root.filePath(QStringLiteral("singleinstance_helper"));
    const QByteArray runtime = QFile::encodeName(root.filePath(QStringLiteral("run")));
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0 && QFile::copy(SINGLEINSTANCE_HELPER, kHelper));
    QVERIFY(::mkdir(runtime.constData(), 0700) == 0 && ::chown(runtime.constData(), user, user) == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), ownRuntime ? QFile::decodeName(runtime) : root.path());

    // A start that ends normally: the names others can compute, the key its record had.
    const QString key = uniqueKey();
    Helper probe;
    probe.start({"first", key}, env, user);
    QVERIFY(probe.waitForLine("FIRST"));
    const QFileInfo server(probe.line("FIRST").section(' ', 3, 3));
    const key_t old = ::ftok(QFile::encodeName(server.filePath() + ".block").constData(), 'Q');
    probe.quit();
    const QByteArray own = QFile::encodeName(server.path()), tmpBase = "/tmp/" + QFile::encodeName(server.fileName());
    QVERIFY(::rmdir(own.constData()) == 0);

    // Both users start at once; before the user's start, the other user (this thread only)
    // makes its traps and blocks that claim its start as a live first instance.
    Helper others, first;
    others.start({"first", key}, env, other);
    QVERIFY(others.process->waitForStarted());
    SingleInstanceBlock claim;
    resetBlock(claim);
    claim.primary = 1;
    claim.primaryPid = others.process->processId();
    claim.checksum = blockChecksum(claim);
    const QByteArray lockPath = tmpBase + ".lock", blockPath = tmpBase + ".block";
    QVERIFY(::syscall(SYS_setresgid, -1, other, -1) == 0 && ::syscall(SYS_setresuid, -1, other, -1) == 0);
    key_t from = attack == "keys" ? old - 600 : 0, to = attack == "keys" ? old + 600 : -1;
    if (attack == "file" || attack == "block")
        ::close(::creat(own.constData(), 0644));
    if (attack == "file")
        ::close(::creat(lockPath.constData(), 0644));
    if (attack == "folder")
        ::mkdir(own.constData(), 0700);
    if (attack == "link")
        ::symlink("/nonexistent", own.constData());
    if (attack == "block")
        ::close(::creat(blockPath.constData(), 0644)), from = to = ::ftok(blockPath.constData(), 'Q');
    for (key_t k = from; k <= to; ++k)
        if (void* at = ::shmat(::shmget(k, sizeof(claim), IPC_CREAT | IPC_EXCL | 0666), nullptr, 0); at != (void*)-1)
            std::memcpy(at, &claim, sizeof(claim)), ::shmdt(at);
    QVERIFY(::syscall(SYS_setresuid, -1, 0, -1) == 0 && ::syscall(SYS_setresgid, -1, 0, -1) == 0);
    first.start({"first", key}, env, user);
    QVERIFY2(first.waitForLine("FIRST"), qPrintable(first.lines.join(QLatin1Char('\n'))));
    QCOMPARE(first.line("FIRST").section(' ', 1, 1).toLongLong(), guarded ? first.process->processId() : -1);
    QCOMPARE(first.line("SingleApplication: Neither").isEmpty(), guarded);
    QVERIFY(others.waitForLine("FIRST"));
    QCOMPARE(others.line("FIRST").section(' ', 1, 1).toLongLong(), others.process->processId());
    if (!guarded)
        return;
    // A client of another user (root) is dropped before any frame counts ...
    const QString socketPath = first.line("FIRST").section(' ', 3, 3);
    const QByteArray hs = handshakeBody(first.line("FIRST").section(' ', 2, 2), HandshakeReconnect, 1);
    QLocalSocket intruder;
    intruder.connectToServer(socketPath);
    QVERIFY(intruder.waitForConnected(2000) && intruder.write(lengthFrame(hs.size()) + hs + lengthFrame(4) + "evil") > 0);
    QVERIFY(intruder.waitForDisconnected(2000) && intruder.bytesAvailable() == 0);
    QCOMPARE(runSecond({"first", key}, env, user), 0);
    QVERIFY(first.waitForLine("STARTED") && first.line("MESSAGE").isEmpty());
    // ... and the user's arguments go to no server of another user.
    QLocalServer impostor;
    impostor.setSocketOptions(QLocalServer::WorldAccessOption);
    QVERIFY(QFile::remove(socketPath) && impostor.listen(socketPath));
    QCOMPARE(runSecond({"send", key, "secret"}, env, user), 4);
    QVERIFY(impostor.waitForNewConnection(1000));
    QVERIFY(!impostor.nextPendingConnection()->waitForReadyRead(200));
}

QTEST_GUILESS_MAIN(TestSingleApplication)
#include "tst_singleapplication.moc"
