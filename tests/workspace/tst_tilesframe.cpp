/*
 * Exercises the photo import page as a widget test: each slot builds an IQTilesFrame, finds its
 * child widgets by object name, imports files directly or through the file dialog, and checks the
 * list, the buttons and the imageSelected signal. initTestCase runs first; it points the settings
 * at a fresh data folder and writes four grey JPEGs that later slots import. Modal boxes and file
 * dialogs are answered by whenModal and answerFileDialog hooks, so their exec() returns without a
 * person. Thumbnail checks wait for each row's LoadedRole and compare its icon, pixel by pixel,
 * with the viewer's error placeholder.
 */
#include <QtTest>
#include "ModalWatcher.h"
#include <QApplication>
#include <QFileSystemModel>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "DamagedFiles.h"
#include "DngWriter.h"
#include "IQFileDialogs.h"
#include "IQMemoryCheck.h"
#include "IQSettings.h"
#include "IQThumbsViewer.h"
#include "IQTilesFrame.h"
#include "SyntheticScene.h"
#include "TestPaths.h"

class TestTilesFrame : public QObject {
    Q_OBJECT
private:
    // m_data becomes the XDG data home, so settings start empty on each run; m_photos holds the
    // source JPEGs and files the slots add beside them.
    QTemporaryDir m_data;
    QTemporaryDir m_photos;
    // Paths of shot0.jpg to shot3.jpg in creation order, which is also their sorted order.
    QStringList m_paths;

    // These look children up by object name; if the page renames a widget, they return null.
    IQThumbsViewer* list(IQTilesFrame& f) { return f.findChild<IQThumbsViewer*>(QStringLiteral("tileListView")); }
    QPushButton* next(IQTilesFrame& f) { return f.findChild<QPushButton*>(QStringLiteral("nextButn")); }
    QToolButton* remove(IQTilesFrame& f) { return f.findChild<QToolButton*>(QStringLiteral("removeTileButn")); }

    // Shows the page and imports `files`, every one of them.
    static bool shownWith(IQTilesFrame& f, const QStringList& files)
    {
        f.resize(856, 400);
        f.show();
        // importPaths returns how many files it accepted, so any skipped file makes this false, as
        // does a window that never gets exposed.
        return QTest::qWaitForWindowExposed(&f) && f.importPaths(files) == files.size();
    }

