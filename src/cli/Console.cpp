/*
 * Carries the program's results to standard output and its complaints to standard error, both in
 * the system's local encoding and flushed at once. The questions about the terminal are asked of
 * standard error, so they hold while the results go to a file or pipe.
 */
#include "Console.h"

#include <QtGlobal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno

#include "WinConsole.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

void Print(const QString& Text) {
    const QByteArray Bytes = Text.toLocal8Bit();
    std::fwrite(Bytes.constData(), 1, std::size_t(Bytes.size()), stdout);
    std::fflush(stdout);
}

void PrintLine(const QString& Line) { Print(Line + QLatin1Char('\n')); }

void Complain(const QString& Message) {
    std::fprintf(stderr, "pelliwend-cli: %s\n", Message.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool StatusIsTerminal() {
#ifdef Q_OS_WIN
    return ConsoleTakesStatusSequences();
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

int TerminalWidth() {
    constexpr int USUAL = 80;
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO Info;
    // The window's edges are both inclusive: 0 and 79 make 80 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &Info))
        return Info.srWindow.Right - Info.srWindow.Left + 1;
#else
    winsize Size{};
    // A terminal may report 0 columns, which means unknown.
    if (::ioctl(fileno(stderr), TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col;
#endif
    return USUAL;
}

void KeepQtMessagesQuiet() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
