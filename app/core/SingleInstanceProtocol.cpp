/*
 * Builds and reads what the instances share: the block layout with its checksum and the first
 * instance's user, the hashed block name, the user name, the private folder with the socket,
 * record and lock paths, and the framed protocol on the local socket. A frame is an 8-byte
 * big-endian length followed by that many body bytes; the first body on a connection is a
 * hand-shake checked against the block name, and later bodies are messages. readNextFrame drives a
 * per-connection LocalConnectionRecord through stages 0 (hand-shake length), 1 (hand-shake body),
 * 2 (message length) and 3 (message body).
 */
#include "SingleInstanceProtocol.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Any stage other than 0 to 3 falls to the default case of readNextFrame, so a rejected connection
// stays rejected.
constexpr quint8 kStageRejected = 0xFF;
// Block names are 44 characters: Base64 of a SHA-256.
constexpr int kBlockNameBytes = 44;
// Longest socket path used: the system limit is 107 bytes.
constexpr int kMaxSocketPathBytes = 100;

// A folder (not a link to one) of this user that nobody else may enter and
// in which the owner may create files.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st;
    // lstat() makes a link to a folder fail S_ISDIR; the owner must hold read, write and search
    // rights.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0 && (st.st_mode & S_IRWXU) == S_IRWXU;
}

// Whether others can neither remove nor rename what is in the folder: a
// folder others may write into needs the sticky bit.
bool keepsEntries(const QByteArray& path)
{
    // stat() follows links; a folder such as /tmp with mode 1777 passes through its sticky bit.
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX));
}

bool fitsSocketPath(const QByteArray& folder)
{
    // For example "/tmp/vantrel-1000" gives 17 + 1 + 44 = 62 bytes, within the 100-byte limit.
    return folder.size() + 1 + kBlockNameBytes <= kMaxSocketPathBytes;
}
} // namespace

quint16 blockChecksum(const SingleInstanceBlock& block)
{
    // The checksum covers only the bytes before the checksum field, so each writer must recompute
    // it after changing any earlier field, or start() will see a mismatch and wait.
    return qChecksum(QByteArrayView(reinterpret_cast<const char*>(&block), offsetof(SingleInstanceBlock, checksum)),
                     Qt::ChecksumIso3309);
}

void resetBlock(SingleInstanceBlock& block)
{
    // Zeroing every byte, padding included, keeps a checksum over the raw bytes the same for equal
    // field values.
    std::memset(&block, 0, sizeof(block));
    block.primary = false;
    block.laterCount = 0;
    // -1 marks that no process is recorded as the first instance.
    block.primaryPid = -1;
    block.checksum = blockChecksum(block);
}

void setBlockUser(SingleInstanceBlock& block, const QString& user)
{
    // The whole field is cleared first, so bytes from a longer earlier name do not remain after a
    // shorter one.
    std::memset(block.primaryUser, 0, sizeof(block.primaryUser));
    QByteArray utf8 = user.toUtf8();
    // One byte is kept free, so the field always ends in at least one NUL.
    if (utf8.size() > int(sizeof(block.primaryUser)) - 1)
        utf8.truncate(int(sizeof(block.primaryUser)) - 1);
    std::memcpy(block.primaryUser, utf8.constData(), size_t(utf8.size()));
}

QString blockUser(const SingleInstanceBlock& block)
{
    // strnlen() stops at the field's end, so the read stays inside the field even without a NUL.
    return QString::fromUtf8(block.primaryUser, int(strnlen(block.primaryUser, sizeof(block.primaryUser))));
}

QString deriveBlockName(const BlockNameInputs& in)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("SingleApplication", 17));
    hash.addData(in.applicationName.toUtf8());
    hash.addData(in.organizationName.toUtf8());
    hash.addData(in.organizationDomain.toUtf8());
    if (!in.extraData.isEmpty())
        hash.addData(in.extraData.join(QString()).toUtf8());
    if (!(in.options & SingleInstanceExcludeVersion))
        hash.addData(in.applicationVersion.toUtf8());
    // The path is lowercased before hashing, so paths differing only in letter case give the same
    // name.
    if (!(in.options & SingleInstanceExcludePath))
        hash.addData(in.executablePath.toLower().toUtf8());
    if (in.options & SingleInstanceUserScope)
        hash.addData(in.userName.toUtf8());
    // A SHA-256 digest of 32 bytes encodes to 44 Base64 characters; '/' is replaced because the
    // name becomes part of file paths.
    QByteArray name = hash.result().toBase64();
    name.replace('/', '_');
    return QString::fromLatin1(name);
}

