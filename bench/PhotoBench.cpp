// Figures for the photos kept with the days. The generated ten-year diary is
// opened and queried with and without two photos a day (7,300 photos), each
// time in a process of its own, so that the peak memory is the diary's own;
// and 20 photos of 12 megapixels are made ready and stored as the 照片 tab does.
// It prints the figures with their targets and exits 0 whether they are met or
// not; only a failure to run, or a wrong answer, exits 1.
#include "BenchSupport.h"
#include "core/AppSettings.h"
#include "media/PhotoImport.h"
#include "store/Diary.h"
#include "store/PhotoStore.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>

namespace {

using namespace Bench;

constexpr int PhotosPerDay = 2;
constexpr int OpenRuns = 3;
constexpr int AddedPhotos = 20;
constexpr double WithinFactor = 1.10;
constexpr double AddTargetMs = 5000;

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A picture with something in it, so that JPEG has work to do.
QImage sitePicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    sky.setColorAt(1, QColor(60, 60, 70));
    painter.fillRect(image.rect(), sky);
    Random random(Seed + std::uint64_t(seed));
    for (int i = 0; i < 150; ++i) {
        painter.setPen(QColor::fromHsv(random.below(360), random.between(40, 255), random.between(40, 255)));
        painter.drawLine(random.below(width), random.below(height), random.below(width), random.below(height));
    }
    return image;
}

QByteArray jpeg(const QImage& image, int quality = 85) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// Child mode: opens one diary of the folder and queries it, then prints the
// milliseconds of both and the process's peak memory.
int openAndQuery(const QString& folder, const QString& file) {
    const DataFolder data = DataFolder::choose(folder, QString());
    Diary module(data);
    const auto start = SteadyClock::now();
    module.openDiary(file);
    const double open = millisecondsSince(start);
    const auto queried = SteadyClock::now();
    module.setFilter(0, 1, QDateTime(firstDay(), QTime(0, 0)), QDateTime(firstDay(), QTime(0, 0)), 0,
                     QStringLiteral("不存在的关键词XYZ"));
    const int shown = module.dayCount();
    const double query = millisecondsSince(queried);
    std::printf("%.3f %.3f %ld %d\n", open, query, peakResidentKb(), shown);
    return 0;
}

struct OpenFigures {
    std::vector<double> open;
    std::vector<double> query;
    std::vector<double> peakKb;
};

OpenFigures measureOpen(const QString& program, const BenchFolder& folder, const QString& file) {
    OpenFigures figures;
    for (int run = 0; run < OpenRuns + 1; ++run) {
        QProcess child;
        child.start(program, {QStringLiteral("--open"), folder.path(), file});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            throw std::runtime_error("the child process opening the diary failed");
        const QStringList parts = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
        if (parts.size() != 4)
            throw std::runtime_error("the child process printed no figures");
        // The first run reads the file into the cache; the others are timed.
        if (run == 0) {
            check("  days shown by the query", parts[3].toInt(), 0);
            continue;
        }
        figures.open.push_back(parts[0].toDouble());
        figures.query.push_back(parts[1].toDouble());
        figures.peakKb.push_back(parts[2].toDouble());
    }
    return figures;
}

void compare(const char* what, const std::vector<double>& plain, const std::vector<double>& photos, const char* unit) {
    const double a = summarize(plain).median;
    const double b = summarize(photos).median;
    const bool pass = b <= a * WithinFactor;
    std::printf("  %-40s %9.1f %s without, %9.1f %s with photos: %.2fx   (within 1.10x) %s\n", what, a, unit, b, unit,
                b / a, verdict(pass));
}

int run() {
    const QString program = QCoreApplication::applicationFilePath();
    const BenchFolder folder;
    const BuiltDiary built = beginBenchmark("Quillon photo benchmark", folder);

    // The same diary with two photos a day.
    const QString withPhotos = QStringLiteral("photos.mdb");
    folder.copyDiary(withPhotos);
    std::printf("\nAdding %d photos (%d a day) to a copy\n", DayCount * PhotosPerDay, PhotosPerDay);
    const auto adding = SteadyClock::now();
    {
        auto connection =
            SqlCipherConnection::open(folder.diaryPath(withPhotos), AppSettings::defaultDatabasePassword());
        Schema::upgradeDiary(*connection);
        PhotoStore store(*connection);
        std::vector<NewPhoto> pictures;
        for (int i = 0; i < 8; ++i) {
            const QImage picture = sitePicture(2560, 1920, i);
            pictures.push_back({QString(), QDateTime(), jpeg(picture),
                                jpeg(picture.scaled(256, 192, Qt::KeepAspectRatio, Qt::SmoothTransformation))});
        }
        qint64 bytes = 0;
        for (size_t day = 0; day < built.dayKeys.size(); ++day) {
            QList<NewPhoto> photos;
            for (int p = 0; p < PhotosPerDay; ++p) {
                NewPhoto photo = pictures[(day * PhotosPerDay + size_t(p)) % pictures.size()];
                photo.caption = QStringLiteral("第%1天第%2张：东立面模板").arg(day + 1).arg(p + 1);
                bytes += photo.jpeg.size() + photo.thumb.size();
                photos.append(photo);
            }
            store.add(built.dayKeys[day], photos);
        }
        std::printf("  %-40s %.0f ms, %.1f MiB of pictures\n", "stored", millisecondsSince(adding),
                    mebibytes(double(bytes)));
    }

    std::printf("\nOpening and querying, each in a process of its own (%d runs after a first one)\n", OpenRuns);
    const OpenFigures plain = measureOpen(program, folder, folder.diaryFile());
    const OpenFigures photos = measureOpen(program, folder, withPhotos);
    compare("openDiary", plain.open, photos.open, "ms");
    compare("keyword in all sections, no match", plain.query, photos.query, "ms");
    std::vector<double> plainMiB;
    std::vector<double> photosMiB;
    for (double kb : plain.peakKb)
        plainMiB.push_back(kb / 1024);
    for (double kb : photos.peakKb)
        photosMiB.push_back(kb / 1024);
    compare("peak memory of the process", plainMiB, photosMiB, "MiB");

    // 20 photos of 12 megapixels, as the 照片 tab adds them: each made ready,
    // then all stored in one transaction.
    std::printf("\nAdding %d photos of 4000 x 3000 pixels to one day\n", AddedPhotos);
    QList<QByteArray> files;
    for (int i = 0; i < AddedPhotos; ++i)
        files.append(jpeg(sitePicture(4000, 3000, 100 + i), 90));
    auto connection = SqlCipherConnection::open(folder.diaryPath(), AppSettings::defaultDatabasePassword());
    Schema::upgradeDiary(*connection);
    PhotoStore store(*connection);
    const auto start = SteadyClock::now();
    QList<NewPhoto> ready;
    for (int i = 0; i < AddedPhotos; ++i)
        ready.append(PhotoImport::prepare(files[i], QStringLiteral("照片%1.jpg").arg(i + 1)));
    const QList<qint64> keys = store.add(built.dayKeys.front(), ready);
    const double ms = millisecondsSince(start);
    std::printf("  %-40s %9.1f ms   (target < 5000 ms) %s\n", "made ready and stored", ms, verdict(ms < AddTargetMs));
    check("  photos stored", keys.size(), AddedPhotos);
    return printTotals();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == u"--open")
        return openAndQuery(args[2], args[3]);
    return runBenchmark("quillon-photo-bench", run);
}
