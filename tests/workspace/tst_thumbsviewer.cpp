/*
 * Exercises the thumbnail list and its file items. It covers names, scaled thumbnail sizes with
 * EXIF rotation, raw previews, damaged JPEGs, pictures too big for memory, which rows load as the
 * view scrolls, wheel steps, double click, filtering, removal, rows without an item, and timing on
 * long lists. Files are made on the spot in temporary folders with SyntheticScene, DamagedFiles,
 * DngWriter and StreamedPng. Paths that do not exist stand in where only the list's own behaviour
 * matters. Tests that need rows laid out and loaded show the viewer first.
 */
#include <QtTest>
#include <QtPlugin>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUuid>

#include "IQMemoryCheck.h"
#include "IQThumbnailItem.h"
#include "IQThumbsViewer.h"
#include "DamagedFiles.h"
#include "DngWriter.h"
#include "StreamedPng.h"
#include "SyntheticScene.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <sys/sysinfo.h>

// Registers the statically linked QRawPlugin so Qt can find it in this test binary.
Q_IMPORT_PLUGIN(QRawPlugin)

namespace {
// Pictures stored with an EXIF orientation other than 1 are JPEGs.
QString writeImage(const QString& path, QSize size, int orientation = 1)
{
    // The gradient makes red grow with x and green with y, with blue fixed at 128, so the picture
    // is not uniform.
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
    // Only orientation 1 goes through QImage::save, where the path's suffix picks the format.
    // Every other orientation writes JPEG bytes whatever the suffix.
    bool written = orientation == 1 && img.save(path);
    if (orientation != 1) {
        QFile file(path);
        written = file.open(QIODevice::WriteOnly) && file.write(SyntheticScene::jpegWithOrientation(img, orientation)) > 0;
    }
    // qFatal ends the whole run, since no test can go on without its file.
    if (!written)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

IQThumbsViewer::ItemPtr makeItem(const QString& path)
{
    // Each item gets a fresh random identifier, so the same path added twice still yields two
    // distinct items.
    return std::make_shared<IQImageFileItem>(QUuid::createUuid().toString(QUuid::WithoutBraces), path,
                                             QDateTime::currentDateTime());
}

QList<IQThumbsViewer::ItemPtr> makeItems(const QStringList& paths)
{
    QList<IQThumbsViewer::ItemPtr> list;
    for (const QString& p : paths)
        list << makeItem(p);
    return list;
}

// Paths that do not exist: their thumbnails fail fast, which isolates the list's own costs.
QStringList missingPaths(int n)
{
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/nonexistent/photo_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    return paths;
}

// Shown, so that the list lays out its rows and loads those in view.
bool shown(IQThumbsViewer& v, QSize size = QSize(400, 300))
{
    v.resize(size);
    v.show();
    return QTest::qWaitForWindowExposed(&v);
}

bool loaded(IQThumbsViewer& v, int row)
{
    // Column 0's LoadedRole tells whether the row's thumbnail attempt has finished.
    return v.model()->index(row, 0).data(IQThumbsViewer::LoadedRole).toBool();
}

// For each path, whether the list shows the error placeholder in its row
// once the row has loaded.
QList<bool> showsErrorPlaceholder(const QStringList& paths)
{
    // Any setup failure returns an empty list: the window never exposed, a null placeholder, or a
    // row not loaded within 10 s. The caller's comparison then fails.
    IQThumbsViewer v;
    v.setLoadingPixmap(QStringLiteral(":/vh/icon/icon_loading.png"));
    v.setErrorPixmap(QStringLiteral(":/vh/icon/icon_loading_error.png"));
    if (!shown(v, QSize(800, 600)))
        return {};
    v.addItems(makeItems(paths));
    // Both sides are converted to ARGB32 so equality compares pixels rather than formats.
    const QImage placeholder = v.errorPlaceholder().toImage().convertToFormat(QImage::Format_ARGB32);
    if (placeholder.isNull())
        return {};
    QList<bool> result;
    for (int row = 0; row < paths.size(); ++row) {
        if (!QTest::qWaitFor([&] { return loaded(v, row); }, 10000))
            return {};
        const QIcon icon = v.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        // The row's icon is rendered at the placeholder's own size and must match it pixel for
        // pixel.
        result << (icon.pixmap(placeholder.size()).toImage().convertToFormat(QImage::Format_ARGB32) == placeholder);
    }
    return result;
}
} // namespace

class TestThumbsViewer : public QObject {
    Q_OBJECT
private slots:
    void itemNamesAndThumbnailSizes()
    {
        QTemporaryDir dir;
        const auto raw = makeItem(dir.filePath(QStringLiteral("IMG_0001.CR2")));
        QCOMPARE(raw->displayName(), QStringLiteral("IMG_0001.CR2"));
        QCOMPARE(raw->fileName(), QStringLiteral("IMG_0001.CR2"));
        QCOMPARE(raw->suffix(), QStringLiteral("CR2"));
        QVERIFY(raw->thumbnail(QSize(120, 120)).isNull()); // missing file: null, no crash
        QVERIFY(raw->image().isNull());

        const auto wide = makeItem(writeImage(dir.filePath(QStringLiteral("wide.jpg")), QSize(1500, 1000)));
        // Thumbnails fit 120x120 and keep the aspect ratio: 1500x1000 becomes 120x80. Smaller
        // pictures are enlarged, so 100x50 becomes 120x60.
        QCOMPARE(wide->thumbnail(QSize(120, 120)).size(), QSize(120, 80));
        const auto small = makeItem(writeImage(dir.filePath(QStringLiteral("small.png")), QSize(100, 50)));
        QCOMPARE(small->thumbnail(QSize(120, 120)).size(), QSize(120, 60));
        // The orientation stored in the file is applied: a landscape picture
        // stored as "rotate 90" comes out portrait.
        const auto rotated = makeItem(writeImage(dir.filePath(QStringLiteral("rot.jpg")), QSize(300, 150), 6));
        // Stored as 300x150 with orientation 6, the picture reads as 150x300, so its thumbnail is
        // 60x120.
        QCOMPARE(rotated->thumbnail(QSize(120, 120)).size(), QSize(60, 120));
        QCOMPARE(rotated->image().size(), QSize(150, 300));
    }

