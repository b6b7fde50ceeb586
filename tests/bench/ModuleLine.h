// Modules presented one after another on one port link, as a technician plugs them in: each is a
// simulator that hangs up once its module has been programmed and read back; the next takes the
// port link over a moment after the last has gone. Driven by the event loop, so that the window
// under test goes on while the modules come and go.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class SimProcess;

class ModuleLine : public QObject {
    Q_OBJECT

public:
    // The options each module's simulator gets beside --link COM<Port>.
    ModuleLine(int Port, std::vector<QStringList> Modules);
    ~ModuleLine() override;

    bool Start();  // presents the first module
    bool AllGone() const { return FNext >= FModules.size() && !FSim; }
    // What each module that has gone received, in order.
    const QList<QList<QByteArray>>& Received() const { return FReceived; }

private:
    void Look();

    int FPort;
    std::vector<QStringList> FModules;
    size_t FNext = 0;
    std::unique_ptr<SimProcess> FSim;
    QList<QList<QByteArray>> FReceived;
    QTimer FTimer;
};
