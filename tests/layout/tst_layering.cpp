// The sources keep their layers: a folder of src is one library, and a file
// includes headers of its own folder and of the folders below it only.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Each folder with the folders whose headers its files may include, besides its own.
const QHash<QString, QSet<QString>>& layersBelow() {
    // Enforces the layering of src: each folder is one library, and its files may include headers
    // only from their own folder and from the folders listed below it. The table maps each layer
    // name to the layers it may include; mayInclude applies that table. The tests try the rule on
    // sample pairs, check that the table and the folders under src match one to one, and scan
    // every header and source file for quoted includes that begin with a folder name.
    static const QHash<QString, QSet<QString>> below{
        {QStringLiteral("core"), {}},
        {QStringLiteral("store"), {QStringLiteral("core")}},
        {QStringLiteral("users"), {QStringLiteral("core"), QStringLiteral("store")}},
        {QStringLiteral("stats"), {QStringLiteral("core"), QStringLiteral("store")}},
        {QStringLiteral("media"), {QStringLiteral("core"), QStringLiteral("store")}},
        {QStringLiteral("reports"),
         {QStringLiteral("core"), QStringLiteral("store"), QStringLiteral("users"), QStringLiteral("stats"),
          QStringLiteral("media")}},
        {QStringLiteral("gui"),
         {QStringLiteral("core"), QStringLiteral("store"), QStringLiteral("users"), QStringLiteral("stats"),
          QStringLiteral("media"), QStringLiteral("reports")}},
        {QStringLiteral("cli"),
         {QStringLiteral("core"), QStringLiteral("store"), QStringLiteral("users"), QStringLiteral("stats"),
          QStringLiteral("media"), QStringLiteral("reports")}},
        {QStringLiteral("app"),
         {QStringLiteral("core"), QStringLiteral("store"), QStringLiteral("users"), QStringLiteral("stats"),
          QStringLiteral("media"), QStringLiteral("reports"), QStringLiteral("gui")}},
    };
    return below;
}

// value() gives an empty set for a folder missing from the table, so such a folder may include
// only its own headers.
bool mayInclude(const QString& folder, const QString& included) {
    return folder == included || layersBelow().value(folder).contains(included);
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theRuleRefusesWhatGoesUpOrAside_data();
    void theRuleRefusesWhatGoesUpOrAside();
    void everyFolderIsALayer();
    void includesGoDownTheLayers();
};

void TestLayering::theRuleRefusesWhatGoesUpOrAside_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("included");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own folder") << "store"
                                << "store" << true;
    QTest::newRow("down") << "reports"
                          << "core" << true;
    QTest::newRow("up") << "store"
                        << "gui" << false;
    QTest::newRow("core up") << "core"
                             << "store" << false;
    // Two layers on the same level may not include each other; stats and media both sit only on
    // core and store.
    QTest::newRow("aside") << "stats"
                           << "media" << false;
    QTest::newRow("the tool uses no windows") << "cli"
                                              << "gui" << false;
    QTest::newRow("the application") << "app"
                                     << "gui" << true;
}

void TestLayering::theRuleRefusesWhatGoesUpOrAside() {
    QFETCH(QString, folder);
    QFETCH(QString, included);
    QTEST(mayInclude(folder, included), "allowed");
}

void TestLayering::everyFolderIsALayer() {
    // Without the Subdirectories flag only the direct folders of src are listed, so a nested
    // folder such as gui/reports is not a layer of its own.
    QDirIterator folders(QStringLiteral(QUILLON_SOURCE_DIR "/src"), QDir::Dirs | QDir::NoDotAndDotDot);
    int count = 0;
    while (folders.hasNext()) {
        const QString name = QFileInfo(folders.next()).fileName();
        QVERIFY2(layersBelow().contains(name), qPrintable(QStringLiteral("src/%1 is no layer").arg(name)));
        ++count;
    }
    // Each folder name is unique and must be in the table, so equal counts also mean the table
    // names no folder that is missing.
    QCOMPARE(count, layersBelow().size());
}

void TestLayering::includesGoDownTheLayers() {
    const QString root = QStringLiteral(QUILLON_SOURCE_DIR "/src/");
    // Captures the first part of a quoted include path, made of lowercase letters, when a slash
    // follows it: "store/Table.h" yields store. Angle-bracket includes and paths without a folder
    // part are not checked.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([a-z]+)/)"),
                                            QRegularExpression::MultilineOption);
    QStringList wrong;
    int files = 0;
    QDirIterator sources(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString path = sources.next();
        const QString relative = path.mid(root.size());
        // The first part of the path is the layer; gui/reports/PreviewWindow.cpp belongs to gui.
        const QString folder = relative.section(u'/', 0, 0);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString included = match.next().captured(1);
            if (!mayInclude(folder, included))
                wrong << QStringLiteral("%1 includes %2/").arg(relative, included);
        }
        ++files;
    }
    // Guards against a wrong or empty source root, where finding no files would let the check
    // below pass with nothing scanned.
    QVERIFY(files > 100);
    // Every wrong include is collected first, so one run reports them all rather than stopping at
    // the first.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
