// SPDX-License-Identifier: GPL-3.0-or-later
// Which X times the selection guard lets through to Qt: those near the server's own clock,
// counted around the 32-bit wrap, and "current time".
#include "ComponentTests.h"

#include "components/X11SelectionGuard.h"

#include <QTest>

using zelmarin::X11SelectionGuard;

class X11SelectionGuardTest : public QObject {
    Q_OBJECT

private slots:
    void plausibleTimes_data()
    {
        // Each row gives an X timestamp, the server's current time, and whether the guard must let
        // that pair through.
        QTest::addColumn<quint32>("time");
        QTest::addColumn<quint32>("server");
        QTest::addColumn<bool>("plausible");
        const quint32 server = 0x0022415b;  // about 37 minutes after the server started
        QTest::newRow("current time") << quint32(0) << server << true;
        QTest::newRow("the server's own") << server << server << true;
        QTest::newRow("an input a second old") << server - 1000 << server << true;
        QTest::newRow("a request a second ahead") << server + 1000 << server << true;
        QTest::newRow("ten minutes ahead") << server + 600000 << server << true;
        // Ten minutes is 600000 here, so the times are in milliseconds; the window ahead of the
        // server ends at exactly server + 600000, and one more is rejected.
        QTest::newRow("just over ten minutes ahead") << server + 600001 << server << false;
        // A count of seconds is nowhere near a millisecond server clock, so the guard rejects it.
        QTest::newRow("wall clock in seconds") << quint32(1797107930) << server << false;
        QTest::newRow("an hour old") << server - 3600000 << server << false;
        // Counted modulo 2^32, 0xffffff00 is 0x200 behind 0x100, so it counts as near even though
        // the plain unsigned difference is huge.
        QTest::newRow("across the wrap, behind") << quint32(0xffffff00) << quint32(0x100) << true;
        // This is the mirror case: 0x100 is 0x200 ahead of 0xffffff00 once the count wraps.
        QTest::newRow("across the wrap, ahead") << quint32(0x100) << quint32(0xffffff00) << true;
    }

    void plausibleTimes()
    {
        QFETCH(quint32, time);
        QFETCH(quint32, server);
        QFETCH(bool, plausible);
        QCOMPARE(X11SelectionGuard::plausible(time, server), plausible);
    }
};

int runX11SelectionGuardTest(int argc, char** argv)
{
    X11SelectionGuardTest test;
    // qExec returns how many test functions failed, and main adds these counts together.
    return QTest::qExec(&test, argc, argv);
}

#include "X11SelectionGuardTest.moc"
