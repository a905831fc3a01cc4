/*
 * Checks the program's icon. The picture from QPDicon() and its mask from QPDiconMask() are each
 * kept, so repeated calls return the same object, and the mask is opaque exactly where the picture
 * is. ProgramIcon() holds one drawn pixmap for each size in kProgramIconSizes. The application,
 * and so every new widget, carries a window icon of the kWindowIconSizes. main makes a temporary
 * home and picks the offscreen platform unless QT_QPA_PLATFORM already names one.
 */
#include "TestEnvironment.h"

#include "platform/Application.h"
#include "platform/ProgramIcon.h"

#include <QFile>
#include <QImage>

class TestProgramIcon : public QObject {
    Q_OBJECT
private slots:
    void theIconPictureIsLoadedOnceAndKept()
    {
        const QPixmap& icon = QPDicon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(128, 128));
        QVERIFY(icon.hasAlphaChannel());
        // A second call returns the very same pixmap, so the picture is loaded once and kept
        // rather than made again.
        QCOMPARE(&QPDicon(), &icon);
        QCOMPARE(&QPDiconMask(), &QPDiconMask());
    }

    void theMaskIsTheShapeOfThePicture()
    {
        const QImage mask = QPDiconMask().toImage().convertToFormat(QImage::Format_Mono);
        const QImage picture = QPDicon().toImage();
        QCOMPARE(mask.size(), picture.size());
        // A corner is transparent, the middle of the note is not.
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
        // The mono mask follows the alpha: index 0 at the transparent corner, index 1 in the
        // opaque middle of the note.
        QCOMPARE(mask.pixelIndex(0, 0), 0);
        QCOMPARE(qAlpha(picture.pixel(40, 64)), 255);
        QCOMPARE(mask.pixelIndex(40, 64), 1);
    }

    void everySizeIsDrawn()
    {
        const QIcon icon = platform::ProgramIcon();
        QList<QSize> expected;
        for (const int size : platform::kProgramIconSizes) {
            expected << QSize(size, size);
            QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
            QVERIFY2(!icon.pixmap(size).toImage().isNull(), qPrintable(QString::number(size)));
        }
        // The icon lists exactly the kProgramIconSizes, in the same order, and nothing else.
        QCOMPARE(icon.availableSizes(), expected);
        QVERIFY(QFile::exists(QStringLiteral(":/icons/quillpads.svg")));
    }

    void everyWindowOfTheProgramShowsIt()
    {
        QList<QSize> expected;
        for (const int size : platform::kWindowIconSizes)
            expected << QSize(size, size);
        // A widget with no icon of its own shows the application's, so both list the same sizes.
        QCOMPARE(QApplication::windowIcon().availableSizes(), expected);
        QWidget window;
        QCOMPARE(window.windowIcon().availableSizes(), expected);
        // The same pictures as the program icon's, without its largest.
        const QImage fromWindow = window.windowIcon().pixmap(64).toImage();
        QCOMPARE(fromWindow, platform::ProgramIcon().pixmap(64).toImage());
    }

    void theIconsAreLoadedOnce()
    {
        // Equal cache keys across calls show that each icon is built once and then handed out
        // again.
        QCOMPARE(platform::ProgramIcon().cacheKey(), platform::ProgramIcon().cacheKey());
        QCOMPARE(platform::ProgramWindowIcon().cacheKey(), platform::ProgramWindowIcon().cacheKey());
    }
};

int main(int argc, char** argv)
{
    qptest::TemporaryHome home;
    // The platform is fixed when the application is made, so it must be chosen before
    // GuardedApplication exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::GuardedApplication app(argc, argv);
    TestProgramIcon tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_programicon.moc"