QString resolveUserName(const QString& passwdName, const QString& envUser, const QString& envLogname,
                        quint32 uid)
{
    // The password database comes first, then $USER, then $LOGNAME; with all empty, uid 1000 gives
    // "uid1000".
    if (!passwdName.isEmpty())
        return passwdName;
    if (!envUser.isEmpty())
        return envUser;
    if (!envLogname.isEmpty())
        return envLogname;
    return QStringLiteral("uid%1").arg(uid);
}

QString queryCurrentUserName()
{
    const uid_t uid = geteuid();
    QString passwdName;
    // sysconf() returns -1 when it has no limit; 16384 bytes are then used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd* found = nullptr;
    int rc;
    // On ERANGE the buffer doubles until it reaches 1 MiB; then the last result stands.
    while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc == 0 && found && found->pw_name)
        passwdName = QString::fromLocal8Bit(found->pw_name);
    return resolveUserName(passwdName, qEnvironmentVariable("USER"), qEnvironmentVariable("LOGNAME"),
                           quint32(uid));
}

QByteArray lengthFrame(qint64 length)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // A fixed stream version and byte order let both ends agree; a qint64 becomes exactly the 8
    // bytes readFrameLength() decodes with qFromBigEndian.
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << length;
    return out;
}

QByteArray handshakeBody(const QString& blockName, qint8 kind, qint32 instance)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    // The name goes out as a 32-bit length plus its bytes, then 1 byte of kind and 4 of instance;
    // a 44-character name gives 53 bytes, and the checksum over them adds 2 more, 55 in all.
    stream << blockName.toLatin1() << kind << instance;
    stream << qint16(qChecksum(QByteArrayView(out), Qt::ChecksumIso3309));
    return out;
}

Handshake parseHandshakeBody(const QByteArray& body, const QString& blockName)
{
    Handshake result;
    // Bodies under 2 bytes cannot hold the checksum; oversize ones are refused before parsing.
    if (body.size() < 2 || body.size() > kMaxHandshakeLength)
        return result;
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    QByteArray name;
    qint8 kind = 0;
    qint32 instance = 0;
    qint16 checksum = 0;
    stream >> name >> kind >> instance >> checksum;
    // Trailing bytes after the checksum reject the body, as does a read past its end.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return result;
    // The name is cut at its first NUL before it is compared with the block name.
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    if (QString::fromLatin1(name) != blockName)
        return result;
    // Computed like the sender's checksum: over every byte except the final two.
    const quint16 expected = qChecksum(QByteArrayView(body.constData(), body.size() - 2), Qt::ChecksumIso3309);
    if (quint16(checksum) != expected)
        return result;
    result.accepted = true;
    result.kind = kind;
    result.instance = instance;
    return result;
}

