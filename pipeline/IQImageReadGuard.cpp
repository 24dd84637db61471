#include "IQImageReadGuard.h"

#include "IQJpegCheck.h"

#include <QFile>
#include <QImageReader>
#include <QtGlobal>

#include <future>
#include <mutex>
#include <system_error>

namespace {

// The bytes of the file the reader will decode when they are JPEG content,
// else none. A file is mapped, not copied.
class JpegBytes {
public:
    explicit JpegBytes(QImageReader& reader)
    {
        QString name = reader.fileName();
        if (!name.isEmpty() && !QFile::exists(name)) {
            // The reader then looks for the name with an image suffix added;
            // finding the format makes it settle on one.
            reader.format();
            name = reader.fileName();
        }
        if (!name.isEmpty()) {
            m_file.setFileName(name);
            if (!m_file.open(QIODevice::ReadOnly))
                return;
            const qint64 size = m_file.size();
            const QByteArray start = m_file.peek(3);
            if (size <= 0 || !IQLooksLikeJpeg(reinterpret_cast<const uchar*>(start.constData()), size_t(start.size())))
                return;
            if (const uchar* mapped = m_file.map(0, size)) {
                m_data = mapped;
                m_size = size_t(size);
                return;
            }
            m_copy = m_file.readAll();
        } else if (QIODevice* device = reader.device(); device && !device->isSequential()) {
            const bool wasOpen = device->isOpen();
            if (!wasOpen && !device->open(QIODevice::ReadOnly))
                return;
            const QByteArray start = device->peek(3);
            if (IQLooksLikeJpeg(reinterpret_cast<const uchar*>(start.constData()), size_t(start.size())))
                m_copy = device->peek(device->size() - device->pos());
            if (!wasOpen)
                device->close();
        }
        m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        m_size = size_t(m_copy.size());
    }

    const uchar* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    QFile m_file; // unmaps when it goes
    QByteArray m_copy;
    const uchar* m_data = nullptr;
    size_t m_size = 0;
};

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
    const JpegBytes bytes(reader);
    if (!bytes.data())
        return reader.read();
    // The check decodes the entropy-coded data a second time. It runs beside
    // Qt's decoding, which on a free core hides its cost; without a thread
    // it runs first.
    QString reason;
    const auto check = [&bytes, &reason] { return IQCheckJpegData(bytes.data(), bytes.size(), &reason); };
    QImage image;
    IQJpegIntegrity verdict = IQJpegIntegrity::Damaged;
    std::future<IQJpegIntegrity> pending;
    try {
        pending = std::async(std::launch::async, check);
    } catch (const std::system_error&) {
    }
    if (pending.valid()) {
        image = reader.read();
        verdict = pending.get();
    } else {
        verdict = check();
        if (verdict != IQJpegIntegrity::Damaged)
            image = reader.read();
    }
    if (verdict != IQJpegIntegrity::Damaged)
        return image;
    if (damaged)
        *damaged = true;
    const QString name = reader.fileName();
    qWarning("%s: the JPEG data is missing, corrupt or cannot be decoded (%s); the picture is not used",
             name.isEmpty() ? "A photo" : qPrintable(name), qPrintable(reason));
    return QImage();
}
