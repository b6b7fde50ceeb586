// The words for a Win32 error on a COM port, as the status tooltip shows them (Windows only).
#pragma once

#include <QString>

// The system's own text for Error, without its final full stop.
QString Win32ErrorText(quint32 Error);

// Why opening Port ("COM3") failed with Error, as one sentence.
QString Win32OpenFailure(const QString& Port, quint32 Error);