QString privateInstanceFolder(const QByteArray& parent)
{
    // For uid 1000 and parent /tmp this is "/tmp/vantrel-1000".
    const QByteArray own = parent + "/vantrel-" + QByteArray::number(quint32(::geteuid()));
    // Both the length and the parent folder are checked before anything is created.
    if (!fitsSocketPath(own) || !keepsEntries(parent))
        return QString();
    if (::mkdir(own.constData(), 0700) == 0) {
        // The process's umask must not take the owner's own rights away.
        ::chmod(own.constData(), 0700);
    } else if (errno != EEXIST) {
        // Any mkdir() error other than an existing entry gives an empty path.
        return QString();
    }
    // An existing folder counts only when it is ours and closed to others.
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

InstancePaths instancePaths(const QString& blockName)
{
    InstancePaths paths;
    // /tmp comes first so that starts with different environments find the same folder.
    paths.folder = privateInstanceFolder("/tmp");
    if (paths.folder.isEmpty()) {
        // Names in a folder that others may write into can be taken before us.
        const QString own = QStringLiteral("/tmp/vantrel-%1").arg(::geteuid());
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // The runtime folder must be set, private to this user and short enough for the socket
        // path.
        if (runtime.isEmpty() || !isPrivateFolder(runtime) || !fitsSocketPath(runtime)) {
            qWarning().noquote() << "SingleApplication: Neither" << own << "nor $XDG_RUNTIME_DIR is a private folder "
                                    "of this user; running without the single-instance guard.";
            // The folder stays empty, which start() treats as running without the guard.
            return paths;
        }
        paths.folder = QFile::decodeName(runtime);
        qWarning().noquote() << "SingleApplication:" << own << "is not a private folder of this user; using"
                             << paths.folder;
    }
    // The socket uses the bare name; the record and the lock file add ".block" and ".lock".
    const QString base = paths.folder + QLatin1Char('/') + blockName;
    paths.server = base;
    paths.keyFile = base + QLatin1String(".block");
    paths.lockFile = base + QLatin1String(".lock");
    return paths;
}

namespace {

FrameStep rejectFor(LocalConnectionRecord& record)
{
    record.stage = kStageRejected;
    FrameStep step;
    step.event = FrameEvent::Rejected;
    return step;
}

enum class Body { Waiting, Complete, Short };

// The announced body of the current frame, once it has fully arrived.
Body takeBody(QIODevice& device, const LocalConnectionRecord& record, QByteArray& body)
{
    // Nothing is read until the whole body has arrived, so the body is never consumed in pieces.
    if (quint64(device.bytesAvailable()) < record.length)
        return Body::Waiting;
    body = device.read(qint64(record.length));
    // Short when read() returns fewer bytes than bytesAvailable() promised; the caller rejects
    // then.
    return quint64(body.size()) == record.length ? Body::Complete : Body::Short;
}

} // namespace

FrameStep readFrameLength(QIODevice& device, LocalConnectionRecord& record)
{
    FrameStep step;
    // With fewer than 8 bytes buffered nothing is read and the stage is unchanged.
    if (device.bytesAvailable() < 8)
        return step;
    uchar raw[8];
    if (device.read(reinterpret_cast<char*>(raw), 8) != 8)
        return rejectFor(record);
    const qint64 length = qFromBigEndian<qint64>(raw);
    // Stage 0 allows up to the hand-shake limit; stage 2 allows up to the message limit. A
    // negative length is rejected.
    const qint64 limit = record.stage == 0 ? kMaxHandshakeLength : kMaxMessageLength;
    if (length < 0 || length > limit)
        return rejectFor(record);
    record.length = quint64(length);
    // A length read moves stage 0 to 1 and stage 2 to 3.
    record.stage = record.stage == 0 ? 1 : 3;
    step.event = FrameEvent::LengthRead;
    return step;
}

FrameStep readHandshakeBody(QIODevice& device, LocalConnectionRecord& record, const QString& blockName)
{
    FrameStep step;
    QByteArray body;
    const Body got = takeBody(device, record, body);
    if (got != Body::Complete)
        return got == Body::Waiting ? step : rejectFor(record);
    step.handshake = parseHandshakeBody(body, blockName);
    if (!step.handshake.accepted)
        return rejectFor(record);
    // The instance number from the hand-shake stays on the record and comes with every later
    // message.
    record.instance = quint32(step.handshake.instance);
    record.stage = 2;
    step.event = FrameEvent::HandshakeAccepted;
    return step;
}

FrameStep readMessageBody(QIODevice& device, LocalConnectionRecord& record)
{
    FrameStep step;
    QByteArray body;
    const Body got = takeBody(device, record, body);
    if (got != Body::Complete)
        return got == Body::Waiting ? step : rejectFor(record);
    // Back to stage 2, so the next bytes are read as the length of another message.
    record.stage = 2;
    step.event = FrameEvent::MessageRead;
    step.message = body;
    return step;
}

FrameStep readNextFrame(QIODevice& device, LocalConnectionRecord& record, const QString& blockName)
{
    switch (record.stage) {
    case 0:
    case 2:
        return readFrameLength(device, record);
    case 1:
        return readHandshakeBody(device, record, blockName);
    case 3:
        return readMessageBody(device, record);
    default:
        return rejectFor(record);
    }
}
