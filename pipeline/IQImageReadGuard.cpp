#include "IQImageReadGuard.h"

#include "IQJpegCheck.h"

#include <QFile>
#include <QScopedArrayPointer>
#include <QImageReader>
#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// `size`: the bytes read at `start`, or -1 when the read failed.
bool looksLikeJpeg(const char* start, qint64 size)
{
    return IQLooksLikeJpeg(reinterpret_cast<const uchar*>(start), size_t(qMax<qint64>(size, 0)));
}

// The bytes of the photo, read once when they are JPEG content; the check
// and Qt's decoder both work on them. A file is read, not mapped: another
// program may cut, rewrite or replace it meanwhile, and a mapped page past
// its new end would end this one with SIGBUS.
class JpegSnapshot {
public:
    enum Kind {
        Unchecked,  // a sequential device, or none: Qt reads it as it is
        NotJpeg,    // not JPEG content, or not to be had
        Taken,      // bytes() holds the whole content
        Unreadable, // JPEG content that was cut or failed while it was read
    };

    explicit JpegSnapshot(QImageReader& reader)
    {
        QString name = reader.fileName();
        if (!name.isEmpty() && !QFile::exists(name)) {
            // The reader then looks for the name with an image suffix added;
            // finding the format makes it settle on one.
            reader.format();
            name = reader.fileName();
        }
        if (!name.isEmpty())
            readFile(name);
        else if (QIODevice* device = reader.device(); device && !device->isSequential())
            readDevice(device);
        else
            m_kind = Unchecked;
    }

    Kind kind() const { return m_kind; }
    const QByteArray& bytes() const { return m_bytes; }

    // A read that races with a cut can return zeros for bytes that were
    // there: the kernel clears the cut part of a page while the read copies
    // it. A second read that finds the same bytes shows they are the file's.
    // Always true for bytes from a device.
    bool fileStillHolds()
    {
        if (!m_file.isOpen())
            return true;
        constexpr qint64 kChunk = 1 << 18;
        const QScopedArrayPointer<char> chunk(new (std::nothrow) char[kChunk]);
        if (!chunk || !m_file.seek(0))
            return false;
        for (qint64 at = 0; at < m_bytes.size();) {
            const qint64 n = m_file.read(chunk.data(), qMin(kChunk, m_bytes.size() - at));
            if (n <= 0 || std::memcmp(chunk.data(), m_bytes.constData() + at, size_t(n)) != 0)
                return false;
            at += n;
        }
        return true;
    }

private:
    void readFile(const QString& name)
    {
        m_file.setFileName(name);
        if (!m_file.open(QIODevice::ReadOnly))
            return;
        // Nothing past the size seen now is read: a file that grows
        // meanwhile is taken as it was.
        const qint64 size = m_file.size();
        char start[2];
        if (size < qint64(sizeof start) || !looksLikeJpeg(start, m_file.read(start, sizeof start)))
            return;
        m_kind = Unreadable;
        try {
            m_bytes.resize(size);
        } catch (const std::bad_alloc&) {
            m_bytes.clear();
            return;
        }
        std::memcpy(m_bytes.data(), start, sizeof start);
        qint64 got = sizeof start;
        while (got < size) {
            const qint64 n = m_file.read(m_bytes.data() + got, size - got);
            if (n <= 0) // cut meanwhile, or the medium failed
                return;
            got += n;
        }
        m_kind = Taken;
    }

    void readDevice(QIODevice* device)
    {
        const bool wasOpen = device->isOpen();
        if (!wasOpen && !device->open(QIODevice::ReadOnly))
            return;
        const QByteArray start = device->peek(2);
        if (looksLikeJpeg(start.constData(), start.size())) {
            const qint64 size = device->size() - device->pos();
            m_bytes = device->peek(size);
            m_kind = m_bytes.size() == size ? Taken : Unreadable;
        }
        if (!wasOpen)
            device->close();
    }

    Kind m_kind = NotJpeg;
    QFile m_file;
    QByteArray m_bytes;
};

// Qt's decoder reads the snapshot through this, and finds its end as soon
// as the check has refused the data: Qt then finishes the picture with what
// it has instead of decoding the rest for nothing.
class SnapshotDevice : public QIODevice {
public:
    SnapshotDevice(const QByteArray& bytes, const std::atomic<bool>& refused) : m_bytes(bytes), m_refused(refused)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_refused.load(std::memory_order_relaxed))
            return 0;
        const qint64 count = qBound<qint64>(0, m_bytes.size() - pos(), maxSize);
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& m_bytes;
    const std::atomic<bool>& m_refused;
};

