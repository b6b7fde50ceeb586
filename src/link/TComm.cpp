#include "TComm.h"

struct TComm::Private {};
TComm::TComm(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
TComm::~TComm() = default;
int TComm::CommPort() const { return 1; }
void TComm::SetCommPort(int) {}
qint32 TComm::BaudRate() const { return 9600; }
void TComm::SetBaudRate(qint32) {}
int TComm::ByteSize() const { return 8; }
void TComm::SetByteSize(int) {}
int TComm::StopBits() const { return 1; }
void TComm::SetStopBits(int) {}
int TComm::InputLen() const { return 128; }
void TComm::SetInputLen(int) {}
int TComm::ReadIntervalTimeout() const { return 100; }
void TComm::SetReadIntervalTimeout(int) {}
void TComm::StartComm() { throw ECommsError("Error opening serial port"); }
void TComm::StopComm() {}
bool TComm::PortOpen() const { return false; }
void TComm::SetPortOpen(bool) {}
QString TComm::PortOpenError() const { return {}; }
QString TComm::DeviceName() const { return {}; }
QString TComm::LastOpenFailure() const { return {}; }
void TComm::Output(const QByteArray&) {}
