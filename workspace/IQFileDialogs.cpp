/*
 * Decides by suffix which files the workspace takes as importable images, builds the name filters
 * for the open and save dialogs, and wraps QFileDialog runs for opening files, picking folders and
 * saving. The open helpers go through runOpenDialog, which copies out the selection only when the
 * dialog was accepted. The save helper loops on exec, so a corrected name that already exists can
 * be refused and the dialog shown again. defaultSuffixForFilter maps each save filter string to
 * the suffix that withWritableSuffix appends, so both must name the same filters.
 */
#include "IQFileDialogs.h"
#include "IQImageFileWriter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMessageBox>

namespace {

// Suffixes are compared case-insensitively, so "JPG" and "jpg" are both taken.
const char* const kImageSuffixes[] = {"jpg", "jpeg", "png", "tif", "tiff"};
const char* const kRawSuffixes[] = {"arw", "sr2", "srf", "nef", "nrw", "dng", "orf", "x3f",
                                    "crw", "cr2", "cr3", "raw", "rw2", "pef", "raf", "mrw"};

// QFileInfo::suffix is the text after the last dot: "a.tar.JPG" gives "JPG" and matches; a name
// without a dot or ending in a dot gives an empty suffix and is refused.
template <size_t N>
bool suffixIn(const QString& path, const char* const (&list)[N])
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return false;
    for (const char* s : list) {
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Shared by the save dialog's default filter and the suffix mapping, so it must equal the first
// entry of saveImageFilters character for character.
const char kJpegFilter[] = "JPEG Image (*.jpeg *.jpg)";

// Runs an open-mode dialog from `folder` and hands back its selection only
// when it was accepted.
int runOpenDialog(QFileDialog& dialog, const QString& folder, QFileDialog::FileMode mode, QStringList* selected)
{
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    const int result = dialog.exec();
    // On cancel, or with a null pointer, the caller's list is left untouched.
    if (result == QDialog::Accepted && selected)
        *selected = dialog.selectedFiles();
    return result;
}

// The name as it will be written: a typed suffix that names a writable
// format decides the format; anything else after the last dot ("kitchen
// f2.8", "v2.final") is part of the name, and the chosen type's suffix is
// added. Dots at the end of the name are dropped ("name." becomes name.jpg).
QString withWritableSuffix(const QString& path, const QString& suffix)
{
    QString name = path;
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // Without a known suffix, or when the name has no file part (only dots, or a folder), the path
    // is returned as given, trailing dots included.
    if (suffix.isEmpty() || QFileInfo(name).fileName().isEmpty())
        return path;
    // E.g. with suffix "jpg": "holiday." becomes "holiday.jpg", "kitchen f2.8" becomes "kitchen
    // f2.8.jpg", and a name that writableImageFormat accepts, such as "a.png", stays as it is.
    return writableImageFormat(name).isEmpty() ? name + QLatin1Char('.') + suffix : name;
}

} // namespace

bool isSupportedImageSuffix(const QString& path) { return suffixIn(path, kImageSuffixes); }
bool isSupportedRawSuffix(const QString& path) { return suffixIn(path, kRawSuffixes); }
bool isSupportedImageFile(const QString& path) { return isSupportedImageSuffix(path) || isSupportedRawSuffix(path); }

bool isHdrFile(const QString& path)
{
    // Only the suffix counts, in any case; the file's contents are not read.
    return QFileInfo(path).suffix().compare(QLatin1String("hdr"), Qt::CaseInsensitive) == 0;
}

QString openImageFilter()
{
    return QStringLiteral("(*.jpg *.jpeg *.png *.tif *.tiff *.cr2 *.cr3 *.crw *.nef *.dng *.orf *.arw "
                          "*.srf *.sr2 .crw *.rw2 *.nrw *.pef *.mrw *.raf *.x3f)");
}

QString saveImageFilters()
{
    return QStringLiteral("JPEG Image (*.jpeg *.jpg);;PNG image (*.png);;Windows BMP image (*.bmp)");
}

// Exact string match: any other filter text gives an empty suffix, and withWritableSuffix then
// leaves the name unchanged.
QString defaultSuffixForFilter(const QString& filter)
{
    if (filter == QLatin1String(kJpegFilter))
        return QStringLiteral("jpg");
    if (filter == QLatin1String("PNG image (*.png)"))
        return QStringLiteral("png");
    if (filter == QLatin1String("Windows BMP image (*.bmp)"))
        return QStringLiteral("bmp");
    if (filter == QLatin1String("GIF Image (*.gif)"))
        return QStringLiteral("gif");
    return QString();
}

int getOpenImageFileNames(QWidget* parent, QStringList* files, const QString& folder,
                          QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, QObject::tr("Open File"), QString(), openImageFilter());
    // The open dialog has a single filter, selected here.
    dialog.selectNameFilter(openImageFilter());
    return runOpenDialog(dialog, folder, mode, files);
}

