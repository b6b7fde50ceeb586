#include "Console.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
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

bool StatusIsTerminal() { return isatty(fileno(stderr)) != 0; }