    // Presses Next and returns the text of the information box it showed, if any.
    QString pressNext(IQTilesFrame& f)
    {
        QString shown;
        // The hook records the box's text and accepts it, so the box's exec() returns and the
        // click below can finish.
        QPointer<QTimer> watcher = whenModal<QMessageBox>([&](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
        QTest::mouseClick(next(f), Qt::LeftButton);
        // Gives the event loop time to show the box, if Next raises one, and for the hook to
        // answer it.
        QTest::qWait(50);
        delete watcher.data(); // no box came: the watcher must not outlive this call
        return shown;
    }

    // Imports the files into a fresh page and tells, row by row, whether
    // the row shows the error placeholder once its thumbnail is loaded.
    QList<bool> showsErrorPlaceholder(const QStringList& files, const QString& screenshot)
    {
        IQTilesFrame f;
        if (!shownWith(f, files))
            return {};
        IQThumbsViewer* l = list(f);
        QList<bool> shown;
        // Both sides are converted to ARGB32 so the equality test compares pixels rather than
        // storage formats.
        const QImage placeholder = l->errorPlaceholder().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int r = 0; r < files.size(); ++r) {
            const QModelIndex index = l->model()->index(r, 0);
            // A row whose thumbnail is not loaded within 10 s makes the whole result empty, which
            // fails the caller's comparison.
            if (!QTest::qWaitFor([&] { return index.data(IQThumbsViewer::LoadedRole).toBool(); }, 10000))
                return {};
            // The icon is drawn at the placeholder's size so the two images can be equal at all.
            const QPixmap pixmap = index.data(Qt::DecorationRole).value<QIcon>().pixmap(placeholder.size());
            shown << (pixmap.toImage().convertToFormat(QImage::Format_ARGB32) == placeholder);
        }
        // The screenshot is only saved for inspection; nothing compares it.
        f.grab().save(QDir(testOutputDir()).filePath(screenshot));
        return shown;
    }

private slots:
    void initTestCase()
    {
        // The environment is set before the settings singleton is reset, so the next instance() is
        // built against the empty folder.
        QCoreApplication::setApplicationName(QStringLiteral("VantrelTilesTest"));
        qputenv("XDG_DATA_HOME", m_data.filePath(QStringLiteral("fresh/share")).toUtf8());
        IQSettings::resetInstanceForTesting();
        for (int i = 0; i < 4; ++i) {
            // Shades 40, 90, 140 and 190 make the four files differ in brightness, like a
            // bracketed series.
            const int shade = 40 + 50 * i;
            m_paths << SyntheticScene::writeImage(SyntheticScene::uniformImage(QSize(64, 48), qRgb(shade, shade, shade)),
                                                  m_photos.path(), QStringLiteral("shot%1").arg(i), "jpg");
        }
    }

    void startState()
    {
        IQTilesFrame f;
        // Mode 0 goes with the checked hdrButton (Bracketing); mode 1 with fotoButton (Single
        // photo).
        QCOMPARE(f.mode(), 0);
        QVERIFY(f.findChild<QRadioButton*>(QStringLiteral("hdrButton"))->isChecked());
        QCOMPARE(f.findChild<QLabel*>(QStringLiteral("noteLabel"))->text(),
                 QStringLiteral("Bracketing Mode.\r\nPlease select 3 or more photos with different exposures."));
        // With an empty list there is nothing to hand on or remove, so both buttons start
        // disabled.
        QVERIFY(!next(f)->isEnabled());
        QVERIFY(!remove(f)->isEnabled());
        QCOMPARE(next(f)->size(), QSize(96, 40));
        QTest::mouseClick(f.findChild<QRadioButton*>(QStringLiteral("fotoButton")), Qt::LeftButton);
        QCOMPARE(f.mode(), 1);
        QCOMPARE(f.findChild<QLabel*>(QStringLiteral("noteLabel"))->text(), QStringLiteral("Single photo mode."));
    }

    void importThroughDialogSkipsDuplicatesAndRemembersFolder()
    {
        IQTilesFrame f;
        QVERIFY(shownWith(f, {}));
        // A second file that differs from shot0.jpg only in the case of its name.
        QFile::copy(m_paths[0], m_photos.filePath(QStringLiteral("SHOT0.JPG")));
        // An empty file whose suffix the import does not take.
        QFile gif(m_photos.filePath(QStringLiteral("anim.gif")));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.close();
        // The queued answer picks the folder and types three quoted names into the file-name
        // field, as a multiple selection.
        answerFileDialog(m_photos.path(), QStringLiteral("\"shot0.jpg\" \"shot1.jpg\" \"SHOT0.JPG\""));
        QTest::mouseClick(f.findChild<QToolButton*>(QStringLiteral("selectTileButn")), Qt::LeftButton);
        QTRY_COMPARE(list(f)->count(), 3); // a.JPG and a.jpg are two files on Linux
        // The folder the dialog was accepted in is stored; canonical paths make the check hold
        // even if the temporary path goes through a symlink.
        QCOMPARE(QDir(IQSettings::instance()->lastOpenTileDir()).canonicalPath(), QDir(m_photos.path()).canonicalPath());
        // Already listed, unsupported and missing files are skipped.
        QCOMPARE(f.importPaths({m_paths[0], m_photos.filePath(QStringLiteral("anim.gif")), m_paths[2]}), 1);
        // Three were listed before; only shot2.jpg was added, giving 4.
        QCOMPARE(list(f)->count(), 4);
        // The same file spelled with "/./" is still seen as already listed, so the duplicate check
        // does not go by the raw string.
        QCOMPARE(f.importPaths({m_photos.path() + QStringLiteral("/./shot2.jpg")}), 0);
    }

    // Every suffix the open dialog offers, in lower and upper case, is taken
    // by the import: the files are listed by the dialog under its filter,
    // chosen there, and all land in the list; the pictures among them load.
    void importTakesEverySuffixTheOpenDialogOffers()
    {
        const QStringList offered = {"jpg", "jpeg", "png", "tif", "tiff", "cr2", "cr3", "crw", "nef", "dng",
                                     "orf", "arw", "srf", "sr2", "rw2", "nrw", "pef", "mrw", "raf", "x3f"};
        const QStringList pictures = {"jpg", "jpeg", "png", "tif", "tiff"};
        {
            // The filter's patterns are these and no others.
            const QString filter = openImageFilter();
            QStringList patterns;
            // Takes the text between the first '(' and the last ')', splits it on spaces and keeps
            // each "*.x" pattern as "x"; e.g. "(*.jpg *.png)" gives jpg and png. Duplicates and
            // order are then ignored.
            const int open = filter.indexOf(QLatin1Char('('));
            for (const QString& p : filter.mid(open + 1, filter.lastIndexOf(QLatin1Char(')')) - open - 1)
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (p.startsWith(QLatin1String("*.")))
                    patterns << p.mid(2);
            patterns.removeDuplicates();
            patterns.sort();
            QStringList sorted = offered;
            sorted.sort();
            QCOMPARE(patterns, sorted);
        }

        QTemporaryDir dir;
        const QImage picture = SyntheticScene::noiseImage(QSize(48, 32), 5);
        // One DNG is built and written under every RAW suffix.
        DngSpec raw;
        raw.scene = DngWriter::quadrantScene(64, 48);
        const QByteArray rawBytes = DngWriter::build(raw);
        QVERIFY(!rawBytes.isEmpty());
        QStringList names;
        // Two files per suffix, such as "lower_cr2.cr2" and "UPPER_CR2.CR2": 20 suffixes give 40
        // names.
        for (const QString& suffix : offered) {
            for (const QString& name : {QStringLiteral("lower_%1.%1").arg(suffix),
                                        QStringLiteral("UPPER_%1.%1").arg(suffix.toUpper())}) {
                const QString path = dir.filePath(name);
                if (pictures.contains(suffix)) {
                    // The writer format follows the suffix: tif and tiff give "tiff", png gives
                    // "png", jpg and jpeg give "jpeg".
                    const QByteArray format = suffix.startsWith(QLatin1String("tif")) ? "tiff"
                                              : suffix == QLatin1String("png")      ? "png"
                                                                                    : "jpeg";
                    QVERIFY2(QImageWriter(path, format).write(picture), qPrintable(name));
                } else {
                    // Camera RAW files: the check goes by the suffix, the bytes are a real DNG.
                    QFile f(path);
                    QVERIFY(f.open(QIODevice::WriteOnly));
                    f.write(rawBytes);
                }
                names << name;
            }
        }
        // Not offered: neither listed by the dialog nor taken.
        for (const char* other : {"other.gif", "other.bmp", "other.hdr"})
            QVERIFY(QImageWriter(dir.filePath(QLatin1String(other)), "png").write(picture));

        IQTilesFrame f;
        QVERIFY(shownWith(f, {}));
        QStringList listedByDialog;
        whenModal<QFileDialog>([&](QFileDialog* d) {
            // What the dialog lists under its filter, once it has read the folder.
            auto* model = d->findChild<QFileSystemModel*>();
            if (model) {
                // The spy is attached before setDirectory, so a directoryLoaded emitted during
                // that call is not missed.
                QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
                d->setDirectory(dir.path());
                const QModelIndex root = model->index(dir.path());
                // Waits up to 20 s until this folder has been reported loaded and its root shows
                // at least as many rows as files were written; QFileInfo equality absorbs
                // different spellings of the path.
                const bool read = QTest::qWaitFor(
                    [&] {
                        const bool done = std::any_of(loaded.begin(), loaded.end(), [&](const QList<QVariant>& a) {
                            return QFileInfo(a.at(0).toString()) == QFileInfo(dir.path());
                        });
                        return done && model->rowCount(root) >= names.size();
                    },
                    20000);
                // If the folder was never read, nothing is collected.
                for (int r = 0; read && r < model->rowCount(root); ++r)
                    listedByDialog << model->index(r, 0, root).data().toString();
            }
            // An empty folder keeps the directory set above; the quoted, space-separated names
            // select all 40 files.
            fillFileDialog(d, QString(), QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        });
        QTest::mouseClick(f.findChild<QToolButton*>(QStringLiteral("selectTileButn")), Qt::LeftButton);
        // The import may finish after the click returns, so the count is polled.
        QTRY_COMPARE(list(f)->count(), names.size());

        listedByDialog.sort();
        QStringList sortedNames = names;
        sortedNames.sort();
        // Equal lists mean the filter shows every offered suffix in both cases and hides gif, bmp
        // and hdr.
        QCOMPARE(listedByDialog, sortedNames);
        QStringList imported;
        for (const auto& item : list(f)->allItems(false))
            imported << QFileInfo(item->filePath()).fileName();
        imported.sort();
        QCOMPARE(imported, sortedNames);

        // The pictures' thumbnails load (no error placeholder).
        IQThumbsViewer* l = list(f);
        const QImage placeholder = l->errorPlaceholder().toImage().convertToFormat(QImage::Format_ARGB32);
        // Row r of the model is taken to hold items[r].
        const QList<IQThumbsViewer::ItemPtr> items = l->allItems(false);
        for (int r = 0; r < items.size(); ++r) {
            const QString name = QFileInfo(items[r]->filePath()).fileName();
            // RAW entries are skipped; only the five picture suffixes are checked for a decoded
            // thumbnail.
            if (!pictures.contains(QFileInfo(name).suffix().toLower()))
                continue;
            const QModelIndex index = l->model()->index(r, 0);
            QTRY_VERIFY(index.data(IQThumbsViewer::LoadedRole).toBool());
            const QImage shown =
                index.data(Qt::DecorationRole).value<QIcon>().pixmap(placeholder.size()).toImage().convertToFormat(
                    QImage::Format_ARGB32);
            QVERIFY2(shown != placeholder, qPrintable(name));
        }
    }

    // Next, and in Single Photo Mode a double-click, hands the selection on
    // when its count suits the mode; Remove empties the list.
    void selectionIsHandedOnByMode()
    {
        IQTilesFrame f;
        QVERIFY(shownWith(f, m_paths));
        IQThumbsViewer* l = list(f);
        // The signal's first argument is the list of chosen paths.
        QSignalSpy emitted(&f, &IQTilesFrame::imageSelected);
        // Clears the selection, then selects rows 0 to n-1 as one range.
        auto select = [&](int n) {
            l->clearSelection();
            l->selectionModel()->select(QItemSelection(l->model()->index(0, 0), l->model()->index(n - 1, 0)),
                                        QItemSelectionModel::Select);
        };
        // Next is enabled as soon as the list has a selection, even when the count does not suit
        // the mode.
        select(2);
        QVERIFY(next(f)->isEnabled());
        QCOMPARE(pressNext(f),
                 QStringLiteral("For Bracketing mode, you need select at least 3 photos with different exposures."));
        QCOMPARE(emitted.count(), 0);
        select(3);
        QVERIFY(pressNext(f).isEmpty());
        QCOMPARE(emitted.count(), 1);
        // The order of the handed-on paths is not fixed, so they are sorted before comparing.
        QStringList paths = emitted.takeFirst().at(0).toStringList();
        paths.sort();
        QCOMPARE(paths, m_paths.mid(0, 3));
        // Centre of row 2, the row shot2.jpg sits in.
        const QPoint third = l->visualRect(l->model()->index(2, 0)).center();
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        QCOMPARE(emitted.count(), 0); // Bracketing Mode: nothing beyond the list's own handling

        QTest::mouseClick(f.findChild<QRadioButton*>(QStringLiteral("fotoButton")), Qt::LeftButton);
        select(2);
        // In Single photo mode, two selected photos are refused with a box.
        QCOMPARE(pressNext(f), QStringLiteral("For Single photo mode, you only need select one photo."));
        QCOMPARE(emitted.count(), 0);
        select(1);
        // One selected photo is handed on without a box.
        pressNext(f);
        QCOMPARE(emitted.count(), 1);
        QCOMPARE(emitted.takeFirst().at(0).toStringList(), QStringList{m_paths[0]});
        // The double-click hands on the clicked row alone, although row 0 is the one selected.
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        QCOMPARE(emitted.count(), 1);
        QCOMPARE(emitted.takeFirst().at(0).toStringList(), QStringList{m_paths[2]});

        l->selectAll();
        // Remove is enabled only while something is selected.
        QVERIFY(remove(f)->isEnabled());
        QTest::mouseClick(remove(f), Qt::LeftButton);
        QCOMPARE(l->count(), 0);
        QVERIFY(!remove(f)->isEnabled());
        // The empty list also disables Next.
        QVERIFY(!next(f)->isEnabled());
    }

    void thumbnailsAndErrorPlaceholder()
    {
        QTemporaryDir dir;
        const QString png = SyntheticScene::writeImage(SyntheticScene::uniformImage(QSize(64, 48), qRgb(200, 200, 200)),
                                                       dir.path(), QStringLiteral("a"));
        const QString tif = SyntheticScene::writeImage(SyntheticScene::uniformImage(QSize(80, 60), qRgb(0, 128, 128)),
                                                       dir.path(), QStringLiteral("b"), "tif");
        // A .jpg file whose bytes do not form an image; fraction 1.0 writes all the bytes given.
        const QString broken =
            DamagedFiles::writeCut("\xFF\xD8\xFF\xE0 not really a jpeg", 1.0, dir.path(), QStringLiteral("broken.jpg"));
        QStringList files{m_paths[0], png, tif, broken};
        // The first three files decode; the broken one shows the placeholder.
        QList<bool> expected{false, false, false, true};
        // JPEGs cut short decode with a grey lower part; they are unreadable.
        const QImage photo = SyntheticScene::noiseImage(QSize(640, 427), 1);
        // A baseline and a progressive encoding, each cut to 30, 70 and 99 percent and kept whole,
        // add eight files; only the whole ones are expected to decode, giving 12 entries in all.
        for (const bool progressive : {false, true}) {
            const QByteArray bytes = DamagedFiles::jpegBytes(photo, progressive);
            for (const double fraction : {0.3, 0.7, 0.99, 1.0}) {
                files << DamagedFiles::writeCut(bytes, fraction, dir.path(),
                                                QStringLiteral("cut%1_%2.jpg").arg(int(progressive)).arg(int(fraction * 100)));
                expected << (fraction < 1.0);
            }
        }
        QCOMPARE(showsErrorPlaceholder(files, QStringLiteral("import_page.png")), expected);
    }

    void tooLargePhotoShowsErrorPlaceholder()
    {
        // A photo that cannot go through the job in the memory available
        // is not decoded for its thumbnail either.
        QTemporaryDir dir;
        const QString big = SyntheticScene::writeImage(SyntheticScene::noiseImage(QSize(400, 300), 2), dir.path(),
                                                       QStringLiteral("big"));
        // The page now sees 1 MiB (1048576 bytes) of free memory: enough for the 64x48 shot1.jpg
        // but not the 400x300 photo.
        IQSetAvailableMemorySource([]() -> int64_t { return 1024 * 1024; });
        const QList<bool> shown = showsErrorPlaceholder({m_paths[1], big}, QStringLiteral("import_page_large.png"));
        // Restored before the comparison, so a failing check does not leave the limit in place for
        // later slots.
        IQSetAvailableMemorySource(nullptr);
        QCOMPARE(shown, QList<bool>({false, true}));
    }
};

QTEST_MAIN(TestTilesFrame)
#include "tst_tilesframe.moc"
