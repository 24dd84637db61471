/*
 * Checks the helpers that sort a path by its suffix into ordinary pictures and raw files, turn a
 * save filter's text into a default suffix, pick an output name that no file has yet, and run the
 * open and save dialogs. Data rows drive the suffix and save-dialog cases. Each dialog's answer or
 * rejection is set up through the ModalWatcher helpers before the call that opens it, because that
 * call does not return until the dialog closes.
 */
#include <QtTest>
#include "ModalWatcher.h"
#include <QTemporaryDir>

#include "IQFileDialogs.h"

class TestFileDialogs : public QObject {
    Q_OBJECT
private slots:
    // The rows show that case is ignored and only the text after the last dot counts:
    // "archive.tar.nef" is raw. A bare "jpg" and "a." have no suffix. heic, bmp, hdr and gif are
    // neither kind.
    void suffixes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("raw");
        QTest::newRow("JPG") << "/x/a.JPG" << true << false;
        QTest::newRow("Jpeg") << "a.Jpeg" << true << false;
        QTest::newRow("TIF") << "a.TIF" << true << false;
        QTest::newRow("Cr3") << "a.Cr3" << false << true;
        QTest::newRow("raw any case") << "a.RaW" << false << true;
        QTest::newRow("two dots") << "archive.tar.nef" << false << true;
        QTest::newRow("heic") << "a.heic" << false << false;
        QTest::newRow("bmp") << "a.bmp" << false << false;
        QTest::newRow("hdr") << "a.hdr" << false << false;
        QTest::newRow("gif") << "a.gif" << false << false;
        QTest::newRow("no suffix") << "jpg" << false << false;
        QTest::newRow("trailing dot") << "a." << false << false;
    }
    void suffixes()
    {
        QFETCH(QString, path);
        QFETCH(bool, image);
        QFETCH(bool, raw);
        QCOMPARE(isSupportedImageSuffix(path), image);
        QCOMPARE(isSupportedRawSuffix(path), raw);
        // A file counts as supported exactly when it is either kind.
        QCOMPARE(isSupportedImageFile(path), image || raw);
    }

    // The filter text must match exactly, case included: "PNG image" gives png but "PNG Image"
    // gives nothing. The JPEG filter gives jpg, not its first pattern, jpeg.
    void filterTexts()
    {
        QCOMPARE(defaultSuffixForFilter(QStringLiteral("JPEG Image (*.jpeg *.jpg)")), QStringLiteral("jpg"));
        QCOMPARE(defaultSuffixForFilter(QStringLiteral("PNG image (*.png)")), QStringLiteral("png"));
        QCOMPARE(defaultSuffixForFilter(QStringLiteral("Windows BMP image (*.bmp)")), QStringLiteral("bmp"));
        QCOMPARE(defaultSuffixForFilter(QStringLiteral("GIF Image (*.gif)")), QStringLiteral("gif"));
        QVERIFY(defaultSuffixForFilter(QStringLiteral("PNG Image (*.png)")).isEmpty());
        QVERIFY(isHdrFile(QStringLiteral("x.HDR")));
        QVERIFY(!openImageFilter().contains(QLatin1String("*.raw")));
    }

    // While the name is free it is returned unchanged in the folder. With result.jpg and
    // result_1.jpg taken, the next free name is result_2.jpg.
    void outputNameNeverExists()
    {
        QTemporaryDir dir;
        QCOMPARE(makeOutputFileName(QStringLiteral("result.jpg"), dir.path()), dir.filePath(QStringLiteral("result.jpg")));
        // Each temporary QFile creates an empty file and closes it when the statement ends.
        QFile(dir.filePath(QStringLiteral("result.jpg"))).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("result_1.jpg"))).open(QIODevice::WriteOnly);
        QCOMPARE(makeOutputFileName(QStringLiteral("result.jpg"), dir.path()), dir.filePath(QStringLiteral("result_2.jpg")));
    }

    // A typed suffix the program supports is kept, in any case, even when it disagrees with the
    // filter. Anything else after a dot ("f2.8", "final") is part of the name and gets the
    // filter's suffix. A trailing dot is not doubled: "name." becomes name.jpg.
    void saveDialogAddsSuffixOfFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png") << "result" << "PNG image (*.png)" << "result.png";
        QTest::newRow("bmp") << "result" << "Windows BMP image (*.bmp)" << "result.bmp";
        QTest::newRow("jpeg") << "result" << "JPEG Image (*.jpeg *.jpg)" << "result.jpg";
        QTest::newRow("own suffix kept") << "result.jpg" << "PNG image (*.png)" << "result.jpg";
        QTest::newRow("own suffix in capitals") << "Shot.PNG" << "JPEG Image (*.jpeg *.jpg)" << "Shot.PNG";
        QTest::newRow("a dot in the name") << "kitchen f2.8" << "JPEG Image (*.jpeg *.jpg)" << "kitchen f2.8.jpg";
        QTest::newRow("a word after the dot") << "v2.final" << "PNG image (*.png)" << "v2.final.png";
        QTest::newRow("a dot at the end") << "name." << "JPEG Image (*.jpeg *.jpg)" << "name.jpg";
    }
    void saveDialogAddsSuffixOfFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString name = QStringLiteral("untouched");
        QString preselect;
        answerFileDialog(QString(), typed, filter);
        // name starts as "untouched", so a pass shows that acceptance replaced it with the full
        // path.
        QCOMPARE(getSaveImageFileName(nullptr, &name, dir.path(), &preselect), int(QDialog::Accepted));
        QCOMPARE(QFileInfo(name).fileName(), expected);
        // No folder was typed, so the result lands in the folder passed to getSaveImageFileName.
        QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }

    // A rejected dialog returns Rejected and leaves the caller's name and list exactly as they
    // were passed in.
    void cancelledDialogsWriteNothing()
    {
        QString name = QStringLiteral("keep");
        QString preselect;
        rejectFileDialog();
        QCOMPARE(getSaveImageFileName(nullptr, &name, QString(), &preselect), int(QDialog::Rejected));
        QCOMPARE(name, QStringLiteral("keep"));
        QStringList files{QStringLiteral("keep")};
        rejectFileDialog();
        QCOMPARE(getOpenImageFileNames(nullptr, &files, QString(), QFileDialog::ExistingFiles), int(QDialog::Rejected));
        QCOMPARE(files, QStringList{QStringLiteral("keep")});
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