    void rawThumbnailComesFromThePreview()
    {
        QTemporaryDir dir;
        DngSpec recipe;
        recipe.scene = DngWriter::quadrantScene(400, 300);
        recipe.preview = DngSpec::Preview::Jpeg;
        recipe.previewImage = QImage(400, 300, QImage::Format_RGB32);
        // The preview's strong green differs from the quadrant scene, so a green centre proves the
        // preview was used. 400x300 fits as 120x90.
        recipe.previewImage.fill(qRgb(10, 200, 30)); // unlike the developed scene
        const QString path = dir.filePath(QStringLiteral("IMG_0001.DNG"));
        QVERIFY(DngWriter::write(path, recipe));
        const QImage thumb = makeItem(path)->thumbnail(QSize(120, 120));
        QCOMPARE(thumb.size(), QSize(120, 90));
        const QRgb centre = thumb.pixel(60, 45);
        QVERIFY2(qGreen(centre) > 150 && qRed(centre) < 60, "the embedded preview answers a thumbnail request");
    }

    void damagedJpegThumbnailsAreRefused()
    {
        // Whatever the logging rules say: damage is found in the data, not
        // in the decoder's messages.
        QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
        QTemporaryDir dir;
        const SyntheticScene::RadianceScene scene(QSize(200, 150), 2);
        const QImage photo = SyntheticScene::renderFrame(scene, QSize(640, 424), 0.8);
        QStringList paths;
        QList<bool> damaged;
        for (const bool progressive : {false, true}) {
            const QByteArray whole = DamagedFiles::jpegBytes(photo, progressive);
            for (const double fraction : {0.3, 0.7, 0.99}) {
                paths << DamagedFiles::writeCut(whole, fraction, dir.path(),
                                                QStringLiteral("cut%1_%2.jpg").arg(int(progressive)).arg(int(fraction * 100)));
                damaged << true;
            }
            paths << DamagedFiles::writeBytes(whole, dir.path(), QStringLiteral("whole%1.jpg").arg(int(progressive)))
                  << DamagedFiles::writeBytes(whole + QByteArray("\0\0 bytes after the end", 22), dir.path(),
                                              QStringLiteral("tail%1.jpg").arg(int(progressive)));
            damaged << false << false;
        }
        const QByteArray baseline = DamagedFiles::jpegBytes(photo, false);
        // Zeroed scan parameters are still expected to give a thumbnail. A restart marker taken
        // out of the data is expected to be refused.
        paths << DamagedFiles::writeBytes(DamagedFiles::withZeroedScanParameters(baseline), dir.path(), QStringLiteral("sos.jpg"));
        damaged << false;
        const QByteArray restarts = DamagedFiles::jpegWithRestarts(photo, 2);
        paths << DamagedFiles::writeBytes(DamagedFiles::withoutRestartMarker(restarts, 2), dir.path(), QStringLiteral("rst.jpg"));
        damaged << true;

        for (int i = 0; i < paths.size(); ++i) {
            const QImage thumb = makeItem(paths[i])->thumbnail(QSize(120, 120));
            QVERIFY2(thumb.isNull() == damaged[i], qPrintable(paths[i]));
            if (damaged[i])
                continue;
            // The good variants give the thumbnail Qt makes of the file.
            QImageReader plain(paths[i]);
            // 640x424 fits 120x120 as 120 wide, with height 424*120/640 = 79.5 cut down to 79.
            plain.setScaledSize(photo.size().scaled(QSize(120, 120), Qt::KeepAspectRatio));
            QCOMPARE(thumb, plain.read());
        }
        const QList<bool> placeholders = showsErrorPlaceholder(paths);
        // The rules are reset before the comparison because a failing QCOMPARE returns at once and
        // would leave warnings switched off.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(placeholders, damaged);
    }

