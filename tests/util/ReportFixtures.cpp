/*
 * Report-test helpers: a blank page in report units, PDF text read by running pdftotext or
 * Ghostscript as child processes, and a diary fixture with a signed-in user. The fixture signs in
 * and sets the query condition and section before it opens the diary.
 */
#include "util/ReportFixtures.h"

#include "core/Session.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

PreparedPage blankPage(int paperWidth, int paperHeight) {
    PreparedPage p;
    p.paperWidth = paperWidth;
    p.paperHeight = paperHeight;
    // 2970 by 2100 gives landscape; equal sides count as portrait.
    p.landscape = paperWidth > paperHeight;
    // paperWidth and paperHeight stay in tenths of a millimetre, while width and height are
    // converted to report units.
    p.width = ReportUnits::fromTenthsMm(paperWidth);
    p.height = ReportUnits::fromTenthsMm(paperHeight);
    return p;
}

namespace {

// The standard output of a tool run on a PDF file; a message saying why instead when it fails.
QString toolOutput(const QString& tool, const QString& package, const QStringList& arguments) {
    // A missing tool returns a message instead of empty text, so a failed comparison shows why.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QStringLiteral("%1 (%2) is not installed").arg(tool, package);
    QProcess process;
    process.start(program, arguments);
    // Waits without a time limit; a crash or a non-zero exit returns the tool's stderr inside the
    // message.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// "-" sends the text to stdout, and -enc UTF-8 matches the fromUtf8 decoding in toolOutput.
QString pdfText(const QString& path) {
    return toolOutput(QStringLiteral("pdftotext"), QStringLiteral("poppler-utils"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

QString ghostscriptText(const QString& path) {
    // The txtwrite device, with -sOutputFile=-, writes the page text to stdout; -dBATCH and
    // -dNOPAUSE keep gs from waiting for input.
    return toolOutput(QStringLiteral("gs"), QStringLiteral("ghostscript"),
                      {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=txtwrite"), QStringLiteral("-sOutputFile=-"),
                       path});
}

DiaryReportsFixture::DiaryReportsFixture() {
    UserProfile user;
    user.name = QStringLiteral("张工");
    user.project = QStringLiteral("滨江花园二期3#楼");
    user.position = QStringLiteral("施工员");
    user.fileName = DiaryFile;
    session.signIn(user);
    session.setQueryCondition(QStringLiteral("全部日记"));
    session.setQuerySection(1);
    module.openDiary(DiaryFile);
}

void DiaryReportsFixture::setUser(const QString& name, const QString& project) {
    // Starts from the current profile, so position and file name stay as they were.
    UserProfile user = session.user();
    user.name = name;
    user.project = project;
    session.setUser(user);
}

QStringList filesIn(const QString& folder) {
    // Hidden files are included, so dot-files that a failed write left behind show up too.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