// Points the reader at another device for as long as it lives, and back at
// its file or device afterwards. The reader keeps its format, scaled size,
// orientation and other settings across the change.
class ReaderSource {
public:
    ReaderSource(QImageReader& reader, QIODevice* device)
        : m_reader(reader), m_fileName(reader.fileName()), m_device(reader.device())
    {
        reader.setDevice(device);
    }
    ~ReaderSource()
    {
        if (!m_fileName.isEmpty())
            m_reader.setFileName(m_fileName);
        else
            m_reader.setDevice(m_device);
    }
    ReaderSource(const ReaderSource&) = delete;
    ReaderSource& operator=(const ReaderSource&) = delete;

private:
    QImageReader& m_reader;
    QString m_fileName;
    QIODevice* m_device;
};

// Qt's picture of the snapshot, and the check's verdict on it: false with
// *reason when the bytes are damaged or not the file's.
bool readSnapshotChecked(QImageReader& reader, JpegSnapshot& snapshot, QImage* image, QString* reason)
{
    // A task on a thread of its own, or done at once on this one when asked
    // or when no thread can be had.
    const auto start = [](auto task, bool here) {
        if (!here) {
            try {
                return std::async(std::launch::async, task);
            } catch (const std::system_error&) {
            }
        }
        auto done = std::async(std::launch::deferred, task);
        done.wait();
        return done;
    };
    // The bytes are compared with the file again while the rest goes on.
    auto held = start([&snapshot] { return snapshot.fileStillHolds(); }, false);
    const QByteArray& bytes = snapshot.bytes();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    // Hostile files are refused before any decoder allocates the picture
    // they claim or goes through their scans.
    bool arithmetic = false;
    if (IQCheckJpegLayout(data, size, reason, &arithmetic) == IQJpegIntegrity::Damaged)
        return false;
    // The check decodes the entropy-coded data a second time. It runs beside
    // Qt's decoding, which on a free core hides its cost. For
    // arithmetic-coded data, whose claimed size only the decoding shows to
    // be hollow, it runs first.
    std::atomic<bool> refused{false};
    SnapshotDevice device(bytes, refused);
    const ReaderSource source(reader, &device);
    const auto check = [data, size, reason, &refused] {
        const IQJpegIntegrity verdict = IQCheckJpegDecoding(data, size, reason);
        refused = verdict == IQJpegIntegrity::Damaged;
        return verdict;
    };
    auto pending = start(check, arithmetic);
    if (!refused)
        *image = reader.read();
    if (pending.get() == IQJpegIntegrity::Damaged)
        return false;
    if (!held.get()) {
        *reason = QStringLiteral("the file changed while it was read");
        return false;
    }
    return true;
}

} // namespace

void IQPrepareImageReading()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(0); });
}

QImage IQReadImageChecked(QImageReader& reader, bool* damaged)
{
    IQPrepareImageReading();
    if (damaged)
        *damaged = false;
    JpegSnapshot snapshot(reader);
    const QString name = reader.fileName();
    QImage image;
    QString reason;
    switch (snapshot.kind()) {
    case JpegSnapshot::Unchecked:
        return reader.read();
    case JpegSnapshot::NotJpeg: {
        // Qt settles on its decoder now. None means that Qt cannot read the
        // file (nor try again later, when it may have changed); a JPEG
        // decoder means that it was rewritten since it was looked at.
        const QByteArray format = reader.format();
        if (format.isEmpty())
            return QImage();
        if (format != "jpeg" && format != "jpg")
            return reader.read();
        reason = QStringLiteral("the file changed while it was read");
        break;
    }
    case JpegSnapshot::Unreadable:
        reason = QStringLiteral("the file was cut or could not be read while it was read");
        break;
    case JpegSnapshot::Taken:
        if (readSnapshotChecked(reader, snapshot, &image, &reason))
            return image;
        break;
    }
    if (damaged)
        *damaged = true;
    qWarning("%s: the JPEG data is missing, corrupt or cannot be decoded (%s); the picture is not used",
             name.isEmpty() ? "A photo" : qPrintable(name), qPrintable(reason));
    return QImage();
}
