#include "cli/Password.h"

#include "cli/Command.h"
#include "users/PasswordHash.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

Password::~Password() {
    PasswordHash::wipe(m_text);
}

namespace {

// Longer lines are refused rather than cut: a cut password would fail with a
// misleading message.
constexpr size_t MaxPasswordBytes = 1024;

// The terminal settings to put back when a signal ends the program while echo is off.
termios savedTerminal{};

constexpr std::array<int, 4> EndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreTerminalAndDie(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Turns the echo of the terminal on standard input off for its lifetime. The
// echo comes back also when a signal ends the program meanwhile, so that the
// user's shell is not left blind.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            throw CommandFailure(QStringLiteral("无法读取终端的设置：%1").arg(qt_error_string(errno)));
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < EndingSignals.size(); ++i)
            ::sigaction(EndingSignals[i], &action, &m_oldActions[i]);
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
            const QString reason = qt_error_string(errno);
            restoreSignals();
            throw CommandFailure(QStringLiteral("无法关闭终端的回显：%1").arg(reason));
        }
    }
    ~EchoOff() {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        restoreSignals();
        // The Enter that ended the password was not echoed either.
        printErr(QString());
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    void restoreSignals() {
        for (size_t i = 0; i < EndingSignals.size(); ++i)
            ::sigaction(EndingSignals[i], &m_oldActions[i], nullptr);
    }

    std::array<struct sigaction, EndingSignals.size()> m_oldActions{};
};

// Bytes of a password, zeroed when they go out of scope.
class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Reads standard input up to a line end, which is dropped, or the end of
    // input, one byte at a time so that nothing after the line is taken from a
    // pipe. Returns false when the input ended before any byte.
    bool readLine() {
        bool any = false;
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw CommandFailure(QStringLiteral("无法读取密码：%1").arg(qt_error_string(errno)));
            if (got == 0)
                return any;
            any = true;
            if (byte == '\n') {
                // A line written on Windows ends in CR LF.
                if (m_size > 0 && m_bytes[m_size - 1] == '\r')
                    m_bytes[--m_size] = '\0';
                return true;
            }
            if (m_size == m_bytes.size())
                throw CommandFailure(QStringLiteral("密码太长，最多 %1 个字节。").arg(MaxPasswordBytes));
            m_bytes[m_size++] = byte;
        }
    }

    QString text() const { return QString::fromUtf8(m_bytes.data(), static_cast<qsizetype>(m_size)); }

private:
    std::array<char, MaxPasswordBytes> m_bytes{};
    size_t m_size = 0;
};

} // namespace

Password promptForPassword(PasswordSource source, const QString& prompt) {
    SecretBytes bytes;
    if (source == PasswordSource::StandardInput) {
        if (!bytes.readLine())
            throw CommandFailure(QStringLiteral("标准输入中没有密码。"));
        return Password(bytes.text());
    }
    if (::isatty(STDIN_FILENO) == 0)
        throw CommandFailure(
            QStringLiteral("标准输入不是终端，无法提示输入密码；请用 --password-stdin 从标准输入给出密码。"));
    bool any = false;
    {
        const EchoOff echoOff;
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
        any = bytes.readLine();
    }
    if (!any)
        throw CommandFailure(QStringLiteral("没有输入密码。"));
    return Password(bytes.text());
}
