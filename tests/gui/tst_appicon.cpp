#include "gui/widgets/Artwork.h"
#include "util/GuiTestMain.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// The window icon: the desktop theme's icon of the application when the theme
// has one, else the icon the program carries.
class TestAppIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void themeIconComesFirst_data();
    void themeIconComesFirst();

private:
    QTemporaryDir m_dir;
    QStringList m_searchPaths;
    QString m_themeName;
};

void TestAppIcon::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_searchPaths = QIcon::themeSearchPaths();
    m_themeName = QIcon::themeName();

    // A theme that has the application's icon, in a colour the shipped one lacks.
    const QString theme = m_dir.filePath(QStringLiteral("with/test-theme"));
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=test-theme\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(theme + QStringLiteral("/48x48/apps/") + QStringLiteral(QUILLON_APP_ID) + QStringLiteral(".png")));
    // And one that has nothing.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("without/test-theme"))));
}

void TestAppIcon::cleanupTestCase() {
    QIcon::setThemeSearchPaths(m_searchPaths);
    QIcon::setThemeName(m_themeName);
}

void TestAppIcon::themeIconComesFirst_data() {
    QTest::addColumn<QString>("searchPath");
    QTest::addColumn<bool>("fromTheme");

    QTest::newRow("theme has the icon") << QStringLiteral("with") << true;
    QTest::newRow("theme lacks it") << QStringLiteral("without") << false;
}

void TestAppIcon::themeIconComesFirst() {
    QFETCH(QString, searchPath);
    QFETCH(bool, fromTheme);

    QIcon::setThemeSearchPaths({m_dir.filePath(searchPath)});
    QIcon::setThemeName(QStringLiteral("test-theme"));

    const QIcon icon = Artwork::applicationIcon();
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    QCOMPARE(image.pixelColor(24, 24) == QColor(Qt::red), fromTheme);
    if (!fromTheme) {
        // The program carries the icon in every size a window or panel asks for.
        const QList<QSize> shipped{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(128, 128), QSize(256, 256)};
        QCOMPARE(icon.availableSizes(), shipped);
        QVERIFY(image.pixelColor(24, 24).alpha() > 0);
    }
}

GUI_TEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
