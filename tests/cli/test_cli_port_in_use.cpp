// Two programs on one port: the one that has it keeps it, and the other is told it is in use.
#include <gtest/gtest.h>

#include "CliRun.h"
#include "SimProcess.h"
#include "TComm.h"
#include "protocol.h"

TEST(CliPortInUse, SecondProgramIsRefusedWhileTheFirstHoldsThePortAndServedAfter) {
    TempPorts Ports;
    SimProcess Sim({"--no-pace", "--link", "COM7"});
    ASSERT_TRUE(Sim.Started());
    // This test program holds the port, as the window would.
    TComm Holder;
    Holder.SetCommPort(7);
    ASSERT_NO_THROW(Holder.StartComm()) << Holder.LastOpenFailure().toStdString();

    for (const QString& Port : {QStringLiteral("COM7"), Sim.Device()}) {
        const CliResult Refused = RunCli({"--port", Port, "identify"});
        EXPECT_EQ(Refused.Status, 1) << Port.toStdString();
        EXPECT_TRUE(Refused.Err.contains("is in use by another program"))
            << Refused.Err.toStdString();
        EXPECT_TRUE(Refused.Out.isEmpty()) << Refused.Out.toStdString();
    }
    EXPECT_TRUE(Sim.Received().isEmpty()) << "a refused program sent nothing";

    // Once the port is free again, the next program has it.
    Holder.StopComm();
    const CliResult Served = RunCli({"--port", "COM7", "identify"});
    EXPECT_EQ(Served.Status, 0) << Served.Err.toStdString();
    EXPECT_TRUE(Served.Out.contains("PW433")) << Served.Out.toStdString();
}
