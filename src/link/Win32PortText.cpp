/*
 * Turns Win32 error codes into words for the user. Win32OpenFailure picks a fixed sentence for the
 * codes it knows; for others it puts the text from Win32ErrorText in brackets before its own full
 * stop.
 */
#include "Win32PortText.h"

#include <windows.h>

QString Win32ErrorText(quint32 Error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast; a returned
    // length of 0 means failure.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString result = length ? QString::fromWCharArray(text, int(length)).trimmed()
                            : QStringLiteral("system error %1").arg(Error);
    if (text) LocalFree(text);
    // trimmed() has already removed the line break that ends system messages, so a full stop is
    // the last character here.
    if (result.endsWith(QLatin1Char('.'))) result.chop(1);
    return result;
}

QString Win32OpenFailure(const QString& Port, quint32 Error) {
    switch (Error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_NOT_READY:
            return QStringLiteral("%1 does not exist.").arg(Port);
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return QStringLiteral("%1 is in use by another program.").arg(Port);
        case ERROR_ACCESS_DENIED:
            // What Windows answers for a COM port that another program holds, and also for one
            // this user may not open.
            return QStringLiteral("%1 is in use by another program, or access to it was denied.")
                .arg(Port);
        default:
            return QStringLiteral("%1 could not be opened (%2).").arg(Port, Win32ErrorText(Error));
    }
}