int getSaveImageFileName(QWidget* parent, QString* fileName, const QString& folder, QString* filter)
{
    QFileDialog dialog(parent, QObject::tr("Save File"), QString(), saveImageFilters());
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An empty or missing filter falls back to the JPEG entry.
    const QString initial = (filter && !filter->isEmpty()) ? *filter : QString::fromLatin1(kJpegFilter);
    dialog.selectNameFilter(initial);
    // The suffix is set while the dialog runs, so its overwrite question sees the
    // name that will really be written.
    dialog.setDefaultSuffix(defaultSuffixForFilter(dialog.selectedNameFilter()));
    // Changing the filter while the dialog runs updates the default suffix at once.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& f) { dialog.setDefaultSuffix(defaultSuffixForFilter(f)); });
    for (;;) {
        const int result = dialog.exec();
        if (result != QDialog::Accepted)
            return result;
        // Read again after exec, since the user may have switched filters.
        const QString suffix = defaultSuffixForFilter(dialog.selectedNameFilter());
        dialog.setDefaultSuffix(suffix);
        const QStringList selected = dialog.selectedFiles();
        // An accepted dialog with no file is treated as a cancel.
        if (selected.isEmpty())
            return QDialog::Rejected;
        const QString name = withWritableSuffix(selected.first(), suffix);
        // The dialog asked about the name it saw; a name that changed after
        // it closed is asked about here, and No goes back to the dialog as
        // the dialog's own question does.
        if (name != selected.first() && QFileInfo::exists(name)) {
            const auto answer = QMessageBox::question(
                parent, QGuiApplication::applicationDisplayName(),
                QObject::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(name).fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                continue;
        }
        if (fileName)
            *fileName = name;
        return result;
    }
}

QString makeOutputFileName(const QString& fileName, const QString& folder)
{
    // The split is at the last dot, so "a.b.jpg" gives base "a.b" and suffix "jpg".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    const QString suffix = dot >= 0 ? fileName.mid(dot + 1) : QString();
    QString candidate = folder + QLatin1Char('/') + base + QLatin1Char('.') + suffix;
    // E.g. "img.jpg" in "/out" tries "/out/img.jpg", then "/out/img_1.jpg", "/out/img_2.jpg" and
    // so on until a name is free. A name without a dot gives "/out/img.", then "/out/img_1.".
    for (int counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = QStringLiteral("%1/%2_%3.%4").arg(folder, base).arg(counter).arg(suffix);
    return candidate;
}

int getFolderDialog(QWidget* parent, QStringList* folders, const QString& folder)
{
    QFileDialog dialog(parent, QString(), QString(), QString());
    // Directory mode; the chosen folder comes back in folders.
    return runOpenDialog(dialog, folder, QFileDialog::Directory, folders);
}

int getOpenAllImageFileNames(QWidget* parent, QStringList* files, const QString& folder,
                             QFileDialog::FileMode mode)
{
    QStringList formats;
    // Format names from Qt's image plugins, lower-cased, so the patterns match in one case.
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        formats << QString::fromLatin1(f).toLower();
    QString filter = QStringLiteral("All Images (");
    for (const QString& f : formats) {
        // xpm, xbm and the heic/heif family are left out of "All Images"; the heic/heif family
        // still get their own entries below.
        if (f == QLatin1String("xpm") || f == QLatin1String("xbm") || f == QLatin1String("heic")
            || f == QLatin1String("heif") || f == QLatin1String("heics") || f == QLatin1String("heifs"))
            continue;
        // tiff and jpeg also bring their short suffixes, e.g. "*.jpeg *.jpg ".
        filter += QStringLiteral("*.%1 ").arg(f);
        if (f == QLatin1String("tiff"))
            filter += QStringLiteral("*.tif ");
        else if (f == QLatin1String("jpeg"))
            filter += QStringLiteral("*.jpg ");
    }
    filter += QLatin1Char(')');
    for (const QString& f : formats) {
        if (f == QLatin1String("xpm") || f == QLatin1String("xbm"))
            continue;
        // Both placeholders take the format name, giving entries such as ";;png (*.png" before the
        // closing parenthesis.
        filter += QStringLiteral(";;%1 (*.%2").arg(f, f);
        if (f == QLatin1String("tiff"))
            filter += QStringLiteral(" *.tif");
        else if (f == QLatin1String("jpeg"))
            filter += QStringLiteral(" *.jpg");
        filter += QLatin1Char(')');
    }
    QFileDialog dialog(parent, QObject::tr("Open File"), QString(), filter);
    return runOpenDialog(dialog, folder, mode, files);
}