    void photoBeyondMemoryShowsErrorPlaceholder()
    {
        // The real memory figure of this machine, and a complete PNG that
        // needs more than all of it: the thumbnail is refused from the
        // header, without decoding.
        IQSetAvailableMemorySource(nullptr);
        struct sysinfo info {};
        QCOMPARE(sysinfo(&info), 0);
        // Both factors are widened to 64 bits before multiplying, so large memory sizes do not
        // overflow.
        const int64_t total = int64_t(info.totalram) * int64_t(info.mem_unit);
        QSize huge(30000, 30000);
        // Each doubling of the side quadruples the pixel count, until the estimated need is above
        // all the memory.
        while (IQPhotoMemoryNeed(huge, 1) <= total)
            huge *= 2;
        QTemporaryDir dir;
        const QString big = StreamedPng::writeBlack(huge, StreamedPng::Kind::Grey1, dir.path(), QStringLiteral("huge.png"));
        const QString small =
            StreamedPng::writeBlack(QSize(300, 200), StreamedPng::Kind::Grey1, dir.path(), QStringLiteral("small.png"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(makeItem(big)->thumbnail(QSize(120, 120)).isNull());
        // Finishing under a second shows the picture was refused from its header, not decoded.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(makeItem(small)->thumbnail(QSize(120, 120)).size(), QSize(120, 80));
        QCOMPARE(showsErrorPlaceholder({small, big}), QList<bool>({false, true}));
    }

    void loadsTheRowsInViewAndAheadInTheScrollDirection()
    {
        IQThumbsViewer v;
        QVERIFY(shown(v));
        QSignalSpy counts(&v, &IQThumbsViewer::countChanged);
        v.addItems(makeItems(missingPaths(600)));
        // countChanged carries the new total as its first argument.
        QCOMPARE(counts.last().at(0).toInt(), 600);
        QCOMPARE(v.count(), 600);
        QCOMPARE(v.currentIndex().row(), 0);
        // A failed thumbnail shows the error placeholder and names the file.
        QCOMPARE(v.model()->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("photo_00000.jpg"));
        int first = v.firstVisibleRow(), last = v.lastVisibleRow();
        // The look-ahead is three times the visible row span. Scrolling down, rows load from the
        // first visible row to last + extent and no further.
        int extent = 3 * (last - first);
        QCOMPARE(first, 0);
        QVERIFY(last > first);
        QCOMPARE(v.pendingFirstRow(), first);
        QCOMPARE(v.pendingLastRow(), last + extent);
        QVERIFY(loaded(v, last + extent));
        QVERIFY(!loaded(v, last + extent + 1));

        // A jump loads the rows in view and the look-ahead, nothing beyond it
        // and not the rows skipped over.
        QScrollBar* bar = v.verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        first = v.firstVisibleRow();
        last = v.lastVisibleRow();
        extent = 3 * (last - first);
        QCOMPARE(v.pendingFirstRow(), first);
        // After the jump, loading starts at the first visible row, with nothing above it, and
        // stops at the final row, 599.
        QCOMPARE(v.pendingLastRow(), std::min(last + extent, 599));
        QVERIFY(loaded(v, first) && loaded(v, last));
        QVERIFY(last + extent + 1 > 599 || !loaded(v, last + extent + 1));
        QVERIFY(!loaded(v, first - 1));

        bar->setValue(bar->value() - 400);
        first = v.firstVisibleRow();
        last = v.lastVisibleRow();
        extent = 3 * (last - first);
        // Scrolling up turns the look-ahead around: for example, with first 200 and last 210, rows
        // 170 through 220 are pending, only 10 rows past the last visible one.
        QCOMPARE(v.pendingFirstRow(), std::max(first - extent, 0));
        QCOMPARE(v.pendingLastRow(), last + 10);
        QVERIFY(loaded(v, std::max(first - extent, 0)));
    }

    void wheelAccumulatesAndIgnoresZero()
    {
        IQThumbsViewer v;
        QVERIFY(shown(v));
        v.addItems(makeItems(missingPaths(400)));
        QScrollBar* bar = v.verticalScrollBar();
        bar->setValue(1000);
        auto wheel = [&](int delta) {
            // The angle delta alone carries the step; the pixel delta is empty and the direction
            // is not inverted.
            QWheelEvent e(QPointF(50, 50), v.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(v.viewport(), &e);
        };
        wheel(-120);
        // One notch of -120 moves the bar down by 120 and +120 brings it back. The ten zero deltas
        // that follow must not move it.
        QCOMPARE(bar->value(), 1120);
        wheel(120);
        QCOMPARE(bar->value(), 1000);
        for (int i = 0; i < 10; ++i)
            wheel(0);
        QCOMPARE(bar->value(), 1000);
        // Small touchpad deltas add up to the same distance as one notch.
        for (int i = 0; i < 8; ++i)
            wheel(-15);
        // Eight deltas of -15 add up to one notch, so the sum, not each small delta alone, decides
        // the 120 step.
        QCOMPARE(bar->value(), 1120);
    }

    void doubleClickNeedsExactlyOneSelectedRow()
    {
        IQThumbsViewer v;
        QVERIFY(shown(v));
        v.addItems(makeItems(missingPaths(10)));
        QSignalSpy spy(&v, &IQThumbsViewer::doubleClicked);
        const QRect r1 = v.visualRect(v.model()->index(1, 0));
        // A plain double click on row 1 emits once with that row.
        QTest::mouseDClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, r1.center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toModelIndex().row(), 1);
        v.selectAll();
        spy.clear();
        // With every row selected, a double click emits nothing.
        QTest::mouseDClick(v.viewport(), Qt::LeftButton, Qt::ControlModifier, r1.center());
        QVERIFY(v.selectedCount() > 1);
        QCOMPARE(spy.count(), 0);
    }

    void filterAndEmptyList()
    {
        IQThumbsViewer v;
        // On an empty list randomRow gives -1.
        QCOMPARE(v.randomRow(), -1); // empty list: no division by zero
        QList<IQThumbsViewer::ItemPtr> items = makeItems({"/x/a.JPG", "/x/b.jpg", "/x/c.png", "/x/d.Jpg"});
        v.addItems(items);
        // The spy is made after adding, so its last value comes from the filter: a.JPG, b.jpg and
        // d.Jpg pass, c.png does not.
        QSignalSpy counts(&v, &IQThumbsViewer::countChanged);
        v.applyFilter(QStringLiteral("JPG"));
        QCOMPARE(counts.last().at(0).toInt(), 3);
        QCOMPARE(v.allItems(true).size(), 3);
        v.applyFilter(QString());
        QCOMPARE(v.visibleCount(), 4);
        const int r = v.randomRow();
        QVERIFY(r >= 0 && r < 4);
    }

    void removeKeepsTheRightRowsAndRefusesReentry()
    {
        IQThumbsViewer v;
        const auto items = makeItems(missingPaths(20));
        v.addItems(items);
        // Select rows 2, 3, 4 and 10.
        QItemSelection sel(v.model()->index(2, 0), v.model()->index(4, 0));
        sel.select(v.model()->index(10, 0), v.model()->index(10, 0));
        v.selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
        int nested = 0;
        bool sawItems = true;
        // The callback runs once per removed item and returns true to allow the removal. During
        // it, isRemoving is true and a nested remove call is ignored.
        v.removeSelectedItems([&](const IQThumbsViewer::ItemPtr& item, int, bool*) {
            sawItems = sawItems && item && v.isRemoving();
            // A second Remove arriving while the first runs does nothing.
            v.removeSelectedItems([&](const IQThumbsViewer::ItemPtr&, int, bool*) { ++nested; return true; });
            return true;
        });
        QCOMPARE(nested, 0);
        QVERIFY(sawItems);
        // Rows 2 to 4 and 10 go, leaving 16 of 20. Neighbours such as 9 and 11 must survive as
        // rows shift.
        QCOMPARE(v.count(), 16);
        QStringList left;
        for (const auto& it : v.allItems(false))
            left << it->id();
        for (int i : {2, 3, 4, 10})
            QVERIFY(!left.contains(items[i]->id()));
        for (int i : {0, 1, 5, 9, 11, 19})
            QVERIFY(left.contains(items[i]->id()));

        // Removing every row says so.
        v.selectAll();
        QSignalSpy counts(&v, &IQThumbsViewer::countChanged);
        QSignalSpy selection(&v, &IQThumbsViewer::selectionCountChanged);
        // Clearing every row must also report both counts as zero.
        v.removeSelectedItems();
        QCOMPARE(v.count(), 0);
        QCOMPARE(counts.last().at(0).toInt(), 0);
        QCOMPARE(selection.last().at(0).toInt(), 0);
        QVERIFY(v.allItems(false).isEmpty());
    }

    void rowWithoutItemIsSkipped()
    {
        IQThumbsViewer v;
        QVERIFY(shown(v, QSize(300, 300)));
        // addItem shows a row whose identifier is not in the item map.
        v.addItem(makeItem(QStringLiteral("/x/orphan.jpg")));
        v.addItems(makeItems(missingPaths(3)));
        QVERIFY(!v.itemAt(0));
        v.selectAll();
        const auto selected = v.selectedItems();
        QCOMPARE(selected.size(), 4);
        // The orphan row stays in the selection as a null entry rather than being dropped.
        QCOMPARE(std::count(selected.begin(), selected.end(), nullptr), 1);
    }

    void largeListsStayFast()
    {
        IQThumbsViewer v;
        QVERIFY(shown(v, QSize(800, 600)));
        QElapsedTimer t;
        t.start();
        v.addItems(makeItems(missingPaths(1000)));
        const qint64 addMs = t.elapsed();
        // The list now has 5000 rows for the scroll and remove timings.
        v.addItems(makeItems(missingPaths(4000)));
        QScrollBar* bar = v.verticalScrollBar();
        // Warm the layout, then time scroll events over already-loaded rows.
        bar->setValue(bar->maximum() / 2);
        t.restart();
        const int events = 50;
        for (int i = 0; i < events; ++i)
            bar->setValue(bar->maximum() / 2 + (i % 2) * 120);
        // Nanoseconds give each event's average below a millisecond.
        const double scrollMs = double(t.nsecsElapsed()) / 1e6 / events;

        QItemSelection sel;
        // Every second row of the first 2000 is selected: 1000 rows, leaving 4000.
        for (int r = 0; r < 2000; r += 2)
            sel.select(v.model()->index(r, 0), v.model()->index(r, 0));
        v.selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
        t.restart();
        v.removeSelectedItems();
        const qint64 removeMs = t.elapsed();
        QCOMPARE(v.count(), 4000);
        qInfo("add 1000 rows: %lld ms; scroll event on 5000 rows: %.3f ms; remove 1000 of 2000+: %lld ms",
              addMs, scrollMs, removeMs);
        // Generous bounds so a loaded CI machine does not flake; the figures above are what counts.
        QVERIFY(addMs < 3000);
        QVERIFY(scrollMs < 20);
        QVERIFY(removeMs < 5000);
    }
};

QTEST_MAIN(TestThumbsViewer)
#include "tst_thumbsviewer.moc"
