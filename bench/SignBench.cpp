// Figures for signing the days of the generated ten-year diary (3,650 days,
// 18,250 crew rows) and checking its signatures: reading each day's signed
// form, opening the signing key at the application's default cost, signing
// every day in one chain as the program does, and verifying that chain against
// the days' content read anew. It prints the figures with their targets and exits
// 0 whether they are met or not; only a failure to run, or a wrong answer,
// exits 1.
#include "BenchSupport.h"
#include "core/AppSettings.h"
#include "store/DayContent.h"
#include "store/SqlCipherConnection.h"
#include "users/DiarySignatures.h"
#include "users/PasswordHash.h"
#include "users/SigningKey.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

namespace {

using namespace Bench;

constexpr int Runs = 3;
// The signed form of every day, by key, read in one transaction as signing would.
QHash<qint64, QByteArray> readContents(Connection& connection, const std::vector<qint64>& dayKeys) {
    QHash<qint64, QByteArray> hashes;
    connection.executeScript(QStringLiteral("BEGIN"));
    for (const qint64 key : dayKeys)
        hashes.insert(key, DayContent::hash(DayContent::read(connection, key)));
    connection.executeScript(QStringLiteral("COMMIT"));
    return hashes;
}

int run() {
    const BenchFolder folder;
    const BuiltDiary built = beginBenchmark("Quillon signing benchmark", folder);
    const std::unique_ptr<Connection> connection =
        SqlCipherConnection::open(folder.diaryPath(), AppSettings::defaultDatabasePassword());

    std::printf("\nThe signed form of every day (%d runs)\n", Runs);
    QHash<qint64, QByteArray> contents;
    const Timing read = measure(Runs, [&] { contents = readContents(*connection, built.dayKeys); });
    printTiming("read and hashed, a day at a time", read);
    check("  days read", contents.size(), DayCount);

    const PasswordHash::Cost cost = PasswordHash::costOf(folder.dataFolder().settings());
    std::printf("\nSigning every day at once (argon2id t=%llu, m=%zu MiB: the default cost)\n", cost.opsLimit,
                cost.memLimit / (1024 * 1024));
    auto start = SteadyClock::now();
    const SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("pw-1234"), cost);
    std::printf("  %-40s %9.0f ms\n", "key pair made and sealed", millisecondsSince(start));
    start = SteadyClock::now();
    const SigningKey::OpenedKey key(pair.sealedKey, QStringLiteral("pw-1234"));
    std::printf("  %-40s %9.0f ms\n", "key opened with the password", millisecondsSince(start));
    DiarySignatures signatures(*connection);
    const QList<qint64> dayKeys(built.dayKeys.begin(), built.dayKeys.end());
    auto started = SteadyClock::now();
    const int signedDays = signatures.signDays(dayKeys, key, QStringLiteral("张工"));
    std::printf("  %-40s %9.0f ms\n", "3,650 days read, signed and stored", millisecondsSince(started));
    check("  days signed", signedDays, DayCount);

    std::printf("\nVerifying every signature against the days as they are (%d runs)\n", Runs);
    QList<SignatureChain::Finding> findings;
    const Timing atOpening = measure(Runs, [&] { findings = signatures.verify(false); });
    // The window runs this on a thread of its own once the diary's rows are
    // shown, so it adds nothing to the opening and never holds the window.
    printTiming("days read anew, chain and signatures", atOpening);
    check("  findings on the intact diary", findings.size(), 0);
    const Timing full = measure(Runs, [&] { findings = signatures.verify(true); });
    printTiming("the same and each day as signed", full);
    check("  findings on the intact diary", findings.size(), 0);
    return printTotals();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmark("quillon-sign-bench", run);
}
